// Every option of every command's table is in docs/cli.md and the man page,
// and the man page's commands section is the one the table makes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cli/commands/Commands.h"
#include "cli/commands/CommandDocs.h"

namespace {

std::string Read(const std::string& path) {
    std::ifstream f(path);
    std::stringstream text;
    text << f.rdbuf();
    return text.str();
}

// roff writes a hyphen as \-.
std::string InRoff(std::string name) {
    for (std::size_t at = 0; (at = name.find('-', at)) != std::string::npos; at += 2) name.replace(at, 1, "\\-");
    return name;
}

TEST(DocumentedOptions, EveryOptionIsInTheGuideAndTheManPage) {
    const std::string guide = Read(std::string(VYR_SOURCE_DIR) + "/docs/cli.md");
    const std::string page = Read(std::string(VYR_SOURCE_DIR) + "/docs/vyrcolor-cli.1");
    ASSERT_FALSE(guide.empty());
    ASSERT_FALSE(page.empty());
    for (const vyr_cli::CommandRow& command : vyr_cli::CommandTable()) {
        // The guide has a section per command, which names its options.
        const std::size_t section = guide.find("### vyrcolor-cli " + command.name + "\n");
        ASSERT_NE(section, std::string::npos) << "no section for " << command.name;
        const std::size_t end = guide.find("\n### ", section + 1);
        const std::string text = guide.substr(section, end == std::string::npos ? std::string::npos : end - section);
        for (const vyr_cli::OptionRow& option : command.options) {
            EXPECT_NE(text.find("`" + option.LongName()), std::string::npos)
                << command.name << " " << option.LongName() << " is not in its section of docs/cli.md";
            EXPECT_NE(page.find(InRoff(option.LongName())), std::string::npos) << option.LongName();
        }
    }
}

struct Generated {
    const char* file;
    std::string begin, end;
    std::string (*make)();
};

// The part of each file the table makes is the table's text; when it is
// not, the text it should be is written into the build tree to paste in.
TEST(DocumentedOptions, TheGeneratedPartsAreWhatTheTableSays) {
    const Generated parts[] = {
        {"vyrcolor-cli.1", ".\\\" The commands, from the command table:\n", ".\\\" End of the commands.\n",
         vyr_cli::ManPageCommands},
        {"cli.md", "<!-- The commands, from the command table: -->\n", "<!-- End of the commands. -->\n",
         vyr_cli::GuideCommands}};
    for (const Generated& part : parts) {
        const std::string text = Read(std::string(VYR_SOURCE_DIR) + "/docs/" + part.file);
        const std::size_t from = text.find(part.begin), to = text.find(part.end);
        ASSERT_NE(from, std::string::npos) << part.file;
        ASSERT_NE(to, std::string::npos) << part.file;
        const std::string shown = text.substr(from + part.begin.size(), to - from - part.begin.size());
        const std::string made = part.make();
        if (shown != made) {
            const std::string wanted = std::string(VYR_BINARY_DIR) + "/" + part.file + ".commands";
            std::ofstream(wanted) << made;
            ADD_FAILURE() << "docs/" << part.file << "'s commands differ from the table's, which are in " << wanted;
        }
    }
}

}  // namespace
