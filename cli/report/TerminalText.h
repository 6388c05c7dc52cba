// Text that comes from files (profile descriptions, Exif strings, file
// names) made safe to print: nothing in it can move the cursor, clear the
// screen, start an escape sequence or forge a line of its own.
#pragma once

#include <string>

namespace vyr_cli {

// `text` with every control character (C0, DEL and C1, a newline too)
// written as an escape (\n, \t, \x1b, \u009b) and every byte that is not
// part of valid UTF-8 as \xNN; printable text, valid UTF-8 included, is
// kept as it is. A backslash stays a backslash.
std::string TerminalText(const std::string& text);

}  // namespace vyr_cli
