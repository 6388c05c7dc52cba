#include "support/TestHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "host/metadata/VYRExif.h"
#include "host/utils/NativeAllocatorTesting.h"
#include "host/utils/NativeAllocator.h"
#include "host/utils/VYRTrace.h"
#include "profile/ImageIOBinding.h"
#include "profile/VYRColorManagementProfile.h"

using namespace vyr_internal;

namespace vyr_test {

namespace {

// One lock for the harness's allocator, sink and scopes. Its own bookkeeping
// allocates with the global operator new, which the library never uses, so
// nothing here re-enters the host allocator.
std::mutex g_lock;

// The serial number of the running test; 0 between tests. Each block is
// tagged with the serial of the test that allocated it, so that what a test
// leaves outstanding is told apart from what earlier tests or the warm-up
// made and a test frees.
unsigned long g_serial = 0;
unsigned long g_lastSerial = 0;

struct Block {
    std::size_t bytes;
    unsigned long serial;
};

class HarnessAllocator final : public NativeAllocator {
public:
    void* Allocate(std::size_t bytes) override {
        void* block = std::malloc(bytes ? bytes : 1);
        if (!block) return nullptr;
        std::lock_guard<std::mutex> hold(g_lock);
        m_live[block] = Block{bytes, g_serial};
        return block;
    }
    void Free(void* block) override {
        if (!block) return;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            m_live.erase(block);
        }
        std::free(block);
    }
    // Blocks of test `serial` still live; the caller holds g_lock.
    LiveBlocks LiveOfLocked(unsigned long serial) const {
        LiveBlocks live;
        for (const auto& entry : m_live)
            if (entry.second.serial == serial) ++live.blocks, live.bytes += entry.second.bytes;
        return live;
    }
    LiveBlocks AllLiveLocked() const {
        LiveBlocks live;
        for (const auto& entry : m_live) ++live.blocks, live.bytes += entry.second.bytes;
        return live;
    }

private:
    std::unordered_map<void*, Block> m_live;
};

std::vector<ExpectTraces*> g_scopes;  // innermost last
std::vector<Trace> g_unexpected;      // of the running test, or of the time between tests

bool ContainsAny(const std::string& text, const std::vector<std::string>& parts) {
    for (const std::string& part : parts)
        if (text.find(part) != std::string::npos) return true;
    return false;
}

class HarnessTraceSink final : public VYRTraceSink {
public:
    void Write(const char* message, const char* function, const char* location) override {
        Trace trace{message, function, location};
        std::lock_guard<std::mutex> hold(g_lock);
        for (ExpectTraces* scope : g_scopes) scope->Record(trace);
        if (g_scopes.empty() || !g_scopes.back()->Accepts(trace)) g_unexpected.push_back(trace);
    }
};

HarnessAllocator g_allocator;
HarnessTraceSink g_sink;

std::string Describe(const std::vector<Trace>& traces) {
    std::ostringstream text;
    for (const Trace& t : traces) text << "\n  " << t.message << " [" << t.function << " at " << t.location << "]";
    return text.str();
}

// Process-wide state that the library makes at first use and keeps until the
// process ends would be charged to the test that happens to use it first. None
// of it holds host-allocator blocks, and the warm-up makes it before the first
// test so that this stays so whichever test runs first or alone:
// - the image-I/O binding opens its library with dlopen (the loader's memory);
// - engine 1's profile registry is a set over the host allocator, empty (no
//   blocks) while no profile handle is open; its transform registry is a list
//   through the records themselves; both are touched by opening and closing
//   one profile;
// - the transform cache's singleton is made and destroyed by the host
//   (CreateSingleton / DestroySingleton): one a test leaves behind is a leak.
void WarmUp() {
    VYRExif exif;
    (void)vyr_internal::imageio::GetICCProfileNoCopy(&exif);
    VYRColorManagementProfile profile(API_ICM);
    (void)profile.Create_sRGB();
}

class HarnessListener final : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        std::vector<Trace> between;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            g_serial = ++g_lastSerial;
            between.swap(g_unexpected);
        }
        // Traces between tests (a suite's set-up, the warm-up) belong to no
        // test; they fail the one about to run, which shares its suite.
        if (!between.empty()) ADD_FAILURE() << "traces outside any test:" << Describe(between);
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        std::vector<Trace> unexpected;
        LiveBlocks leaked;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            unexpected.swap(g_unexpected);
            leaked = g_allocator.LiveOfLocked(g_serial);
            g_serial = 0;
        }
        // A test that leaves its own allocator or sink in place would hide
        // every later test from the harness: it fails, and the harness's are
        // put back.
        if (SetNativeAllocatorForTesting(&g_allocator) != &g_allocator)
            ADD_FAILURE() << "the test left its own host allocator in place";
        if (SetTraceSink(&g_sink) != &g_sink) ADD_FAILURE() << "the test left its own trace sink in place";
        if (!unexpected.empty())
            ADD_FAILURE() << "unexpected traces (declare vyr_test::ExpectTraces where a test expects them):"
                          << Describe(unexpected);
        if (leaked.blocks)
            ADD_FAILURE() << "the test left " << leaked.blocks << " block(s), " << leaked.bytes
                          << " byte(s), of the host allocator outstanding";
    }
};

}  // namespace

ExpectTraces::ExpectTraces() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_scopes.push_back(this);
}

ExpectTraces::ExpectTraces(std::initializer_list<const char*> messages) : m_messages(messages.begin(), messages.end()) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_scopes.push_back(this);
}

ExpectTraces::~ExpectTraces() {
    std::vector<std::string> missing;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        for (auto it = g_scopes.begin(); it != g_scopes.end(); ++it)
            if (*it == this) {
                g_scopes.erase(it);
                break;
            }
        for (const std::string& message : m_messages) {
            bool seen = false;
            for (const Trace& t : m_all) seen = seen || t.message.find(message) != std::string::npos;
            if (!seen) missing.push_back(message);
        }
    }
    for (const std::string& message : missing) ADD_FAILURE() << "expected a trace containing \"" << message << "\"";
}

bool ExpectTraces::Accepts(const Trace& trace) const {
    return m_messages.empty() || ContainsAny(trace.message, m_messages);
}

void ExpectTraces::Record(const Trace& trace) {
    m_traces.push_back(trace);
    if (!m_messages.empty()) m_all.push_back(trace);
}

std::vector<Trace> ExpectTraces::Traces() const {
    std::lock_guard<std::mutex> hold(g_lock);
    return m_traces;
}

void ExpectTraces::Clear() {
    std::lock_guard<std::mutex> hold(g_lock);
    m_traces.clear();
}

namespace {

// The leak probe's block, kept reachable so that LeakSanitizer (which checks
// only at exit) does not report it as well.
void* g_probeBlock = nullptr;

class Probe : public ::testing::Test {
public:
    explicit Probe(std::string name) : m_name(std::move(name)) {}
    void TestBody() override {
        if (m_name == "leak") {
            g_probeBlock = vyrAllocate(24);
        } else if (m_name == "trace") {
            _vyrTraceError("probe trace", "Probe", "probe(1)");
        } else if (m_name == "missing") {
            ExpectTraces expect({"never traced"});
        } else if (m_name == "sink") {
            static class : public VYRTraceSink {
                void Write(const char*, const char*, const char*) override {}
            } own;
            SetTraceSink(&own);
        }
    }

private:
    std::string m_name;
};

}  // namespace

bool RegisterHarnessProbe(const char* name) {
    const std::string probe = name;
    if (probe != "leak" && probe != "trace" && probe != "missing" && probe != "sink") return false;
    ::testing::RegisterTest("HarnessProbe", name, nullptr, nullptr, __FILE__, __LINE__,
                            [probe]() -> ::testing::Test* { return new Probe(probe); });
    return true;
}

LiveBlocks HarnessLiveBlocks() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_allocator.AllLiveLocked();
}

void InstallTestHarness() {
    SetNativeAllocatorForTesting(&g_allocator);
    SetTraceSink(&g_sink);
    WarmUp();
    ::testing::UnitTest::GetInstance()->listeners().Append(new HarnessListener);
}

}  // namespace vyr_test
