/*
 * Lets suites share fixtures within one process by remembering which folders were already
 * requested, and runs the Python scripts that fill them.
 */
#include "cli/commands/convert/FixtureFolder.h"

#include <sys/stat.h>

#include <mutex>
#include <set>

#include "support/CommandOutput.h"

namespace vyr_test {

bool MakeFolderOnce(const std::string& folder) {
    static std::mutex mutex;
    static std::set<std::string> made;
    std::lock_guard<std::mutex> lock(mutex);
    // The lock covers both the lookup and the mkdir, so of several threads asking for one folder
    // exactly one gets true.
    if (!made.insert(folder).second) return false;
    ::mkdir(folder.c_str(), 0755);
    return true;
}

bool RunFixtureScript(const std::string& script, const std::string& arguments, std::string* output) {
#ifdef VYR_SOURCE_DIR
    return RunCommand("/usr/bin/python3 " VYR_SOURCE_DIR "/tests/cli/commands/convert/" + script + " " + arguments,
                      output) == 0;
#else
    (void)script;
    (void)arguments;
    (void)output;
    return false;
#endif
}

}  // namespace vyr_test
