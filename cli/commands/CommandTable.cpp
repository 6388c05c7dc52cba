#include "cli/commands/Commands.h"

namespace vyr_cli {

const std::vector<CommandSpec>& CommandTable() {
    static const std::vector<CommandSpec> table = {SampleCommandSpec(),  InfoCommandSpec(), ConvertCommandSpec(),
                                                   ExtractCommandSpec(), ProofCommandSpec(), LutCommandSpec(),
                                                   PlotCommandSpec(),    CompareCommandSpec()};
    return table;
}

const CommandSpec* FindCommand(const std::string& name) {
    for (const CommandSpec& command : CommandTable())
        if (command.name == name) return &command;
    return nullptr;
}

}  // namespace vyr_cli
