// The conversion of one file as a stream of bands: one thread reads bands
// in order, the converting threads convert them (and let the writer encode
// them), and the calling thread writes them in order, while a few bands
// at most are in memory. Reading, converting and writing overlap even with
// one converting thread.
#pragma once

#include <functional>
#include <string>

#include "cli/imagefile/ImageBands.h"
#include "cli/pipeline/BandConverter.h"

namespace vyr_cli {

struct PipelineSettings {
    int threads = 1;    // converting threads
    int bandRows = 1;   // rows per band (the last band may have fewer)
    // Names that start the messages of read and of write failures.
    std::string sourceName, outputName;
    // Told after each band is written how many rows it had.
    std::function<void(int rows)> onRowsWritten;
};

// Reads every row of `reader`, converts it and writes it to `writer`, whose
// rows are laid out as `geometry` says. False with a message at the first
// failure of any step; the writer is then left unfinished.
bool RunBandPipeline(vyr_imagefile::BandReader& reader, const BandConverter& converter, vyr_imagefile::BandWriter& writer,
                     const vyr_imagefile::OutputGeometry& geometry, const PipelineSettings& settings, std::string& error);

}  // namespace vyr_cli
