// vyrcolor.Profile: an ICC profile, built-in or from a file or bytes.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "python/src/Bindings.h"
#include "python/src/ProfileHandle.h"

namespace py = pybind11;

namespace vyr_python {
namespace {

using Source = ProfileHandle::Source;

// py::bytes copies the data, so the result stays valid after the vector is gone; callers pass the
// temporary that Bytes() returns.
py::bytes AsBytes(const std::vector<unsigned char>& bytes) {
    return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// os.fspath returns a str as it is, asks a path object for its path, and raises TypeError for
// things like an int. It runs Python code, so the caller must hold the GIL.
std::string PathOf(const py::object& path) {
    return py::str(py::module_::import("os").attr("fspath")(path));
}

// Loads a profile from a Python buffer; a non-null `path` makes FromBytes record the profile as
// one from that file. The GIL is released for the parse, while `info` keeps the buffer exported
// and its memory in place.
std::shared_ptr<ProfileHandle> FromBuffer(const py::buffer& data, const char* path) {
    const py::buffer_info info = data.request();
    // The dimension is tested first, so strides[0] exists when it is read. FromBytes reads `size`
    // adjacent bytes, so a view such as data[::2] (stride 2) or data[::-1] (stride -1) is refused
    // rather than misread.
    if (info.ndim != 1 || info.itemsize != 1 || info.strides[0] != 1)
        throw py::type_error("profile bytes: a contiguous buffer of bytes is wanted");
    // Declared outside the block so that the GIL is held again before the handle is returned and
    // before `info` gives the buffer back to Python. If FromBytes throws, unwinding takes the GIL
    // back too.
    std::shared_ptr<ProfileHandle> handle;
    {
        py::gil_scoped_release unlocked;
        handle = ProfileHandle::FromBytes(static_cast<const unsigned char*>(info.ptr), std::size_t(info.size), path);
    }
    return handle;
}

// The switch has no default, so a compiler can warn when Source gains a value that has no text
// here.
const char* SourceName(Source source) {
    switch (source) {
        case Source::Named: return "built-in";
        case Source::File: return "file";
        case Source::Bytes: return "bytes";
    }
    return "bytes";
}

}  // namespace

// Turns the null that Named gives for an unknown name into a ValueError listing the known ones.
// Profile.named and unpickling both come through here.
std::shared_ptr<ProfileHandle> NamedProfile(const std::string& name) {
    if (std::shared_ptr<ProfileHandle> named = ProfileHandle::Named(name)) return named;
    throw py::value_error("no profile is named '" + name + "': the names are " + ProfileHandle::Names());
}

// Accepts a Profile, a str or a path object, tried in that order. A Profile is passed on as the
// same shared handle, not copied. A str is looked up as a name before it is taken as a path, so a
// file called "srgb" in the working directory has to be given as "./srgb" or as a path object.
std::shared_ptr<ProfileHandle> ProfileArgument(const py::handle& value, const char* role) {
    if (py::isinstance<ProfileHandle>(value)) return value.cast<std::shared_ptr<ProfileHandle>>();
    if (py::isinstance<py::str>(value)) {
        const std::string text = value.cast<std::string>();
        // Named reports an unknown name with null, not an exception, which lets the text fall
        // through to FromFile.
        if (std::shared_ptr<ProfileHandle> named = ProfileHandle::Named(text)) return named;
        return ProfileHandle::FromFile(text);
    }
    // A bytes object has no __fspath__, so it ends at the TypeError below and is taken neither as
    // a path nor as profile data.
    if (py::hasattr(value, "__fspath__")) return ProfileHandle::FromFile(PathOf(py::reinterpret_borrow<py::object>(value)));
    // With role "source" and an int this reads "source profile: ... is wanted, not int".
    throw py::type_error(std::string(role) + " profile: a vyrcolor.Profile, a profile's name or a path is wanted, not " +
                         std::string(py::str(value.get_type().attr("__name__"))));
}

// The shared_ptr holder lets a Python Profile and C++ code that got it from ProfileArgument own
// one handle together, so either may let go first.
void BindProfile(py::module_& m) {
    py::class_<ProfileHandle, std::shared_ptr<ProfileHandle>> profile(m, "Profile", R"(An ICC colour profile.

Made by one of the static methods: the built-in sRGB and Adobe RGB (1998)
profiles, a profile by the name the tool knows, a profile file, or profile
bytes. A profile cannot be changed once made. Two profiles are equal when the
library takes them as one: the same built-in profile, or the same bytes.)");
    // The factories build a new handle on each call: two calls of Profile.srgb() give two distinct
    // objects, and it is __eq__, not identity, that matches them.
    profile
        .def_static("srgb", [] { return ProfileHandle::Named(ProfileID_sRGB); },
                    "The built-in sRGB (IEC 61966-2.1) profile.")
        .def_static("adobe_rgb", [] { return ProfileHandle::Named(ProfileID_AdobeRGB); },
                    "The built-in Adobe RGB (1998) profile.")
        .def_static("named", &NamedProfile, py::arg("name"),
                    "A profile the library makes, by the name vyrcolor-cli knows it by: 'srgb' (or 'sRGB'), "
                    "'adobergb' ('AdobeRGB'), 'displayp3' ('DisplayP3'), 'rec2020' ('Rec2020'), 'rec709' "
                    "('Rec709'), 'prophoto' ('ProPhoto'), 'linear-srgb' ('LinearSRGB'). ValueError for any "
                    "other name.")
        .def_static(
            "from_file",
            [](const py::object& path) {
                // PathOf calls into Python and so must finish before the GIL is released. FromFile
                // then works on a C++ string and touches no Python object.
                const std::string text = PathOf(path);
                py::gil_scoped_release unlocked;
                return ProfileHandle::FromFile(text);
            },
            py::arg("path"),
            "The profile in an ICC file. OSError when the file cannot be read, vyrcolor.Error when it "
            "holds no profile the library opens.")
        .def_static(
            "from_bytes", [](const py::buffer& data) { return FromBuffer(data, nullptr); }, py::arg("data"),
            "The profile in a bytes-like object (the bytes are copied). vyrcolor.Error when they are no "
            "profile the library opens.")
        .def_property_readonly("description", &ProfileHandle::Description,
                               "The profile's description ('' when it has none).")
        .def_property_readonly("colour_space", &ProfileHandle::ColourSpace,
                               "The data colour space of the header: 'RGB', 'GRAY', 'CMYK', ...")
        .def_property_readonly("device_class", &ProfileHandle::DeviceClass,
                               "The device class of the header: 'mntr' (display), 'scnr' (input), "
                               "'prtr' (output), 'spac', 'link', 'abst', 'nmcl'.")
        .def_property_readonly("is_srgb", [](const ProfileHandle& p) { return p.Lcms().Is_sRGB(); },
                               "True for the built-in sRGB profile and for any profile of the same bytes.")
        .def_property_readonly("is_adobe_rgb", [](const ProfileHandle& p) { return p.Lcms().Is_AdobeRGB(); },
                               "True for the built-in Adobe RGB (1998) profile and any of the same bytes.")
        .def_property_readonly("hash", &ProfileHandle::Hash,
                               "The library's 32-bit hash of the bytes (the transform cache's key).")
        // The library keeps the same SHA-256 of the same bytes inside the
        // profile object, out of its exported interface.
        .def_property_readonly(
            "digest",
            [](const ProfileHandle& p) {
                // Computed anew on each access, from a fresh copy of the bytes; nothing is cached.
                return py::module_::import("hashlib").attr("sha256")(AsBytes(p.Bytes())).attr("digest")();
            },
            "The SHA-256 of the bytes, which decides identity beside the hash.")
        .def_property_readonly("bytes", [](const ProfileHandle& p) { return AsBytes(p.Bytes()); },
                               "The profile's bytes (the built-in profiles' too).")
        .def_property_readonly("source", [](const ProfileHandle& p) { return SourceName(p.source()); },
                               "Where it came from: 'built-in', 'file' or 'bytes'.")
        .def_property_readonly(
            "name", [](const ProfileHandle& p) -> py::object {
                // m_name is set for named profiles only, so an empty name means a file or bytes.
                if (p.name().empty()) return py::none();
                return py::str(p.name());
            },
            "The name of a profile the library makes ('srgb', 'displayp3', ...), as Profile.named and "
            "vyrcolor-cli take it; None for files and bytes.")
        .def_property_readonly(
            "path", [](const ProfileHandle& p) -> py::object {
                // Empty for named profiles and for plain bytes. An unpickled file profile still
                // has its path, though the file itself was not read again.
                if (p.path().empty()) return py::none();
                return py::str(p.path());
            },
            "The file it was read from, or None.")
        .def(
            "__eq__",
            [](const ProfileHandle& a, const py::object& b) -> py::object {
                // NotImplemented lets Python try the other operand and then fall back to identity,
                // so `profile == 3` is False instead of an error. The argument is a py::object,
                // which matches any value, so the type has to be tested by hand. Python makes a
                // class with __eq__ but no __hash__ unhashable, hence the __hash__ that follows.
                if (!py::isinstance<ProfileHandle>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                return py::bool_(a.IsSameAs(b.cast<const ProfileHandle&>()));
            },
            py::is_operator())
        .def("__hash__", &ProfileHandle::Hash)
        .def("__repr__",
             [](const ProfileHandle& p) {
                 // An RGB profile described as Scanner and read from scan.icc shows as
                 // <vyrcolor.Profile RGB "Scanner" from scan.icc>.
                 std::string text = "<vyrcolor.Profile " + p.ColourSpace() + " \"" + p.Description() + "\"";
                 if (!p.path().empty()) text += " from " + p.path();
                 return text + ">";
             })
        .def(py::pickle(
            [](const ProfileHandle& p) {
                // The state is a pair. A named profile stores its name and None, and is made again
                // by the library on loading. Others store their path (or None) and their bytes, so
                // loading does not depend on the file still being there.
                if (p.source() == Source::Named) return py::make_tuple(p.name(), py::none());
                return py::make_tuple(p.path().empty() ? py::object(py::none()) : py::object(py::str(p.path())),
                                      AsBytes(p.Bytes()));
            },
            [](const py::tuple& state) {
                // The second item decides the case: None means the first is a name, anything else
                // is the profile's bytes and the first is a path or None. Keep this in step with
                // the tuple made above.
                if (state.size() != 2) throw py::value_error("not the state of a vyrcolor.Profile");
                if (state[1].is_none()) return NamedProfile(state[0].cast<std::string>());
                const std::string path = state[0].is_none() ? std::string() : state[0].cast<std::string>();
                // A path restores the source "file", a null one "bytes". `path` outlives the call,
                // so the pointer from c_str() holds throughout.
                return FromBuffer(state[1].cast<py::buffer>(), path.empty() ? nullptr : path.c_str());
            }));
}

}  // namespace vyr_python
