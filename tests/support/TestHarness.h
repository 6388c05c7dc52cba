// The checks the test main puts around every test: a counting host allocator
// that fails a test which leaves blocks of its own outstanding, and a
// recording trace sink that fails a test which traces without saying so.
//
// A test that expects traces declares them for a scope:
//
//     vyr_test::ExpectTraces expect;                    // any traces
//     vyr_test::ExpectTraces expect({"not an ICC"});    // only these, each at least once
//
// and can read what was traced in that scope with expect.Traces().
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace vyr_test {

struct Trace {
    std::string message, function, location;
    bool operator==(const Trace& o) const {
        return message == o.message && function == o.function && location == o.location;
    }
};

// Traces written while it lives are expected. With messages, every trace must
// contain one of them and each of them must appear at least once before the
// scope ends. Scopes may nest; traces from any thread count while one lives.
class ExpectTraces {
public:
    ExpectTraces();
    explicit ExpectTraces(std::initializer_list<const char*> messages);
    ~ExpectTraces();
    ExpectTraces(const ExpectTraces&) = delete;
    ExpectTraces& operator=(const ExpectTraces&) = delete;

    // The traces written since the scope began (or since the last Clear).
    std::vector<Trace> Traces() const;
    void Clear();

    // Called by the harness's sink, under its lock, with every trace while
    // the scope lives; Accepts tells whether the trace is one this scope expects.
    void Record(const Trace& trace);
    bool Accepts(const Trace& trace) const;

private:
    std::vector<std::string> m_messages;
    std::vector<Trace> m_traces;
    std::vector<Trace> m_all;  // kept across Clear, for the check of m_messages
};

// Blocks and bytes of the host allocator that the harness counts as live:
// allocated since the program began (through the harness's allocator) and not
// yet freed.
struct LiveBlocks {
    std::size_t blocks = 0;
    std::size_t bytes = 0;
};
LiveBlocks HarnessLiveBlocks();

// Installs the harness allocator and trace sink, warms up process-wide state
// and appends the listener that checks every test. Called by the test main
// after InitGoogleTest.
void InstallTestHarness();

// Registers HarnessProbe.<name>, a test that breaks one rule: "leak" leaves a
// 24-byte block outstanding, "trace" traces undeclared, "missing" declares a
// trace that never comes, "sink" leaves its own trace sink in place. False
// for another name.
bool RegisterHarnessProbe(const char* name);

}  // namespace vyr_test
