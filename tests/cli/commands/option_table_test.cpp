// The command table against every command's option table: each command
// takes its own options, as --opt value and --opt=value alike, refuses every
// option of the others by name, lists all of its own in its help, and takes
// the words after "--" as files whatever they start with.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands/Commands.h"
#include "support/ToolRuns.h"

namespace {

using vyr_cli::CommandRow;
using vyr_cli::CommandTable;
using vyr_cli::OptionRow;
using vyr_cli::Options;

// Everything an option can change, as one text to compare.
std::string Fingerprint(const Options& o) {
    // The bars keep neighbouring values apart, so 1 followed by 23 does not read the same as 12
    // followed by 3. A new field of Options has to be added here: without it a new flag is
    // reported as changing nothing, and a value that differs between the two spellings goes
    // unseen.
    std::ostringstream s;
    for (const std::string& p : o.positional) s << p << '|';
    s << o.from << '|' << o.assign << '|' << o.ignoreEmbedded << '|' << o.to << '|' << o.toGiven << '|' << o.engine
      << '|' << o.intent << '|' << o.grid << '|' << o.outDir << '|' << o.convertDir << '|' << o.threads << '|'
      << o.tiffCompression << '|' << o.pngLevel << '|' << o.jpegQuality << '|' << o.lossless << '|' << o.heifBits
      << '|' << o.jpegSubsampling << '|' << o.maxPixels << '|' << o.quiet << '|' << o.json << '|' << o.gamutWarning
      << '|' << o.page << '|' << o.blackPoint << '|' << o.inkLimit << '|' << o.printer << '|' << o.displayIntent
      << '|' << o.proofGamutCheck << '|' << o.hdr << '|' << o.hdrWhite << '|' << o.hdrPeak << '|' << o.image << '|'
      << o.view << '|' << o.map << '|' << o.metric << '|' << o.failAbove;
    return s.str();
}

// For tests that do not care whether help was asked for; that answer is dropped. Callers pass a
// fresh Options, so that what they compare comes from these words alone.
bool Parse(const CommandRow& command, const std::vector<std::string>& words, Options& options, std::string& error) {
    bool help = false;
    return vyr_cli::ParseCommandWords(command, words, options, help, error);
}

// Names as a set, for quick lookup and so that a name shared by several commands counts once.
std::set<std::string> LongNames(const CommandRow& command) {
    std::set<std::string> names;
    for (const OptionRow& option : command.options) names.insert(option.LongName());
    return names;
}

// A value the option takes: the first of these it accepts.
const char* const kCandidates[] = {"srgb", "lcms", "relative", "10", "3", "444", "clip", "xy", "de76", "none"};

class EveryCommand : public ::testing::TestWithParam<std::string> {
protected:
    // The parameters are names taken from CommandTable(), so the lookup is expected to find a row
    // and its result is used without a check.
    const CommandRow& Command() const { return *vyr_cli::FindCommand(GetParam()); }
};

TEST_P(EveryCommand, TakesItsOptionsAsTwoWordsAndWithEquals) {
    for (const OptionRow& option : Command().options) {
        const std::string name = option.LongName();
        // An empty value marks a flag. Giving it must change at least one field from its default,
        // or the option is in the table without an effect.
        if (option.value.empty()) {
            Options given;
            std::string error;
            EXPECT_TRUE(Parse(Command(), {name}, given, error)) << name << ": " << error;
            EXPECT_NE(Fingerprint(given), Fingerprint(Options())) << name << " changes nothing";
            continue;
        }
        bool taken = false;
        // Tries the values in order until one is accepted. An option that takes only numbers
        // refuses srgb, lcms and relative, then stops at 10; each refusal on the way is checked
        // too. A new option that takes none of these needs a fitting value added to kCandidates.
        for (const char* value : kCandidates) {
            Options apart, joined;
            std::string error, joinedError;
            if (!Parse(Command(), {name, value}, apart, error)) {
                // A wrong value is refused in the option's own words, alike in both forms.
                EXPECT_NE(error.find(name), std::string::npos) << error;
                EXPECT_FALSE(Parse(Command(), {name + "=" + value}, joined, joinedError)) << name << "=" << value;
                EXPECT_EQ(joinedError, error);
                continue;
            }
            ASSERT_TRUE(Parse(Command(), {name + "=" + value}, joined, joinedError)) << joinedError;
            EXPECT_EQ(Fingerprint(joined), Fingerprint(apart)) << name << "=" << value;
            taken = true;
            break;
        }
        EXPECT_TRUE(taken) << name << " took none of the values tried";
        // A missing value and an empty one after the equals sign are the same mistake and must
        // give the same message.
        for (const std::string& alone : {name, name + "="}) {
            Options missing;
            std::string error;
            EXPECT_FALSE(Parse(Command(), {alone}, missing, error)) << alone;
            EXPECT_EQ(error, name + " needs a value");
        }
    }
}

TEST_P(EveryCommand, RefusesEveryOptionOfTheOthersByName) {
    // Collects what other commands take and this one does not. Names they share, such as --json,
    // drop out because this command accepts them.
    const std::set<std::string> own = LongNames(Command());
    std::set<std::string> others;
    for (const CommandRow& other : CommandTable())
        for (const std::string& name : LongNames(other))
            if (!own.count(name)) others.insert(name);
    // With nothing in the set the loop below would pass without testing anything.
    EXPECT_FALSE(others.empty());
    for (const std::string& name : others) {
        // The foreign option is tried as two words between files and joined before them, so
        // neither its place nor its form lets it through.
        for (const std::vector<std::string>& words :
             {std::vector<std::string>{"a", name, "10", "b"}, std::vector<std::string>{name + "=10", "a", "b"}}) {
            Options options;
            std::string error;
            EXPECT_FALSE(Parse(Command(), words, options, error)) << GetParam() << " took " << name;
            EXPECT_NE(error.find(name), std::string::npos) << error;
        }
    }
}

TEST_P(EveryCommand, HelpListsEveryOptionWithItsHelp) {
    const std::string help = vyr_cli::CommandHelp(Command());
    EXPECT_NE(help.find("vyrcolor-cli " + GetParam() + " "), std::string::npos) << help;
    for (const OptionRow& option : Command().options) {
        // A flag is listed by its name alone, an option with a value as the name, a space and the
        // table's word for the value. The help text is searched for in one piece, so breaking it
        // over lines in the output would fail here.
        const std::string shown = option.LongName() + (option.value.empty() ? "" : " " + option.value);
        EXPECT_NE(help.find(shown), std::string::npos) << shown << "\n" << help;
        EXPECT_NE(help.find(option.help), std::string::npos) << option.help << "\n" << help;
    }
    Options options;
    std::string error;
    bool asked = false;
    // Asking for help counts as a successful parse even after a file name; the caller learns of it
    // from the flag.
    EXPECT_TRUE(vyr_cli::ParseCommandWords(Command(), {"a", "--help"}, options, asked, error));
    EXPECT_TRUE(asked);
}

TEST_P(EveryCommand, WordsAfterTheEndOfOptionsAreFiles) {
    Options options;
    std::string error;
    // The first "--" ends the options and is itself dropped. After it "-x.png", "--json" and even
    // a second "--" are files, so four words remain of the five and the json field stays false.
    ASSERT_TRUE(Parse(Command(), {"first", "--", "-x.png", "--json", "--"}, options, error)) << error;
    EXPECT_EQ(options.positional, (std::vector<std::string>{"first", "-x.png", "--json", "--"}));
    EXPECT_FALSE(options.json);
    Options before;
    // The counterpart: without "--" before it, the same word is taken for an option and refused by
    // name.
    EXPECT_FALSE(Parse(Command(), {"-x.png"}, before, error));
    EXPECT_NE(error.find("unknown option -x.png"), std::string::npos) << error;
}

// These also become test names, so a command's name must hold only letters, digits and
// underscores.
std::vector<std::string> CommandNames() {
    std::vector<std::string> names;
    for (const CommandRow& command : CommandTable()) names.push_back(command.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Table, EveryCommand, ::testing::ValuesIn(CommandNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The tool itself: a refused option is exit 2 and named; help is the same
// by either road; --json is every command's.
TEST(CommandLine, RefusesWhatTheCommandDoesNotTake) {
    // Runs the built tool where the tests above call the parser directly. Even with --json among
    // the words, a refusal leaves standard output empty, so a script reading it gets no partial
    // answer.
    std::string out, err;
    EXPECT_EQ(vyr_test::RunCommand(std::string(VYR_CLI_PATH) + " lut x.cube --threads 5 --json --quality 3 --gamut-warning w.png",
                                   &out, &err),
              2);
    EXPECT_NE(err.find("--threads"), std::string::npos) << err;
    EXPECT_TRUE(out.empty()) << out;
    for (const CommandRow& command : CommandTable()) {
        std::string help, asked;
        EXPECT_EQ(vyr_test::RunCommand(std::string(VYR_CLI_PATH) + " " + command.name + " --help", &help), 0);
        EXPECT_EQ(vyr_test::RunCommand(std::string(VYR_CLI_PATH) + " help " + command.name, &asked), 0);
        EXPECT_EQ(help, asked);
        // Exact equality ties the tool's output to the table: a line printed before or after the
        // help would fail.
        EXPECT_EQ(help, vyr_cli::CommandHelp(command));
        EXPECT_TRUE(LongNames(command).count("--json")) << command.name;
    }
}

}  // namespace
