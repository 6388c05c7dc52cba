// Options more than one command takes, declared once: the source profile's
// (--from, --assign, --ignore-embedded), the engine's and the intent's, and
// --json. A command's table lists them beside its own, in its own words
// where it means them otherwise (OptionRow::WithHelp).
#pragma once

#include <string>

#include "cli/commands/OptionTable.h"

namespace vyr_cli {

OptionRow FromOption();
OptionRow AssignOption();
OptionRow IgnoreEmbeddedOption();
OptionRow ToOption();
OptionRow EngineOption();
OptionRow IntentOption();
OptionRow JsonOption();
OptionRow MaxPixelsOption();

// A whole number from `low` to `high`.
bool ReadWholeNumber(const std::string& text, long long low, long long high, long long& number);

// How the help names profiles and intents, for the commands that take them.
extern const char kProfileNotes[];

}  // namespace vyr_cli
