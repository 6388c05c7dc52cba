/*
 * Gathers the command rows into one table, built on the first call and constant from then on, and
 * finds a command by its exact name; the pointers handed out point into that table.
 */
#include "cli/commands/Commands.h"

namespace vyr_cli {

const std::vector<CommandRow>& CommandTable() {
    static const std::vector<CommandRow> table = {SampleCommandRow(),  InfoCommandRow(), ConvertCommandRow(),
                                                   ExtractCommandRow(), ProofCommandRow(), LutCommandRow(),
                                                   PlotCommandRow(),    CompareCommandRow()};
    return table;
}

const CommandRow* FindCommand(const std::string& name) {
    for (const CommandRow& command : CommandTable())
        if (command.name == name) return &command;
    return nullptr;
}

}  // namespace vyr_cli
