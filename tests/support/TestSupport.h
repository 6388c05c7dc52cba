// Shared test helpers: a counting (and failable) host allocator, a recording
// log sink, and the paths of the real profiles the tests read. Traces are
// checked by the harness (support/TestHarness.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/utils/NativeAllocatorTesting.h"
#include "host/utils/vyrString.h"
#include "support/TestHarness.h"

namespace vyr_test {

// Installed for its lifetime in place of the process allocator, whose blocks
// it takes (so that the harness still sees them). Counts blocks that are
// still out, and can be told to fail the n-th allocation from now.
class CountingAllocator : public NativeAllocator {
public:
    CountingAllocator();
    ~CountingAllocator() override;
    void* Allocate(std::size_t bytes) override;
    void Free(void* block) override;

    long Outstanding() const { return m_outstanding.load(); }
    long Allocations() const { return m_allocations.load(); }
    std::size_t BytesOutstanding() const { return m_bytes.load(); }
    std::size_t PeakBytes() const { return m_peak.load(); }
    void ResetPeak() { m_peak.store(m_bytes.load()); }
    // 0: the next Allocate fails; -1: none fails. Only one failure is injected.
    void FailAllocationAfter(long n) { m_failAt.store(n < 0 ? -1 : m_allocations.load() + n); }

private:
    NativeAllocator* m_previous;
    std::atomic<long> m_outstanding{0};
    std::atomic<long> m_allocations{0};
    std::atomic<long> m_failAt{-1};
    std::atomic<std::size_t> m_bytes{0};
    std::atomic<std::size_t> m_peak{0};
};

// Installed for its lifetime in place of the log sink; records every line.
class LogRecorder : public VYRLogSink {
public:
    LogRecorder();
    ~LogRecorder() override;
    void Write(const wchar_t* line) override;
    std::vector<std::wstring> Lines() const;

private:
    VYRLogSink* m_previous;
    mutable std::mutex m_mutex;
    std::vector<std::wstring> m_lines;
};

// Reads a whole file; empty when it cannot.
std::vector<unsigned char> ReadFile(const std::string& path);
// ReadFile's bytes as text.
std::string ReadText(const std::string& path);
// Writes `text` to `path`, a new file or over an old one; fails the test
// when it cannot.
void WriteText(const std::string& path, const std::string& text);
// The names a folder holds, without "." and "..".
std::set<std::string> FolderNames(const std::string& folder);
// Writes bytes to a new file in the test's temporary folder; returns its path.
std::string WriteTempFile(const std::string& name, const void* bytes, std::size_t size);
std::string TempDir();

// Real profiles from Debian packages (colord-data, icc-profiles-free, argyll).
constexpr const char* kColordSRGB = "/usr/share/color/icc/colord/sRGB.icc";               // v4
constexpr const char* kColordAdobeRGB = "/usr/share/color/icc/colord/AdobeRGB1998.icc";   // v4
constexpr const char* kColordProPhoto = "/usr/share/color/icc/colord/ProPhotoRGB.icc";    // v4
constexpr const char* kFreeSRGB = "/usr/share/color/icc/sRGB.icc";                         // icc-profiles-free
constexpr const char* kArgyllSRGB = "/usr/share/color/argyll/ref/sRGB.icm";               // v2
constexpr const char* kArgyllProPhoto = "/usr/share/color/argyll/ref/ProPhoto.icm";       // v2
constexpr const char* kFreeGray = "/usr/share/color/icc/Gray.icc";                         // gray, display

}  // namespace vyr_test
