/*
 * Renders the command table twice, as Markdown for the guide and as roff for the man page. Each
 * generator walks commands, then their usage forms, then their options, and passes table text
 * through its format's escaping where needed. The docs are held to this output, so even a change
 * of spacing here has to be carried into them.
 */
#include "cli/commands/CommandDocs.h"

#include "cli/commands/Commands.h"

namespace vyr_cli {

namespace {

// Text as roff prints it: hyphens as \-, backslashes doubled, and no line
// that roff would take for a request.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '-') out += "\\-";
        else if (c == '\\') out += "\\e";
        else out += c;
        // The zero-width \& keeps a following period or apostrophe from starting a request. The
        // first line gets no such guard, so text placed at the start of a line must not begin with
        // either.
        if (c == '\n') out += "\\&";
    }
    return out;
}

// Text in a Markdown table's cell.
std::string Cell(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += "\\|";
        else if (c == '\n') out += ' ';
        else out += c;
    }
    return out;
}

}  // namespace

std::string GuideCommands() {
    std::string out;
    for (const CommandRow& command : CommandTable()) {
        out += "\n### vyrcolor-cli " + command.name + "\n\n```\n";
        for (const std::string& form : command.forms) out += "vyrcolor-cli " + command.name + " " + form + "\n";
        out += "```\n\n" + command.summary + ".\n\n| option | meaning |\n|---|---|\n";
        for (const OptionRow& option : command.options)
        {
            // "-q,--quiet" as `-q`, `--quiet`; the value after the last name.
            std::string names = option.names;
            // Each comma becomes four characters with a comma among them, so the search resumes
            // four further on; otherwise it would find the new comma forever.
            for (std::size_t at = 0; (at = names.find(',', at)) != std::string::npos; at += 4) names.replace(at, 1, "`, `");
            out += "| `" + Cell(names + (option.value.empty() ? "" : " " + option.value)) + "` | " +
                   Cell(option.help) + " |\n";
        }
        // Added to every table here, so a help row in the command table would appear twice.
        out += "| `-h`, `--help` | this command's options |\n";
    }
    return out;
}

std::string ManPageCommands() {
    std::string out;
    for (const CommandRow& command : CommandTable()) {
        out += ".SS " + command.name + "\n";
        for (const std::string& form : command.forms)
            out += ".B vyrcolor\\-cli " + Roff(command.name) + "\n" + Roff(form) + "\n.br\n";
        out += Roff(command.summary) + "\n";
        for (const OptionRow& option : command.options) {
            out += ".TP\n.B " + Roff(option.names);
            // Only the value goes through Roff; escaping the font codes too would print them as
            // text.
            if (!option.value.empty()) out += " \\fI" + Roff(option.value) + "\\fR";
            out += "\n" + Roff(option.help) + "\n";
        }
    }
    return out;
}

}  // namespace vyr_cli
