/*
 * Converts text between UTF-8 and wide characters, and sends log lines to a replaceable sink. The
 * narrow constructor decodes into m_text, and narrow() encodes each wide character on its own.
 * Plain and formatted log lines both go to the current sink; the default one uses narrow() to
 * print UTF-8 on stderr.
 */
#include "host/utils/vyrString.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <vector>

VYRLogSink::~VYRLogSink() = default;

namespace {

class StderrLogSink final : public VYRLogSink {
public:
    void Write(const wchar_t* line) override {
        std::string utf8 = vyrString(line).narrow();
        std::fprintf(stderr, "%s\n", utf8.c_str());
    }
};

StderrLogSink g_stderrLog;
std::atomic<VYRLogSink*> g_log{nullptr};

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        // 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // 0x20AC gives 0xE2, 0x82, 0xAC.
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

vyrString::vyrString(const char* narrow) {
    if (!narrow) return;
    // Decode UTF-8; a malformed byte stands for itself (Latin-1), so that no
    // path is ever lost.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(narrow);
    while (*s) {
        unsigned char b = *s;
        // Continuation bytes expected after the lead byte: 1 for 0xC3, 2 for 0xE2, 3 for 0xF0.
        int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        // A continuation byte cannot start a sequence.
        if (b >= 0x80 && b < 0xC0) extra = -1;
        char32_t c = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : extra == 1 ? b & 0x1F : b;
        bool ok = extra >= 0;
        for (int i = 1; ok && i <= extra; ++i) {
            // The terminating zero fails this test too, so a sequence cut short at the end is
            // never read past it.
            if ((s[i] & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (s[i] & 0x3F);
        }
        if (!ok) {
            m_text += wchar_t(b);
            // Only the one byte is consumed, so decoding resumes at the very next one.
            ++s;
        } else {
            m_text += wchar_t(c);
            s += extra + 1;
        }
    }
}

vyrString::vyrString(const wchar_t* wide) {
    if (wide) m_text = wide;
}

std::string vyrString::narrow() const {
    std::string out;
    out.reserve(m_text.size());
    for (wchar_t w : m_text) AppendUtf8(out, char32_t(w));
    return out;
}

namespace {

VYRLogSink* CurrentSink() {
    VYRLogSink* sink = g_log.load(std::memory_order_acquire);
    return sink ? sink : &g_stderrLog;
}

// Whether a format holds the %n directive (flags, width, precision and
// length between the % and the n included).
bool HoldsCountDirective(const wchar_t* format) {
    for (const wchar_t* p = format; *p; ++p) {
        if (*p != L'%') continue;
        ++p;
        // An escaped percent sign; the loop's increment steps over its second half.
        if (*p == L'%') continue;
        while (*p && std::wcschr(L"-+ #0'123456789.*$hlLqjzt", *p)) ++p;
        if (*p == L'n') return true;
        // The format ended inside a directive; going on would step past the terminator.
        if (!*p) break;
    }
    return false;
}

}  // namespace

void vyrString::Log(const wchar_t* text) {
    if (text) CurrentSink()->Write(text);
}

void vyrString::LogFormat(const wchar_t* format, ...) {
    if (!format) return;
    VYRLogSink* sink = CurrentSink();
    // %n makes the formatter write through a pointer argument, so such a format is logged as plain
    // text and its arguments are never read.
    if (HoldsCountDirective(format)) {
        sink->Write(format);
        return;
    }
    // Room for 1023 characters and the terminator; vswprintf returns a negative value when the
    // line does not fit.
    std::vector<wchar_t> buffer(1024);
    va_list args;
    va_start(args, format);
    int n = std::vswprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    // A line longer than the buffer, or one swprintf cannot form, is written
    // as its format.
    sink->Write(n >= 0 ? buffer.data() : format);
}

VYRLogSink* vyrString::SetLogSink(VYRLogSink* sink) {
    VYRLogSink* previous = g_log.exchange(sink, std::memory_order_acq_rel);
    return previous ? previous : &g_stderrLog;
}
