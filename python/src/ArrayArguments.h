// numpy arrays checked and described for the conversions: refusals as
// TypeError (not an array, a dtype the engines do not take) or ValueError (a
// shape, a read-only output), never a conversion of memory the array does
// not hold.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <vector>

#include "python/src/PixelGrid.h"

namespace vyr_python {

// The array itself, or TypeError naming `role`.
pybind11::array ArrayArgument(const pybind11::handle& value, const char* role);
// 8 or 16 for uint8 and native uint16 arrays; TypeError for anything else.
int SampleBitsOf(const pybind11::array& array, const char* role);
// The grid of an array of 2 or 3 dimensions (H x W, H x W x C); ValueError
// for sizes the library's images cannot hold.
PixelGrid GridOf(const pybind11::array& array);
// True when the two arrays' bytes overlap.
bool Overlaps(const pybind11::array& a, const pybind11::array& b);
// True when the two arrays are the same pixels: same first byte and steps.
bool SamePixels(const pybind11::array& a, const pybind11::array& b);
// The shape as text: "(480, 640, 3)".
std::string ShapeText(const pybind11::array& array);
std::string ShapeText(const std::vector<pybind11::ssize_t>& shape);

}  // namespace vyr_python
