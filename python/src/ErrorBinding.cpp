// Failures as Python exceptions: what the library reports is vyrcolor.Error
// with its message; a profile file that cannot be read is the OSError of its
// cause (FileNotFoundError, PermissionError, ...).
#include <pybind11/pybind11.h>

#include "python/src/Bindings.h"
#include "python/src/ConversionError.h"
#include "python/src/ProfileHandle.h"

namespace py = pybind11;

namespace vyr_python {
namespace {

PyObject* g_error = nullptr;

}  // namespace

void BindErrors(py::module_& m) {
    static py::exception<ConversionError> error(m, "Error", PyExc_RuntimeError);
    error.doc() = "A failure the library reports: a profile that does not open, a transform an engine "
                  "cannot build, a conversion that fails. The message says which and why.";
    g_error = error.ptr();
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const ProfileFileError& e) {
            py::object os = py::module_::import("builtins").attr("OSError");
            PyErr_SetObject(os.ptr(), py::make_tuple(e.errnum(), e.what()).ptr());
        } catch (const ProfileError& e) {
            PyErr_SetString(g_error, e.what());
        } catch (const ConversionError& e) {
            PyErr_SetString(g_error, e.what());
        }
    });
}

}  // namespace vyr_python
