// The gamut-warning picture as the second output of a conversion's band
// pipeline: the source's rows as read, marked where the destination cannot
// hold them, written beside its target while the conversion is, so that
// the source is read once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/imagefile/ImageBands.h"
#include "cli/output/SafeOutputFile.h"
#include "cli/pipeline/BandPipeline.h"
#include "cli/plot/GamutWarning.h"
#include "profile/VYRColorManagementProfile.h"

namespace vyr_cli {

class GamutWarningOutput {
public:
    GamutWarningOutput() : m_from(API_LCMS), m_to(API_LCMS) {}
    GamutWarningOutput(const GamutWarningOutput&) = delete;
    GamutWarningOutput& operator=(const GamutWarningOutput&) = delete;

    // Judges the rows of `reader` (RGB or RGBA, of 8 or 16 bits) from the
    // source profile `from` (its bytes, opened on Little CMS whichever engine
    // converts) against the destination named `to`, and creates `path`
    // (PNG, TIFF, JPEG or WebP by its name) under a temporary name beside it,
    // with `from` as its profile: the pixels stay the source's. Opens
    // profiles and makes transforms: one file at a time. Messages start with
    // `input` or `path`.
    bool Open(const std::string& path, const std::string& input, const VYRColorManagementProfile& from,
              const std::string& to, const vyr_imagefile::BandReader& reader, std::string& error);
    // The pipeline's side output; valid while this lives.
    const SideOutput& Side() const { return m_side; }
    // Completes the file once every band is written.
    bool Finish(std::string& error);
    SafeOutputFile& File() { return m_file; }
    const GamutWarningMarker& Marker() const { return m_marker; }
    long long Pixels() const { return m_pixels; }
    // The destination judged against, for the line that reports the count.
    std::string DestinationLabel() const;

private:
    std::string m_path;
    std::vector<unsigned char> m_fromBytes;  // the source profile's bytes, which m_from may read from
    VYRColorManagementProfile m_from, m_to;
    GamutWarningMarker m_marker;
    SafeOutputFile m_file;
    std::unique_ptr<vyr_imagefile::BandWriter> m_writer;
    SideOutput m_side;
    long long m_pixels = 0;
};

}  // namespace vyr_cli
