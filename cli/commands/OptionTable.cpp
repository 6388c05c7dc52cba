/*
 * Turns a command's table into a CLI11 application and reads a command line through it.
 * ParseCommandWords first looks for help and missing values itself, then lets CLI11 parse the
 * words before "--", refuses leftover words that start with a dash, and applies the recorded
 * options last. The CLI11 callbacks only record, so a line that does not parse leaves Options
 * untouched; when an apply function refuses its value, the files and earlier options are already
 * stored. CommandHelp prints help from the same application.
 */
#include "cli/commands/OptionTable.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <sstream>

namespace vyr_cli {

namespace {

// The help's first lines: every form of the command line, then what it does.
class UsageFormatter : public CLI::Formatter {
public:
    explicit UsageFormatter(const CommandRow& command) : m_command(command) {
        column_width(30);
        label("OPTIONS", "options");
    }
    std::string make_usage(const CLI::App*, std::string) const override {
        std::string out = "usage:\n";
        for (const std::string& form : m_command.forms) out += "  vyrcolor-cli " + m_command.name + " " + form + "\n";
        return out + m_command.summary + "\n";
    }
    // These parts are emptied because make_usage already prints the summary and the forms, which
    // show the files.
    std::string make_description(const CLI::App*) const override { return ""; }
    std::string make_positionals(const CLI::App*) const override { return ""; }
    std::string make_footer(const CLI::App*) const override {
        return m_command.notes;
    }

private:
    // Held by reference: the command must outlive the application that uses this formatter.
    const CommandRow& m_command;
};

// The names of an option, one by one ("-q,--quiet": "-q", "--quiet").
std::vector<std::string> NamesOf(const OptionRow& option) {
    std::vector<std::string> names;
    std::stringstream list(option.names);
    for (std::string name; std::getline(list, name, ',');) names.push_back(name);
    return names;
}

// Compares whole words, so "--from=x" does not count as "--from"; that spelling brings its value
// along.
bool Names(const OptionRow& option, const std::string& word) {
    const std::vector<std::string> names = NamesOf(option);
    return std::find(names.begin(), names.end(), word) != names.end();
}

// One CLI11 application for the command's table; each option given is
// recorded in `given` with its value, in the table's order.
struct CommandApp {
    // The callbacks keep a reference to `given` and pointers to the rows in command.options, so
    // both must outlive the parse and the table must not change meanwhile.
    CommandApp(const CommandRow& command, std::vector<std::pair<const OptionRow*, std::string>>& given)
        : app(command.summary, "vyrcolor-cli " + command.name) {
        app.formatter(std::make_shared<UsageFormatter>(command));
        app.set_help_flag("-h,--help", "print this help");
        // Words that are no option of the table are kept, so that the
        // message names them in the tool's words.
        app.allow_extras();
        // The empty group keeps the files out of the help's option list.
        app.add_option("files", files, "the files")->group("");
        for (const OptionRow& option : command.options) {
            const OptionRow* row = &option;
            if (option.value.empty()) {
                app.add_flag_function(option.names, [&given, row](std::int64_t) { given.push_back({row, ""}); },
                                      option.help);
            } else {
                // With TakeLast an option may be repeated: "--to a --to b" records b alone.
                app.add_option_function<std::string>(
                       option.names, [&given, row](const std::string& v) { given.push_back({row, v}); }, option.help)
                    ->type_name(option.value)
                    ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
            }
        }
    }
    CLI::App app;
    std::vector<std::string> files;
};

}  // namespace

std::string OptionRow::LongName() const {
    // rfind from position 0 is a prefix test. "-q,--quiet" gives "--quiet"; a row without a long
    // name gives its names as written.
    for (const std::string& name : NamesOf(*this))
        if (name.rfind("--", 0) == 0) return name;
    return names;
}

OptionRow OptionRow::WithHelp(std::string other) const {
    OptionRow copy = *this;
    copy.help = std::move(other);
    return copy;
}

bool ParseCommandWords(const CommandRow& command, const std::vector<std::string>& words, Options& options,
                       bool& help, std::string& error) {
    help = false;
    // A value option as the last word (before any "--") has no value.
    for (std::size_t i = 0; i < words.size() && words[i] != "--"; ++i) {
        // Looking here, before CLI11 does, lets help win over other mistakes: "--from --help" asks
        // for help and does not take "--help" as a profile.
        if (words[i] == "-h" || words[i] == "--help") {
            help = true;
            return true;
        }
        for (const OptionRow& option : command.options)
            if (!option.value.empty() && Names(option, words[i]) && (i + 1 == words.size() || words[i + 1] == "--")) {
                error = words[i] + " needs a value";
                return false;
            }
    }
    std::vector<std::pair<const OptionRow*, std::string>> given;
    CommandApp parser(command, given);
    // "--" ends the options: every word after it is a file, whatever it
    // starts with ("-x.png").
    const auto end = std::find(words.begin(), words.end(), std::string("--"));
    // CLI11 takes the words of a vector from its back, so they are handed over in reverse.
    std::vector<std::string> reversed(words.begin(), end);
    std::reverse(reversed.begin(), reversed.end());
    // CallForHelp and ArgumentMismatch derive from ParseError, so their handlers must stand before
    // its own.
    try {
        parser.app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        help = true;
        return true;
    } catch (const CLI::ArgumentMismatch& e) {
        // "--threads: 1 required N missing" for "--threads=".
        const std::string what = e.what();
        error = what.rfind("--", 0) == 0 && what.find(':') != std::string::npos
                    ? what.substr(0, what.find(':')) + " needs a value"
                    : what;
        return false;
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return false;
    }
    for (const std::string& extra : parser.app.remaining()) {
        if (extra.empty() || extra[0] != '-') continue;
        // Cut at "=", so that "--grid=5" is looked up as "--grid"; without one, find gives npos
        // and the whole word stays.
        const std::string name = extra.substr(0, extra.find('='));
        for (const Refusal& refusal : command.refusals)
            if (refusal.name == name) {
                error = name + " " + refusal.why;
                return false;
            }
        error = "unknown option " + name + " (vyrcolor-cli " + command.name + " --help lists the options)";
        return false;
    }
    options.positional = parser.files;
    // end + 1 steps over the "--" itself.
    if (end != words.end()) options.positional.insert(options.positional.end(), end + 1, words.end());
    for (const auto& option : given)
        if (!option.first->apply(options, option.second, error)) return false;
    return true;
}

std::string CommandHelp(const CommandRow& command) {
    // Stays empty, as nothing is parsed; the constructor needs a list for its callbacks to refer
    // to.
    std::vector<std::pair<const OptionRow*, std::string>> given;
    CommandApp parser(command, given);
    return parser.app.help();
}

}  // namespace vyr_cli
