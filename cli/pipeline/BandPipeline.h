// The conversion of one file as a stream of bands: one thread reads bands
// in order, the converting threads convert them (and let the writer encode
// them), and the calling thread writes them in order, while a few bands
// at most are in memory. Reading, converting and writing overlap even with
// one converting thread. A second output may be made of the same rows as
// read (the gamut warning beside a conversion): the source is read once.
#pragma once

#include <functional>
#include <string>

#include "cli/imagefile/ImageBands.h"
#include "cli/pipeline/BandConverter.h"

namespace vyr_cli {

// A second output of the rows as read: each band's decoded rows, copied and
// changed by `mark` on the converting threads, written to `writer` in order,
// laid out as the reader gives them. A writer of another band height than
// the pipeline's (BandRows) gets its bands gathered, encoded and written on
// the writing thread.
struct SideOutput {
    vyr_imagefile::BandWriter* writer = nullptr;
    std::string name;  // starts the messages of its write failures
    // Changes `count` rows in place; called on any converting thread at once.
    std::function<void(unsigned char* rows, int count)> mark;
};

struct PipelineSettings {
    int threads = 1;    // converting threads
    int bandRows = 1;   // rows per band (the last band may have fewer)
    // Names that start the messages of read and of write failures.
    std::string sourceName, outputName;
    // Told after each band is written how many rows it had.
    std::function<void(int rows)> onRowsWritten;
    // The second output, when there is one.
    const SideOutput* side = nullptr;
};

// Reads every row of `reader`, converts it and writes it to `writer`, whose
// rows are laid out as `geometry` says, and to the side output of the
// settings when there is one. False with a message at the first failure of
// any step; the writers are then left unfinished.
bool RunBandPipeline(vyr_imagefile::BandReader& reader, const BandConverter& converter, vyr_imagefile::BandWriter& writer,
                     const vyr_imagefile::OutputGeometry& geometry, const PipelineSettings& settings, std::string& error);

}  // namespace vyr_cli
