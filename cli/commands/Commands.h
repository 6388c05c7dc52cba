// The commands of vyrcolor-cli: each one's table (its options, their help,
// its run) in its own room, cli/commands/<command>/, and the runs they share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/commands/OptionTable.h"
#include "cli/commands/Options.h"
#include "cli/report/Report.h"

namespace vyr_cli {

// Every command, in the order the tool's help lists them.
const std::vector<CommandRow>& CommandTable();
// The command named `name`; null when there is none.
const CommandRow* FindCommand(const std::string& name);

CommandRow SampleCommandRow();
CommandRow InfoCommandRow();
CommandRow ConvertCommandRow();
CommandRow ExtractCommandRow();
CommandRow ProofCommandRow();
CommandRow LutCommandRow();
CommandRow PlotCommandRow();
CommandRow CompareCommandRow();

// Prints "vyrcolor-cli: WHAT" on standard error; returns the exit status 1.
int Fail(const std::string& what);

int RunInfo(const Options& options);
// What info says of each file in options.positional: with options.json one
// JSON object per file into `documents` (RunInfo prints them as one array),
// else its text on standard output. A file it cannot describe is told to
// `report` ("PATH: why") instead. The exit status info gives.
int DescribeFiles(const Options& options, std::vector<Json>& documents,
                  const std::function<void(const std::string&)>& report);
int RunConvert(const Options& options);
int RunLut(const Options& options);
// vyrcolor-cli extract IMAGE OUT.icc: the embedded profile saved as a file.
int RunExtract(const Options& options);
// vyrcolor-cli proof IN OUT --printer P: convert's road with a soft proof.
int RunProof(const Options& options);
int RunSample(const Options& options);
// vyrcolor-cli plot gamut OUT.svg|OUT.png PROFILE... [--image FILE] [--view xy|ab]
int RunPlot(const Options& options);
// vyrcolor-cli compare A B [--map OUT.png|OUT.svg] [--metric de2000|de76] [--fail-above X]
int RunCompare(const Options& options);

}  // namespace vyr_cli
