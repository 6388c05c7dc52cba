// A failure of the library's while converting or building a transform,
// raised in Python as vyrcolor.Error.
#pragma once

#include <stdexcept>

namespace vyr_python {

class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vyr_python
