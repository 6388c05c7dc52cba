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
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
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
        int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        if (b >= 0x80 && b < 0xC0) extra = -1;
        char32_t c = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : extra == 1 ? b & 0x1F : b;
        bool ok = extra >= 0;
        for (int i = 1; ok && i <= extra; ++i) {
            if ((s[i] & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (s[i] & 0x3F);
        }
        if (!ok) {
            m_text += wchar_t(b);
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

void vyrString::Log(const wchar_t* text, ...) {
    if (!text) return;
    VYRLogSink* sink = g_log.load(std::memory_order_acquire);
    if (!sink) sink = &g_stderrLog;
    if (!std::wcschr(text, L'%')) {
        sink->Write(text);
        return;
    }
    std::vector<wchar_t> buffer(1024);
    va_list args;
    va_start(args, text);
    int n = std::vswprintf(buffer.data(), buffer.size(), text, args);
    va_end(args);
    sink->Write(n >= 0 ? buffer.data() : text);
}

VYRLogSink* vyrString::SetLogSink(VYRLogSink* sink) {
    VYRLogSink* previous = g_log.exchange(sink, std::memory_order_acq_rel);
    return previous ? previous : &g_stderrLog;
}
