/*
 * Prints a failure on standard error, passed through TerminalText, and gives back status 1, so
 * that a run can end with "return Fail(...)".
 */
#include <cstdio>

#include "cli/commands/Commands.h"
#include "cli/report/TerminalText.h"

namespace vyr_cli {

int Fail(const std::string& what) {
    std::fprintf(stderr, "vyrcolor-cli: %s\n", TerminalText(what).c_str());
    return 1;
}

}  // namespace vyr_cli
