// The library's failure traces, kept per thread so that a Python exception
// can carry the message the library gave instead of a line on standard error.
#pragma once

#include <string>

namespace vyr_python {

// Puts the capturing sink in place of the library's default one (once per
// process; later calls do nothing).
void InstallTraceCapture();

// This thread's traces since the last call ("message (function)", joined by
// "; "), and forgets them; "" when there were none.
std::string TakeTraces();

}  // namespace vyr_python
