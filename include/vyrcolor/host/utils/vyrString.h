// The host's string type: a wide-character string, and the application log.
#pragma once

#include <string>

#include "host/HostExport.h"

// Receives the lines written with vyrString::Log.
class VYR_HOST_API VYRLogSink {
public:
    virtual ~VYRLogSink();
    virtual void Write(const wchar_t* line) = 0;
};

class VYR_HOST_API vyrString {
public:
    vyrString() = default;
    vyrString(const char* narrow);     // bytes taken as UTF-8; null gives ""
    vyrString(const wchar_t* wide);    // null gives ""
    vyrString(const std::wstring& wide) : m_text(wide) {}

    const wchar_t* c_str() const { return m_text.c_str(); }
    const std::wstring& wide() const { return m_text; }
    std::string narrow() const;        // UTF-8
    bool empty() const { return m_text.empty(); }
    std::size_t length() const { return m_text.size(); }

    // Writes one line to the application log. A text alone is written as it
    // is, whatever it holds ("100%", "%n %s"); with arguments after it, it is
    // a format for them, as for swprintf, whose result is written (a format
    // holding %n is written as it is, unformatted: the log never writes
    // through an argument). Null writes nothing.
    static void Log(const wchar_t* text);
    template <class First, class... Rest>
    static void Log(const wchar_t* format, First first, Rest... rest) {
        LogFormat(format, first, rest...);
    }
    // The formatting form of Log, for arguments of the types swprintf takes.
    static void LogFormat(const wchar_t* format, ...);

    // Puts `sink` in place of the current log sink and returns the previous one;
    // null restores the default, which writes each line to standard error.
    static VYRLogSink* SetLogSink(VYRLogSink* sink);

private:
    std::wstring m_text;
};
