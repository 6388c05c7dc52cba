// vyrcolor.Transform: a conversion between two profiles, applied to numpy
// arrays, to one colour, or sampled into a 3D look-up table.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstring>

#include "cli/pipeline/ProcessorCount.h"
#include "python/src/ArrayArguments.h"
#include "python/src/Bindings.h"
#include "python/src/ConversionError.h"
#include "python/src/TransformHandle.h"
#include "transform/VYRTransformOptions.h"

namespace py = pybind11;

namespace vyr_python {
namespace {

// Turns the threads argument into a count of at least 1. None takes every processor this process
// may use, and a larger request is cut to 1024, so 5000 gives 1024 while 0 or -2 raises
// ValueError.
int ThreadsArgument(const py::object& threads) {
    if (threads.is_none()) return int(vyr_cli::UsableProcessors());
    // Python's bool is a subclass of int, so without the second test threads=True would pass as
    // one thread.
    if (!py::isinstance<py::int_>(threads) || py::isinstance<py::bool_>(threads))
        throw py::type_error("threads: an int or None is wanted");
    const long n = threads.cast<long>();
    if (n < 1) throw py::value_error("threads: at least 1 (None for every processor this process may use)");
    return int(std::min<long>(n, 1024));
}

py::dtype DtypeOf(int bits) { return bits == 16 ? py::dtype::of<uint16_t>() : py::dtype::of<uint8_t>(); }

// Reads whatever numpy accepts as a dtype ('uint8', numpy.uint16, a dtype object) and gives 8 or
// 16. The role names the argument in the TypeError.
int BitsOfDtype(const py::object& dtype, const char* role) {
    const py::dtype d = py::dtype::from_args(dtype);
    if (d.is(py::dtype::of<uint8_t>()) || (d.kind() == 'u' && d.itemsize() == 1)) return 8;
    // Samples are handled as native uint16_t values, so a big-endian dtype such as '>u2' is
    // refused rather than read with its bytes swapped. numpy reports the machine's own order as
    // '='.
    if (d.kind() == 'u' && d.itemsize() == 2 && py::str(d.attr("byteorder")).cast<std::string>() != ">") return 16;
    throw py::type_error(std::string(role) + ": uint8 or uint16 is wanted, not " + std::string(py::str(py::object(d))));
}

// What an array of pixels must look like, and what its output looks like.
struct ArrayLayout {
    // Samples per input pixel, the alpha included.
    int inChannels;
    bool alpha;
    // Shape in numpy's order. It has two entries only when an H x W gray array goes to a gray
    // destination.
    std::vector<py::ssize_t> outShape;
};

// Matches the array's shape with the source profile's colour count and derives the result's shape.
// The profile decides what a fourth channel means: H x W x 4 is RGB and alpha for an RGB source,
// but plain CMYK for a CMYK one.
ArrayLayout LayoutOfArray(const TransformHandle& t, const py::array& array) {
    const int colours = t.sourceColours();
    const int outColours = t.destinationColours();
    // Chosen up front but used only by the error at the end, which every shape that fits neither
    // case below reaches.
    const char* wanted = colours == 1   ? "H x W, H x W x 1 or H x W x 2 (gray and alpha) for a gray source profile"
                         : colours == 4 ? "H x W x 4 or H x W x 5 (CMYK and alpha) for a CMYK source profile"
                                        : "H x W x 3 or H x W x 4 (RGB and alpha) for an RGB source profile";
    // Starts as colours without alpha, which is already right for the H x W gray case. The
    // three-dimensional case overwrites both fields.
    ArrayLayout layout{colours, false, {}};
    if (array.ndim() == 2 && colours == 1) {
        layout.outShape = {array.shape(0), array.shape(1)};
        // A gray H x W array gains a channel axis only if the destination needs one: it becomes H
        // x W x 3 for RGB but stays H x W for gray.
        if (outColours > 1) layout.outShape.push_back(outColours);
        return layout;
    }
    if (array.ndim() == 3 && (array.shape(2) == colours || array.shape(2) == colours + 1)) {
        layout.inChannels = int(array.shape(2));
        layout.alpha = layout.inChannels > colours;
        // Alpha adds one channel to the destination's own. RGB with alpha into CMYK gives 4 + 1 =
        // 5 channels, and gray with alpha into RGB gives 3 + 1 = 4.
        layout.outShape = {array.shape(0), array.shape(1), outColours + (layout.alpha ? 1 : 0)};
        return layout;
    }
    throw py::value_error("array of shape " + ShapeText(array) + ": " + wanted);
}

// Checks every argument before any pixel is written, then hands both arrays to
// TransformHandle::Convert as grids. A caller's out therefore stays untouched when the dtype, the
// shape or the thread count is refused.
py::array Apply(TransformHandle& t, const py::object& arrayValue, const py::object& outValue,
                const py::object& threadsValue) {
    py::array array = ArrayArgument(arrayValue, "array");
    const int bits = SampleBitsOf(array, "array");
    const ArrayLayout shape = LayoutOfArray(t, array);
    const int threads = ThreadsArgument(threadsValue);
    py::array out;
    if (outValue.is_none()) {
        // A new array has the input's sample size, so the checks on a caller's array are not
        // needed on this path.
        out = py::array(DtypeOf(bits), shape.outShape);
    } else {
        out = ArrayArgument(outValue, "out");
        // Input and output share one ConversionLayout, which has a single bit depth, so a uint8
        // array cannot be converted into a uint16 out.
        if (SampleBitsOf(out, "out") != bits)
            throw py::type_error("out: " + std::string(py::str(py::object(out.dtype()))) + " samples for an array of " +
                                 std::string(py::str(py::object(array.dtype()))) + " ones");
        // The shape must match exactly, without broadcasting: an H x W x 1 out is refused where
        // the conversion gives H x W.
        if (std::vector<py::ssize_t>(out.shape(), out.shape() + out.ndim()) != shape.outShape)
            throw py::value_error("out: shape " + ShapeText(out) + ", the conversion gives " +
                                  ShapeText(shape.outShape));
        if (!out.writeable()) throw py::value_error("out: the array is read-only");
        // Pixels that another pixel's result would overwrite before it is
        // read: the input is converted from a copy.
        if (!SamePixels(array, out) && Overlaps(array, out)) array = py::array(array.attr("copy")());
    }
    const ConversionLayout layout = t.LayoutFor(bits);
    PixelGrid in = GridOf(array), to = GridOf(out);
    // The channel counts come from the checked layout, not from the arrays' dimensions, so an H x
    // W array counts as one channel per pixel.
    in.channels = shape.inChannels;
    to.channels = int(shape.outShape.size() == 3 ? shape.outShape[2] : 1);
    std::string error;
    bool ok;
    {
        // Other Python threads run during the conversion, so nothing in this block may touch a
        // Python object. The local array and out hold references that keep both buffers alive, and
        // a failure travels as a plain string until the GIL is held again.
        py::gil_scoped_release unlocked;
        ok = t.Convert(layout, in, to, threads, error);
    }
    // Thrown outside the block above, once its end has taken the GIL back.
    if (!ok) throw ConversionError(error);
    return out;
}

// Converts a single pixel through the same LayoutFor and Convert path as Apply, with small stack
// buffers in place of arrays. Alpha is not accepted: the sequence must have exactly as many
// samples as the source has colours.
py::tuple ConvertColor(TransformHandle& t, const py::sequence& colour, const py::object& dtype) {
    const int bits = BitsOfDtype(dtype, "dtype");
    const std::size_t colours = std::size_t(t.sourceColours());
    // A str is a Python sequence too, and 'abc' would have the right length for RGB, so strings
    // are refused by type.
    if (py::isinstance<py::str>(colour) || colour.size() != colours)
        throw py::value_error("colour: " + std::to_string(colours) + (colours == 1 ? " sample" : " samples") +
                              " for a " + (colours == 1 ? "gray" : colours == 4 ? "CMYK" : "RGB") +
                              " source profile");
    const long top = bits == 16 ? 65535 : 255;
    // Four samples are the most a profile here can have (CMYK). Unused entries stay zero.
    uint16_t in[4] = {}, out[4] = {};
    for (std::size_t c = 0; c < colours; ++c) {
        const py::handle sample = colour[c];
        // Anything with __index__ counts as an integer, which lets numpy's integer scalars in. A
        // float such as 1.5 has none and raises TypeError instead of being cut to 1.
        if (!py::isinstance<py::int_>(sample) && !py::hasattr(sample, "__index__"))
            throw py::type_error("colour: integer samples are wanted");
        const long v = py::int_(py::reinterpret_borrow<py::object>(sample)).cast<long>();
        // The range is checked on the wide value, before it is narrowed. A sample of 256 for uint8
        // would otherwise wrap to 0 in the byte copy below.
        if (v < 0 || v > top) throw py::value_error("colour: samples 0.." + std::to_string(top) + " for " +
                                                    (bits == 16 ? "uint16" : "uint8"));
        in[c] = uint16_t(v);
    }
    // The 8-bit path needs its samples packed as bytes, so they are copied from the 16-bit buffer.
    // At 16 bits this copy is filled but not used.
    uint8_t in8[4], out8[4] = {};
    for (int c = 0; c < 4; ++c) in8[c] = uint8_t(in[c]);
    const ConversionLayout layout = t.LayoutFor(bits);
    PixelGrid from, to;
    from.data = bits == 16 ? reinterpret_cast<unsigned char*>(in) : in8;
    to.data = bits == 16 ? reinterpret_cast<unsigned char*>(out) : out8;
    from.height = from.width = to.height = to.width = 1;
    from.channels = layout.inColours;
    to.channels = layout.outColours;
    from.sampleBytes = to.sampleBytes = bits / 8;
    // Steps are in bytes. A 16-bit RGB pixel has 2 bytes per sample, samples 2 bytes apart and a
    // columnStep of 3 * 2 = 6.
    from.channelStep = to.channelStep = bits / 8;
    from.columnStep = from.channels * from.sampleBytes;
    to.columnStep = to.channels * to.sampleBytes;
    std::string error;
    if (!t.Convert(layout, from, to, 1, error)) throw ConversionError(error);
    py::tuple result(std::size_t(layout.outColours));
    // Reads the buffer that was handed to Convert. The other one still holds zeros.
    for (int c = 0; c < layout.outColours; ++c) result[std::size_t(c)] = py::int_(bits == 16 ? out[c] : out8[c]);
    return result;
}

// Has the library fill a temporary buffer with FillLut, then reorders it into an array indexed by
// red, green and blue. The engine decides the buffer's pixel size, so samples must agree with the
// format FillLut asks for: four per node on Little CMS, three on ICM.
py::array Lut3d(TransformHandle& t, int grid, const py::object& dtype) {
    const int bits = BitsOfDtype(dtype, "dtype");
    if (t.sourceColours() != 3 || t.destinationColours() != 3)
        throw py::value_error("lut3d: a 3D look-up table takes an RGB source and an RGB destination profile");
    // An axis needs both of its ends, hence at least 2 nodes. At the upper bound a 16-bit Little
    // CMS buffer takes 256 * 256 * 256 * 8 = 134217728 bytes, and the pitches still fit the
    // unsigned parameters of FillLut.
    if (grid < 2 || grid > 256) throw py::value_error("lut3d: grid of 2 to 256 nodes per axis");
    // The library fills one-plane pixels: B,G,R,X on Little CMS (the
    // transform that converts arrays), B,G,R on the ICM engine, whose
    // B,G,R,X bitmaps have no 16-bit form.
    const int samples = t.engine() == API_LCMS ? 4 : 3;
    const std::size_t sampleBytes = std::size_t(bits / 8);
    // Rows and slices are packed without padding. For 33 nodes of 16 bits on Little CMS a row is
    // 33 * 4 * 2 = 264 bytes, a slice 264 * 33 = 8712, and the whole buffer 8712 * 33 = 287496.
    const std::size_t rowPitch = std::size_t(grid) * std::size_t(samples) * sampleBytes;
    const std::size_t slicePitch = rowPitch * std::size_t(grid);
    std::vector<unsigned char> buffer(slicePitch * std::size_t(grid));
    std::string error;
    bool ok;
    {
        // The buffer is plain C++ memory, so filling it needs no GIL. The numpy array is created
        // only after the GIL is back.
        py::gil_scoped_release unlocked;
        ok = t.FillLut(bits, unsigned(grid), unsigned(rowPitch), unsigned(slicePitch), buffer.data(), error);
    }
    if (!ok) throw ConversionError(error);
    // Node (blue, green, red) of the buffer holds B', G', R' in samples 0, 1,
    // 2; the array is indexed [red, green, blue] and holds R', G', B'.
    py::array lut(DtypeOf(bits), std::vector<py::ssize_t>{grid, grid, grid, 3});
    // The new array is C-contiguous, which the offset arithmetic of the loop relies on.
    unsigned char* target = static_cast<unsigned char*>(lut.mutable_data());
    for (int r = 0; r < grid; ++r)
        for (int g = 0; g < grid; ++g)
            for (int b = 0; b < grid; ++b) {
                // Blue picks the slice, green the row and red the position in the row. With the
                // 33-node table above, red 1, green 2, blue 3 lies at 3 * 8712 + 2 * 264 + 1 * 8 =
                // 26672.
                const unsigned char* node =
                    buffer.data() + std::size_t(b) * slicePitch + std::size_t(g) * rowPitch +
                    std::size_t(r) * std::size_t(samples) * sampleBytes;
                // In the array red varies slowest. The same node is cell (1 * 33 + 2) * 33 + 3 =
                // 1158, at byte 1158 * 3 * 2 = 6948.
                unsigned char* cell = target + ((std::size_t(r) * grid + g) * grid + b) * 3 * sampleBytes;
                // Reading sample 2 - c turns B,G,R into R,G,B. The fourth sample of a Little CMS
                // node is never read.
                for (int c = 0; c < 3; ++c)
                    std::memcpy(cell + std::size_t(c) * sampleBytes, node + std::size_t(2 - c) * sampleBytes, sampleBytes);
            }
    return lut;
}

// Accepts an intent by name or by number. An unknown name, a number outside 0 to 3, a bool and any
// other type all fall through to the one ValueError, where role tells intent from proofing_intent.
uint32_t IntentArgument(const py::object& value, const char* role = "intent") {
    if (py::isinstance<py::str>(value)) {
        uint32_t intent = 0;
        if (IntentFromName(value.cast<std::string>(), intent)) return intent;
    } else if (py::isinstance<py::int_>(value) && !py::isinstance<py::bool_>(value)) {
        const long n = value.cast<long>();
        if (n >= 0 && n <= 3) return uint32_t(n);
    }
    throw py::value_error(std::string(role) + ": 'perceptual', 'relative', 'saturation' or 'absolute' (or 0 to 3)");
}

// Pairs a Python name with the library's value.
struct NamedPrecalculation {
    const char* name;
    VYRPrecalculation value;
};
// Read in both directions, by PrecalculationArgument and PrecalculationName, so a mode added here
// is accepted and reported alike. The error text and the docstring list the names separately.
constexpr NamedPrecalculation kPrecalculations[] = {{"automatic", VYRPrecalc_Automatic},
                                                    {"engine", VYRPrecalc_Engine},
                                                    {"high", VYRPrecalc_HighResolution},
                                                    {"low", VYRPrecalc_LowResolution},
                                                    {"exact", VYRPrecalc_Exact}};

VYRPrecalculation PrecalculationArgument(const std::string& name) {
    for (const NamedPrecalculation& entry : kPrecalculations)
        if (name == entry.name) return entry.value;
    throw py::value_error("precalculation: 'automatic', 'engine', 'high', 'low' or 'exact'");
}

// Falls back to 'automatic' for a value the table does not hold, so the property always has a name
// to return.
const char* PrecalculationName(VYRPrecalculation value) {
    for (const NamedPrecalculation& entry : kPrecalculations)
        if (value == entry.value) return entry.name;
    return "automatic";
}

// The constructor behind Transform(...) in Python. Plain values are checked first and profiles are
// resolved last, so a misspelt option is reported without opening any profile.
std::shared_ptr<TransformHandle> MakeTransform(const py::object& source, const py::object& destination,
                                               const py::object& intent, const std::string& engine, bool cached,
                                               bool blackPointCompensation, const py::object& proofing,
                                               const py::object& proofingIntent, bool gamutCheck,
                                               const py::object& alarmColour, double adaptationState,
                                               const std::string& precalculation, unsigned inkLimit) {
    VYRColorManagementAPI_ID api = API_LCMS;
    if (!EngineFromName(engine, api)) throw py::value_error("engine: 'lcms' or 'icm'");
    VYRTransformOptions options;
    options.blackPointCompensation = blackPointCompensation;
    // Checked even when no proofing profile is given, so a wrong proofing_intent raises ValueError
    // either way.
    options.proofingIntent = IntentArgument(proofingIntent, "proofing_intent");
    options.gamutCheck = gamutCheck;
    // None leaves the alarm colour that VYRTransformOptions starts with.
    if (!alarmColour.is_none()) {
        const py::sequence samples = alarmColour.cast<py::sequence>();
        if (samples.size() < 1 || samples.size() > 4)
            throw py::value_error("alarm_colour: 1 to 4 samples of 0..65535 (the destination's colour space)");
        for (std::size_t c = 0; c < 4; ++c) {
            // Samples not given become 0: an alarm_colour of (65535, 0, 0) is stored as 65535, 0,
            // 0, 0.
            const long v = c < samples.size() ? samples[c].cast<long>() : 0;
            if (v < 0 || v > 65535) throw py::value_error("alarm_colour: samples of 0..65535");
            options.alarmColor[c] = uint16_t(v);
        }
    }
    // Written as a negated range test so that NaN is refused too: both comparisons are false for
    // it, whereas testing for below 0 or above 1 would let it through.
    if (!(adaptationState >= 0.0 && adaptationState <= 1.0))
        throw py::value_error("adaptation_state: from 0 (none) to 1 (full adaptation)");
    options.adaptationState = adaptationState;
    options.precalculation = PrecalculationArgument(precalculation);
    // The parameter is unsigned, so pybind11 refuses a negative number with TypeError before this
    // function runs.
    if (inkLimit > 400) throw py::value_error("ink_limit: a total ink of 1 to 400 percent (0 for none)");
    options.inkLimit = inkLimit;
    if (gamutCheck && proofing.is_none()) throw py::value_error("gamut_check: a proofing profile is wanted");
    const uint32_t i = IntentArgument(intent);
    auto from = ProfileArgument(source, "source");
    auto to = ProfileArgument(destination, "destination");
    // The proofing profile travels as its own handle. The TransformHandle constructor opens it on
    // the engine and stores the pointer in the options.
    std::shared_ptr<ProfileHandle> proof = proofing.is_none() ? nullptr : ProfileArgument(proofing, "proofing");
    return std::make_shared<TransformHandle>(std::move(from), std::move(to), i, api, cached, options,
                                             std::move(proof));
}

}  // namespace

// Registers the Python class. The numpy dtypes used as default arguments are fetched while this
// runs, so numpy must be importable when the module is loaded.
void BindTransform(py::module_& m) {
    // The shared_ptr holder matches what MakeTransform returns, so Python and C++ share ownership
    // of one object.
    py::class_<TransformHandle, std::shared_ptr<TransformHandle>>(m, "Transform", R"(A conversion from one profile to another.

Transform(source, destination, intent="perceptual", engine="lcms", cached=True, *,
          black_point_compensation=False, proofing=None, proofing_intent="relative",
          gamut_check=False, alarm_colour=None, adaptation_state=1.0,
          precalculation="automatic", ink_limit=0)

source and destination are vyrcolor.Profile objects, a named profile's name
('srgb', 'adobergb', 'displayp3', ...) or a profile file's path; RGB, gray or
CMYK profiles. intent is 'perceptual', 'relative' (colorimetric), 'saturation' or
'absolute' (colorimetric). engine is 'lcms' (Little CMS) or 'icm' (the
library's Windows-colour-system engine).

The library's transform options: black-point compensation; a soft proof
through the printer profile `proofing` (any colour space), shown with
proofing_intent, with gamut_check painting what the printer cannot hold in
alarm_colour (16-bit samples of the destination's colour space);
adaptation_state for absolute colorimetric (1 full, 0 none); precalculation
'automatic' (the library's choice), 'engine', 'high', 'low' or 'exact';
ink_limit, for CMYK output, the most total ink in percent (0: no limit).

With cached=True the transform comes from the process-wide transform cache
where the cache can serve it: its key covers the profiles, the intent and
the options, but not the pixel layout, which is the first request's. For
other layouts, or with cached=False, the Transform builds its own and keeps
it as long as it lives. Either way the results are the same.)")
        .def(py::init(&MakeTransform), py::arg("source"), py::arg("destination"), py::arg("intent") = "perceptual",
             py::arg("engine") = "lcms", py::arg("cached") = true, py::kw_only(),
             py::arg("black_point_compensation") = false, py::arg("proofing") = py::none(),
             py::arg("proofing_intent") = "relative", py::arg("gamut_check") = false,
             py::arg("alarm_colour") = py::none(), py::arg("adaptation_state") = 1.0,
             py::arg("precalculation") = "automatic", py::arg("ink_limit") = 0)
        .def_property_readonly("source", &TransformHandle::source, "The source profile.")
        .def_property_readonly("destination", &TransformHandle::destination, "The destination profile.")
        .def_property_readonly("intent", [](const TransformHandle& t) { return IntentName(t.intent()); },
                               "The rendering intent's name.")
        .def_property_readonly("engine", [](const TransformHandle& t) { return EngineName(t.engine()); },
                               "'lcms' or 'icm'.")
        .def_property_readonly("cached", &TransformHandle::useCache,
                               "Whether the transform cache is asked first.")
        .def_property_readonly("black_point_compensation",
                               [](const TransformHandle& t) { return t.options().blackPointCompensation; })
        .def_property_readonly("proofing", &TransformHandle::proofing, "The proofing profile, or None.")
        .def_property_readonly("gamut_check", [](const TransformHandle& t) { return t.options().gamutCheck; })
        .def_property_readonly("precalculation",
                               [](const TransformHandle& t) { return PrecalculationName(t.options().precalculation); })
        .def("apply", &Apply, py::arg("array"), py::arg("out") = py::none(), py::arg("threads") = py::none(),
             R"(Converts an array of pixels and returns the result.

array: uint8 or uint16 samples (full range: 0..255, 0..65535), shaped
H x W x 3 (RGB) or H x W x 4 (RGB and alpha) for an RGB source profile,
H x W, H x W x 1 or H x W x 2 (gray and alpha) for a gray one, H x W x 4
(C, M, Y, K) or H x W x 5 (and alpha) for a CMYK one; any strides
(views, slices, reversed or Fortran-ordered arrays). Alpha is copied as it is.
The result has the destination's colours (3 for RGB, 1 for gray, 4 for
CMYK; a gray H x W array gives H x W into gray), the alpha if there was one,
and the same dtype.

out: an array to write the result into (writable, of that shape and dtype);
out=array converts in place. The result is returned either way.

threads: threads converting bands of rows; None for every processor this process may use. The GIL is
released while converting.

TypeError for what is not a numpy array or a dtype other than uint8 and
uint16; ValueError for a shape that does not fit or a read-only out;
vyrcolor.Error when the library cannot convert.)")
        .def("convert_color", &ConvertColor, py::arg("colour"), py::arg("dtype") = py::module_::import("numpy").attr("uint8"),
             R"(Converts one colour: a sequence of 3 samples (1 gray, 4 CMYK) of
dtype uint8 (0..255) or uint16 (0..65535). Returns a tuple of the destination's
samples, the same as apply on a one-pixel array.)")
        .def("lut3d", &Lut3d, py::arg("grid") = 33, py::arg("dtype") = py::module_::import("numpy").attr("uint16"),
             R"(The transform sampled on a grid of grid x grid x grid nodes (2 to 256), as an
array of shape (grid, grid, grid, 3) indexed [red, green, blue] and holding the
converted red, green and blue samples (uint8 or uint16). Node x of an axis is
the 16-bit value x * 65535 // (grid - 1), its high byte at 8 bits: the
library's Fill3DLut. RGB profiles only.)")
        .def("__repr__", [](const TransformHandle& t) {
            // The text reads like <vyrcolor.Transform A -> B, relative, lcms>, with the labels of
            // the two profiles for A and B.
            return "<vyrcolor.Transform " + t.source()->Label() + " -> " + t.destination()->Label() + ", " +
                   IntentName(t.intent()) + ", " + EngineName(t.engine()) + ">";
        });
}

}  // namespace vyr_python
