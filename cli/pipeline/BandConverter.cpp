#include "cli/pipeline/BandConverter.h"

#include <cstring>

#include "cli/imagefile/RowPacking.h"

namespace vyr_cli {
namespace {

// Lays `planes` planes of `rows` rows over `memory`, one plane after the other.
void PlanarView(VYRImage& image, unsigned char* memory, int width, int rows, int planes, int bits) {
    const VYRPixelSize size = bits == 16 ? PixelSize_16U : PixelSize_8U;
    image.SetGeometry(width, rows, VYRPixelType(planes, size, PixelFormat_RGB));
    const std::size_t rowBytes = std::size_t(width) * std::size_t(bits / 8);
    image.SetRowByteSize(int(rowBytes));
    for (int p = 0; p < planes; ++p) image.SetChannelBufferAddress(memory + rowBytes * std::size_t(rows) * p, p);
}

}  // namespace

bool BandConverter::Create(const VYRColorManagementProfile& from, const VYRColorManagementProfile& to,
                           uint32_t intent, int width, int bits, bool alpha, std::string& error) {
    m_width = width;
    m_bits = bits;
    m_alpha = alpha;
    m_takeTurns = from.GetAPI_ID() != API_LCMS;
    m_transform.reset(VYRColorManagementTransform::GetNewInstance(from.GetAPI_ID()));
    if (!m_transform) {
        error = "this engine has no transforms";
        return false;
    }
    const VYRPixelType colour(3, bits == 16 ? PixelSize_16U : PixelSize_8U, PixelFormat_RGB);
    if (!m_transform->Create(&from, &colour, &to, &colour, intent)) {
        error = "the engine cannot build a transform between these profiles for these pixels";
        return false;
    }
    return true;
}

bool BandConverter::Convert(const unsigned char* in, int inChannels, int rows, unsigned char* out,
                            Scratch& scratch) const {
    const int planes = OutputChannels();
    const std::size_t bytes = std::size_t(m_width) * std::size_t(rows) * std::size_t(planes) * (m_bits / 8);
    scratch.source.resize(bytes);
    scratch.destination.resize(bytes);
    VYRImage source, destination, sourceColour, destinationColour;
    PlanarView(source, scratch.source.data(), m_width, rows, planes, m_bits);
    PlanarView(destination, scratch.destination.data(), m_width, rows, planes, m_bits);
    PlanarView(sourceColour, scratch.source.data(), m_width, rows, 3, m_bits);
    PlanarView(destinationColour, scratch.destination.data(), m_width, rows, 3, m_bits);

    const std::size_t inRow = std::size_t(m_width) * std::size_t(inChannels) * (m_bits / 8);
    for (int y = 0; y < rows; ++y) vyr_imagefile::ScatterRow(source, y, in + inRow * y, inChannels);
    bool converted;
    if (m_takeTurns) {
        std::lock_guard<std::mutex> turn(m_turn);
        converted = m_transform->Transform(&sourceColour, &destinationColour, nullptr);
    } else {
        converted = m_transform->Transform(&sourceColour, &destinationColour, nullptr);
    }
    if (!converted) return false;
    if (planes == 4)
        std::memcpy(destination.GetChannelBufferAddress(3), source.GetChannelBufferAddress(3), bytes / 4);
    const std::size_t outRow = std::size_t(m_width) * std::size_t(planes) * (m_bits / 8);
    for (int y = 0; y < rows; ++y) vyr_imagefile::GatherRow(destination, y, out + outRow * y);
    return true;
}

}  // namespace vyr_cli
