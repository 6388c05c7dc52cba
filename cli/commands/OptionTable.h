// The declarative tables the commands are made of: each command says once
// which options it takes, what their values are called and what they mean;
// one parser (CLI11) reads every command line against its command's table,
// and the same table makes the command's help, docs/cli.md's checks and the
// man page's option list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/commands/Options.h"

namespace vyr_cli {

// One option: its names ("--threads", "-q,--quiet"), the name of its value
// in the help ("N"; empty for a flag), its help, and what it does to the
// options (false with the message when the value is wrong).
struct OptionRow {
    std::string names;
    std::string value;
    std::string help;
    std::function<bool(Options&, const std::string& value, std::string& error)> apply;

    // The long name, "--threads".
    std::string LongName() const;
    // A copy with other help (a shared option said in a command's words).
    OptionRow WithHelp(std::string other) const;
};

// An option another command takes, refused here with a word of why.
struct Refusal {
    std::string name;
    std::string why;
};

// One command: its name, the forms of its command line (one a line, after
// "vyrcolor-cli NAME"), what it does, its options, and its run.
struct CommandRow {
    std::string name;
    std::vector<std::string> forms;
    std::string summary;
    std::vector<OptionRow> options;
    // Checks the words that are no options once the options are read: the
    // message when they are wrong (the exit status is then 2), else empty.
    std::function<std::string(const Options&)> checkWords;
    std::function<int(const Options&)> run;
    std::vector<Refusal> refusals;
    // Lines the help adds after the options (how profiles are named, ...).
    std::string notes;
};

// Reads `words` (the words after the command's name) into `options` against
// the command's table. False with the message on a wrong command line: an
// option the command does not take ("unknown option --x"), a value missing
// ("--from needs a value") or out of range (the option's own message).
// `help` is set when --help or -h is among the words.
bool ParseCommandWords(const CommandRow& command, const std::vector<std::string>& words, Options& options,
                       bool& help, std::string& error);

// The command's help: its forms, what it does and every option of its
// table with its help.
std::string CommandHelp(const CommandRow& command);

}  // namespace vyr_cli
