/*
 * Prepares, feeds and completes a marked copy of the source picture. Open must succeed before the
 * pipeline uses Side, Finish follows the last band, and putting the file in place is left to
 * whoever holds File.
 */
#include "cli/commands/convert/GamutWarningOutput.h"

#include "cli/imagefile/ImageFileKind.h"
#include "cli/source/SourceProfiles.h"

namespace vyr_cli {

bool GamutWarningOutput::Open(const std::string& path, const std::string& input, const VYRColorManagementProfile& from,
                              const std::string& to, const vyr_imagefile::BandReader& reader, std::string& error) {
    m_path = path;
    // Kept in a member because the record below points into these bytes instead of copying them.
    m_fromBytes = ProfileBytes(from);
    const std::vector<unsigned char>& fromBytes = m_fromBytes;
    VYRICCProfile record{uint32_t(fromBytes.size()), const_cast<unsigned char*>(fromBytes.data())};
    if (fromBytes.empty() || !m_from.CreateFromVYRICCProfile(&record))
        return (error = input + ": source profile \"" + Label(from) + "\" does not open on Little CMS", false);
    if (!OpenNamedProfile(to, m_to, error)) return (error = input + ": " + error, false);
    if (!m_marker.Open(static_cast<cmsHPROFILE>(m_from.GetCMSProfile()), static_cast<cmsHPROFILE>(m_to.GetCMSProfile()),
                       reader.Width(), reader.Channels(), reader.Bits(), error))
        return (error = input + ": " + error, false);
    vyr_imagefile::OutputGeometry geometry;
    geometry.width = reader.Width();
    geometry.height = reader.Height();
    geometry.channels = reader.Channels();
    geometry.bits = reader.Bits();
    if (!m_file.Create(path, error)) return false;
    // The format comes from the final `path`, while the bytes go to the temporary one.
    m_writer = vyr_imagefile::CreateBandWriter(m_file.TemporaryPath(), vyr_imagefile::ImageFileKindOf(path, true), geometry,
                                               fromBytes, vyr_imagefile::WriteOptions(), error);
    if (!m_writer) return (error = path + ": " + m_file.NamingTarget(error), false);
    // Widened before multiplying: 50000 by 50000 pixels is 2.5 billion, too many for a 32-bit int.
    m_pixels = (long long)reader.Width() * reader.Height();
    m_side.writer = m_writer.get();
    m_side.name = path;
    const GamutWarningMarker* marker = &m_marker;
    // Captures a pointer into this object, so the side output may be used only while the object
    // lives.
    m_side.mark = [marker](unsigned char* rows, int count) { marker->Mark(rows, count); };
    return true;
}

// Drops the writer whether or not it finished well and clears the side output's pointer to it, so
// a second call reports `not opened`.
bool GamutWarningOutput::Finish(std::string& error) {
    if (!m_writer) return (error = m_path + ": not opened", false);
    const bool finished = m_writer->Finish(error);
    m_writer.reset();
    m_side.writer = nullptr;
    if (!finished) error = m_path + ": " + m_file.NamingTarget(error);
    return finished;
}

std::string GamutWarningOutput::DestinationLabel() const { return Label(m_to); }

}  // namespace vyr_cli
