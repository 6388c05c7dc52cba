// The folders the convert suites make their fixtures in, under the test's
// temporary folder, and the fixture scripts beside the tests that write
// files into them (code_point_fixtures.py, hdr_reference.py, ...).
#pragma once

#include <string>

namespace vyr_test {

// True the first time `folder` is asked for in this process, the folder
// then made: the suite makes its fixtures in it. False after that, when they
// are there already.
bool MakeFolderOnce(const std::string& folder);

// Runs Debian's python3 (the one that has python3-pil) on `script`, a file
// of tests/cli/commands/convert, with `arguments` after it; true when it
// exits with 0. What it printed goes to `output` when given.
bool RunFixtureScript(const std::string& script, const std::string& arguments, std::string* output = nullptr);

}  // namespace vyr_test
