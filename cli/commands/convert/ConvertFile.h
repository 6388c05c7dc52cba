// The conversion of one image file into another, streamed band by band and
// written safely: the target is replaced only by a complete file.
#pragma once

#include <string>

#include "cli/commands/Commands.h"
#include "cli/commands/convert/Progress.h"
#include "cli/output/FolderSyncs.h"
#include "cli/pipeline/TransformCache.h"

namespace vyr_cli {

// What a conversion did, field by field (the summary says it in a line).
struct ConvertedFile {
    std::string sourceProfile, profileSource, profileSourceReason, destinationProfile;
    int width = 0, height = 0, pages = 0;
    int bits = 0;         // as the written file holds its samples (a JPEG 8)
    std::string hdr;      // how an HDR source was brought to SDR; empty for SDR
    std::string printer;  // the printer a proof simulates; empty for a conversion
    std::string gamutWarning;  // what the gamut warning found (the summary's first line); empty without one
};

// What the files of one convert command share: the transforms of their
// conversions, built once for each distinct one, and the folders their
// outputs were renamed into, synced once each when every file is written.
struct ConvertBatch {
    TransformCache transforms;
    FolderSyncs folders;
};

// Converts `input` into `output` as `options` say, on `threads` threads,
// taking its transforms from `batch` and noting its output's folder there
// (the caller syncs it: until then the rename may not be durable).
// On success `summary` describes what was done (and `facts`, when given,
// the same field by field); on failure `error` says why, and `output` is as
// it was.
bool ConvertFile(const std::string& input, const std::string& output, const Options& options, unsigned threads,
                 ConvertBatch& batch, Progress& progress, std::string& summary, std::string& error, ConvertedFile* facts = nullptr);

}  // namespace vyr_cli
