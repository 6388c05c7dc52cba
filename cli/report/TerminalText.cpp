/*
 * Rewrites a string so that a terminal shows its control characters instead of obeying them.
 * TerminalText walks the bytes, asks Utf8Sequence for the character at each position, and then
 * copies it, escapes it by code point, or escapes a single byte where no valid sequence starts.
 * Its escapes are plain printable ASCII, so a second pass changes nothing.
 */
#include "cli/report/TerminalText.h"

#include <cstdio>

namespace vyr_cli {

namespace {

// The length of the valid UTF-8 sequence at `p` (at most `left` bytes), and
// its code point; 0 when the bytes there are not one (overlong forms,
// surrogates and values above U+10FFFF are not).
std::size_t Utf8Sequence(const unsigned char* p, std::size_t left, unsigned& code) {
    const unsigned char c = p[0];
    std::size_t length;
    unsigned min;
    if (c < 0x80) return code = c, 1;
    if (c >= 0xC2 && c <= 0xDF) length = 2, code = c & 0x1Fu, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) length = 3, code = c & 0x0Fu, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) length = 4, code = c & 0x07u, min = 0x10000;
    else return 0;
    // A sequence cut off by the end of the text is refused before any byte past the end is read.
    if (left < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[i] & 0x3Fu);
    }
    // `min` catches overlong forms: E0 80 80 decodes to 0, below 0x800.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string TerminalText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    char escape[12];
    for (std::size_t i = 0; i < text.size();) {
        unsigned code = 0;
        const std::size_t length = Utf8Sequence(bytes + i, text.size() - i, code);
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02x", bytes[i]);
            out += escape;
            // Just one byte is skipped, so the next is judged afresh: E2 82 41 becomes \xe2\x82A.
            ++i;
            continue;
        }
        if (code == '\n') out += "\\n";
        else if (code == '\t') out += "\\t";
        else if (code == '\r') out += "\\r";
        else if (code < 0x20 || code == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", code);
            out += escape;
        } else if (code >= 0x80 && code <= 0x9F) {
            std::snprintf(escape, sizeof escape, "\\u%04x", code);
            out += escape;
        } else {
            out.append(text, i, length);
        }
        i += length;
    }
    return out;
}

}  // namespace vyr_cli
