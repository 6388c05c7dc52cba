// The options of a conversion, which convert and proof both take.
#pragma once

#include <vector>

#include "cli/commands/OptionTable.h"

namespace vyr_cli {

// The source profile, the engine and intent, the pages, threads and limits,
// and how each format is encoded.
std::vector<OptionRow> ConversionOptions();

}  // namespace vyr_cli
