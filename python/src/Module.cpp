// The extension module vyrcolor._vyrcolor, which the package vyrcolor
// re-exports: profiles, transforms over numpy arrays, image files
// through the tool's core, and errors.
#include <pybind11/pybind11.h>

#include "python/src/Bindings.h"
#include "python/src/TraceCapture.h"
#include "python/src/TransformHandle.h"

PYBIND11_MODULE(_vyrcolor, m) {
    m.doc() = "The vyrcolor colour-management library over numpy arrays.";
    vyr_python::InstallTraceCapture();
    vyr_python::AcquireTransformCache();
    vyr_python::BindErrors(m);
    vyr_python::BindProfile(m);
    vyr_python::BindTransform(m);
    vyr_python::BindFiles(m);
#ifdef VYR_VERSION
    m.attr("__version__") = VYR_VERSION;
#endif
}
