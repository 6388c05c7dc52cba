// TerminalText: what a file says, made safe for a terminal.
#include <gtest/gtest.h>

#include "cli/report/TerminalText.h"

namespace {

// Feeds TerminalText a table of strings and compares what comes back, then feeds it its own
// output. Well-formed UTF-8 text passes unchanged, while control characters and malformed bytes
// become visible escapes. The second pass holds because the backslash an escape begins with is
// itself left alone.
struct Case {
    const char* name;
    std::string text, shown;
};

class Terminal : public ::testing::TestWithParam<Case> {};

TEST_P(Terminal, ShowsTheTextWithNothingThatMovesTheTerminal) {
    const std::string shown = vyr_cli::TerminalText(GetParam().text);
    EXPECT_EQ(shown, GetParam().shown);
    // Escaped text escapes to itself: a caller may escape a part twice.
    EXPECT_EQ(vyr_cli::TerminalText(shown), shown);
}

// Some literals are split because \x takes in every hex digit after it: "\x9B2J" would read the 2
// as part of the number. NulInside gives its length, 3, since a plain C string would end at the
// NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, Terminal,
    ::testing::Values(Case{"Plain", "sRGB IEC61966-2.1", "sRGB IEC61966-2.1"},
                      Case{"Utf8Kept", "Caf\xC3\xA9 \xCE\x94" "E \xF0\x9F\x8E\xA8", "Caf\xC3\xA9 \xCE\x94" "E \xF0\x9F\x8E\xA8"},
                      Case{"EscapeSequence", "red\x1b[31m!\x1b]0;title\x07", "red\\x1b[31m!\\x1b]0;title\\x07"},
                      Case{"ForgedLine", "sRGB\nvyrcolor-cli: done\r", "sRGB\\nvyrcolor-cli: done\\r"},
                      Case{"TabAndDelete", "a\tb\x7f", "a\\tb\\x7f"},
                      Case{"C1ControlInUtf8", "x\xC2\x9B" "2J", "x\\u009b2J"},
                      Case{"Latin1Byte", "Caf\xE9", "Caf\\xe9"},
                      Case{"RawC1Byte", "\x9B" "2J", "\\x9b2J"},
                      Case{"Truncated", "ab\xE2\x82", "ab\\xe2\\x82"},
                      Case{"Overlong", "\xC0\xAF", "\\xc0\\xaf"},
                      Case{"Surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
                      Case{"NulInside", std::string("a\0b", 3), "a\\x00b"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
