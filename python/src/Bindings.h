// The pieces of the extension module, each bound in a file of its own.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "python/src/ProfileHandle.h"

namespace vyr_python {

// A built-in profile by the tool's name ("srgb", "adobergb"); ValueError
// for another name.
std::shared_ptr<ProfileHandle> NamedProfile(const std::string& name);
// A Profile, a built-in profile's name or a profile file's path, as the
// `role` ("source", "destination") of a transform; TypeError for anything else.
std::shared_ptr<ProfileHandle> ProfileArgument(const pybind11::handle& value, const char* role);

void BindErrors(pybind11::module_& m);
void BindProfile(pybind11::module_& m);
void BindTransform(pybind11::module_& m);
void BindFiles(pybind11::module_& m);

}  // namespace vyr_python
