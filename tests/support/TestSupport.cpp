/*
 * Lets a test watch and fail host allocations, capture log lines and work with files in one
 * temporary folder per process. The allocator and the log recorder install themselves when
 * constructed and put back what they replaced when destroyed, so nested ones must end in reverse
 * order. The allocator passes requests on to the one it replaced, while the recorder keeps lines
 * to itself. The folder is made at the first TempDir call and removed when static objects are
 * destroyed.
 */
#include "support/TestSupport.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <unistd.h>

namespace vyr_test {

namespace {
// Each block carries its size in a header so that Free can count bytes.
constexpr std::size_t kHeader = 16;
}  // namespace

CountingAllocator::CountingAllocator() : m_previous(SetNativeAllocatorForTesting(this)) {}

CountingAllocator::~CountingAllocator() { SetNativeAllocatorForTesting(m_previous); }

void* CountingAllocator::Allocate(std::size_t bytes) {
    long index = m_allocations.fetch_add(1);
    // Every call takes an index, a failed one too, so the chosen failure happens once. After 5
    // calls, FailAllocationAfter(2) stores 7: indexes 5 and 6 pass, 7 returns null and 8 passes.
    if (index == m_failAt.load()) return nullptr;
    // A request for 40 bytes asks the replaced allocator for 56, though m_bytes counts 40.
    unsigned char* block = static_cast<unsigned char*>(m_previous->Allocate(bytes + kHeader));
    if (!block) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    m_outstanding.fetch_add(1);
    std::size_t now = m_bytes.fetch_add(bytes) + bytes;
    std::size_t peak = m_peak.load();
    // A failed exchange reloads peak, so the loop ends once this value is stored or another
    // thread's is at least as high.
    while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
    }
    return block + kHeader;
}

void CountingAllocator::Free(void* block) {
    if (!block) return;
    // The block must come from Allocate above, since its size is read from the 16 bytes before it.
    unsigned char* start = static_cast<unsigned char*>(block) - kHeader;
    std::size_t bytes;
    std::memcpy(&bytes, start, sizeof bytes);
    m_bytes.fetch_sub(bytes);
    m_outstanding.fetch_sub(1);
    m_previous->Free(start);
}

LogRecorder::LogRecorder() : m_previous(vyrString::SetLogSink(this)) {}
LogRecorder::~LogRecorder() { vyrString::SetLogSink(m_previous); }

void LogRecorder::Write(const wchar_t* line) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_lines.emplace_back(line);
}

std::vector<std::wstring> LogRecorder::Lines() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_lines;
}

std::string ReadText(const std::string& path) {
    const std::vector<unsigned char> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

std::set<std::string> FolderNames(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    unsigned char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// Removes the process's temporary folder when the test program ends.
struct TempDirRemover {
    std::string dir;
    ~TempDirRemover() {
        // FTW_DEPTH visits a folder's contents first, so remove finds it empty; FTW_PHYS removes
        // links without following them.
        if (!dir.empty()) nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
};

TempDirRemover g_tempDirRemover;

}  // namespace

std::string TempDir() {
    static const std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vyr_tests_XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const char* made = mkdtemp(name.data());
        // Set only for a folder made here: with the /tmp fallback it stays empty, so /tmp itself
        // is not removed.
        if (made) g_tempDirRemover.dir = made;
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

std::string WriteTempFile(const std::string& name, const void* bytes, std::size_t size) {
    std::string path = TempDir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (size) std::fwrite(bytes, 1, size, f);
        std::fclose(f);
    }
    return path;
}

}  // namespace vyr_test
