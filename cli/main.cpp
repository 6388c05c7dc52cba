// vyrcolor-cli: the library from the command line. Every command is a row
// of the command table (cli/commands/CommandTable.cpp): its options, its help
// and its run; this file only picks the row.
#include <lcms2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands/Commands.h"
#include "cli/commands/CommonOptions.h"
#include "cli/report/TerminalText.h"

namespace {

using vyr_cli::CommandRow;
using vyr_cli::CommandTable;

// Goes to stdout when help was asked for and to stderr after an unknown command, so the caller
// passes the stream.
void Overview(FILE* out) {
    std::fputs("usage:\n", out);
    for (const CommandRow& c : CommandTable()) {
        for (const std::string& form : c.forms) std::fprintf(out, "  vyrcolor-cli %s %s\n", c.name.c_str(), form.c_str());
        std::string summary = c.summary;
        // Indents the continuation lines of a summary like its first. The replacement is 5
        // characters long, so stepping 5 on lands after the inserted spaces and the same line
        // break is not found again.
        for (std::size_t at = 0; (at = summary.find('\n', at)) != std::string::npos; at += 5) summary.replace(at, 1, "\n    ");
        std::fprintf(out, "    %s\n", summary.c_str());
    }
    std::fputs(vyr_cli::kProfileNotes, out);
    std::fputs("vyrcolor-cli --version prints the versions; vyrcolor-cli COMMAND --help (or vyrcolor-cli help COMMAND)\n"
               "one command's options.\n",
               out);
}

void Version() {
    // cmsGetEncodedCMMversion gives the Little CMS that is loaded: 2140 for 2.14.
    const int lcms = cmsGetEncodedCMMversion();
    // For 2140 this prints 2.14: 2140 / 1000 is 2, and the remaining 140 / 10 is 14.
    std::printf("vyrcolor-cli %s (vyrcolor %s)\nLittle CMS %d.%d", VYR_VERSION, VYR_VERSION, lcms / 1000,
                (lcms % 1000) / 10);
    // The last digit is the patch number, printed only when it is not zero: 2161 gives 2.16.1.
    if (lcms % 10) std::printf(".%d", lcms % 10);
    std::printf("\n");
}

// A wrong command line: what is wrong, the command's forms, the exit status 2.
int Wrong(const CommandRow& command, const std::string& what) {
    // The message may quote words from the command line, so it passes through TerminalText before
    // it is printed; the command's own name and forms do not.
    std::fprintf(stderr, "vyrcolor-cli %s: %s\n", command.name.c_str(), vyr_cli::TerminalText(what).c_str());
    for (const std::string& form : command.forms)
        std::fprintf(stderr, "usage: vyrcolor-cli %s %s\n", command.name.c_str(), form.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Without arguments the command is "sample".
    const std::string name = argc > 1 ? argv[1] : "sample";
    if (name == "-h" || name == "--help" || name == "help") {
        // Help for a missing or unknown command name falls back to the overview, still with exit
        // status 0.
        const CommandRow* command = argc > 2 ? vyr_cli::FindCommand(argv[2]) : nullptr;
        if (command) std::fputs(vyr_cli::CommandHelp(*command).c_str(), stdout);
        else Overview(stdout);
        return 0;
    }
    if (name == "--version" || name == "version") {
        Version();
        return 0;
    }
    const CommandRow* command = vyr_cli::FindCommand(name);
    if (!command) {
        std::fprintf(stderr, "vyrcolor-cli: unknown command %s\n", vyr_cli::TerminalText(name).c_str());
        Overview(stderr);
        return 2;
    }
    // The words after the command name. With fewer than three arguments both ends are argv + argc,
    // so the range is empty and never starts past the end.
    const std::vector<std::string> words(argv + (argc > 2 ? 2 : argc), argv + argc);
    vyr_cli::Options options;
    bool help = false;
    std::string error;
    if (!vyr_cli::ParseCommandWords(*command, words, options, help, error)) return Wrong(*command, error);
    if (help) {
        std::fputs(vyr_cli::CommandHelp(*command).c_str(), stdout);
        return 0;
    }
    // Checked only after --help has been served, so help is printed even when the options given
    // would not pass this check.
    const std::string wrong = command->checkWords(options);
    if (!wrong.empty()) return Wrong(*command, wrong);
    return command->run(options);
}
