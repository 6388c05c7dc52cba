/*
 * Turns a Python argument into the plain description of memory that the conversions work from. An
 * object is first accepted as an array, then its sample type is settled as 8 or 16 bits, and then
 * its shape and strides are copied into a PixelGrid, which borrows the array's memory, so the
 * array must outlive the grid. Two further tests compare input and output memory by address and
 * steps, without reading a sample.
 */
#include "python/src/ArrayArguments.h"

#include <climits>
#include <cstdint>

namespace py = pybind11;

namespace vyr_python {
namespace {

// Bytes of one B,G,R,X pixel of 16-bit samples: a row of the scratch images
// must fit the library's int row size.
constexpr py::ssize_t kWidestPixelBytes = 8;

// The lowest and one past the highest byte an array's elements cover.
void Extent(const py::array& a, intptr_t& low, intptr_t& high) {
    low = high = reinterpret_cast<intptr_t>(a.data());
    if (a.size() == 0) return;
    for (py::ssize_t d = 0; d < a.ndim(); ++d) {
        // The distance from the first to the last element along this dimension. A flipped view has
        // a negative stride: 10 elements at -4 give -36, which moves the low end down instead of
        // the high end up.
        const intptr_t reach = intptr_t(a.strides(d)) * intptr_t(a.shape(d) - 1);
        if (reach < 0) low += reach;
        else high += reach;
    }
    // Until here `high` is the start of the topmost element; its own bytes are added to make the
    // end exclusive.
    high += intptr_t(a.itemsize());
}

}  // namespace

py::array ArrayArgument(const py::handle& value, const char* role) {
    if (!py::isinstance<py::array>(value))
        throw py::type_error(std::string(role) + ": a numpy array is wanted, not " +
                             std::string(py::str(value.get_type().attr("__name__"))) +
                             " (numpy.asarray turns a PIL.Image into one)");
    return py::reinterpret_borrow<py::array>(value);
}

int SampleBitsOf(const py::array& array, const char* role) {
    // The 0 drops the layout flags from the check, so strided and non-contiguous arrays pass and
    // just the dtype decides.
    if (py::array_t<uint8_t, 0>::check_(array)) return 8;
    if (py::array_t<uint16_t, 0>::check_(array)) return 16;
    const std::string dtype = py::str(py::object(array.dtype()));
    if (array.dtype().kind() == 'f')
        throw py::type_error(std::string(role) + ": " + dtype +
                             " samples: the engines convert 8- and 16-bit integer samples (uint8, uint16); "
                             "scale floats to uint16 first");
    if (array.dtype().kind() == 'u' && array.itemsize() == 2)
        throw py::type_error(std::string(role) + ": uint16 samples in the other byte order (" + dtype +
                             "): use array.astype(numpy.uint16)");
    throw py::type_error(std::string(role) + ": " + dtype + " samples: uint8 or uint16 is wanted");
}

PixelGrid GridOf(const py::array& array) {
    PixelGrid grid;
    const py::ssize_t height = array.shape(0), width = array.shape(1);
    const py::ssize_t channels = array.ndim() == 3 ? array.shape(2) : 1;
    // The width limit is INT_MAX / 16 = 134217727 pixels, which keeps a row of 8-byte pixels at
    // about half of what an int holds.
    if (height > INT_MAX || width > INT_MAX / (kWidestPixelBytes * 2))
        throw py::value_error("an array of " + ShapeText(array) + " is larger than the library's images");
    // The conversions write only through the output's grid, whose array
    // has been found writable.
    grid.data = static_cast<unsigned char*>(const_cast<void*>(array.data()));
    grid.height = int(height);
    grid.width = int(width);
    grid.channels = int(channels);
    grid.sampleBytes = int(array.itemsize());
    grid.rowStep = array.strides(0);
    grid.columnStep = array.strides(1);
    // An H x W array has no third stride; one sample's size stands in, so that a gray row can
    // count as packed.
    grid.channelStep = array.ndim() == 3 ? array.strides(2) : array.itemsize();
    return grid;
}

bool Overlaps(const py::array& a, const py::array& b) {
    if (a.size() == 0 || b.size() == 0) return false;
    intptr_t aLow, aHigh, bLow, bHigh;
    Extent(a, aLow, aHigh);
    Extent(b, bLow, bHigh);
    // Both ends are exclusive, so arrays that merely touch do not overlap. Ranges are compared,
    // not elements: two interleaved channel views of one image count as overlapping.
    return aLow < bHigh && bLow < aHigh;
}

bool SamePixels(const py::array& a, const py::array& b) {
    if (a.data() != b.data() || a.ndim() != b.ndim()) return false;
    // The stride of a dimension of length 1 is not used to reach an element, so a difference there
    // is ignored.
    for (py::ssize_t d = 0; d < a.ndim(); ++d)
        if (a.shape(d) != b.shape(d) || (a.shape(d) > 1 && a.strides(d) != b.strides(d))) return false;
    return true;
}

std::string ShapeText(const std::vector<py::ssize_t>& shape) {
    std::string text = "(";
    for (std::size_t d = 0; d < shape.size(); ++d) text += (d ? ", " : "") + std::to_string(shape[d]);
    // One dimension is written as Python writes such a tuple, "(5,)".
    return text + (shape.size() == 1 ? ",)" : ")");
}

std::string ShapeText(const py::array& array) {
    return ShapeText(std::vector<py::ssize_t>(array.shape(), array.shape() + array.ndim()));
}

}  // namespace vyr_python
