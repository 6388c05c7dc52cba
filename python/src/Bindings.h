// The pieces of the extension module, each bound in a file of its own.
#pragma once

#include <pybind11/pybind11.h>

namespace vyr_python {

// vyrcolor.Error, the exception of every failure the library reports.
pybind11::object ErrorType();

void BindErrors(pybind11::module_& m);
void BindProfile(pybind11::module_& m);
void BindTransform(pybind11::module_& m);
void BindFiles(pybind11::module_& m);

}  // namespace vyr_python
