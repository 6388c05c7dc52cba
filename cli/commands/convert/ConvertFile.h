// The conversion of one image file into another, streamed band by band and
// written safely: the target is replaced only by a complete file.
#pragma once

#include <string>

#include "cli/commands/Commands.h"
#include "cli/commands/convert/Progress.h"

namespace vyr_cli {

// Converts `input` into `output` as `options` say, on `threads` threads.
// On success `summary` describes what was done; on failure `error` says
// why, and `output` is as it was.
bool ConvertFile(const std::string& input, const std::string& output, const Options& options, unsigned threads,
                 Progress& progress, std::string& summary, std::string& error);

}  // namespace vyr_cli
