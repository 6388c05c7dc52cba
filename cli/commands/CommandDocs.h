// What the command table says of the commands, as the docs show it: the
// man page's commands (docs/vyrcolor-cli.1, roff) and docs/cli.md's
// reference of every command and option (Markdown). Tests hold both files
// to these texts, so that no option goes undocumented.
#pragma once

#include <string>

namespace vyr_cli {

// The man page's COMMANDS section body.
std::string ManPageCommands();
// docs/cli.md's "Every command and option" section body.
std::string GuideCommands();

}  // namespace vyr_cli
