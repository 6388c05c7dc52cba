#include "cli/pipeline/BandConverter.h"

#include <algorithm>
#include <cstring>

#include "cli/imagefile/RowPacking.h"
#include "cli/pipeline/QuadRows.h"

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

// Pixels converted at a time on the B,G,R,X route.
constexpr std::size_t kQuadChunkPixels = 8192;

// `rows` rows of B,G,R,X pixels over `memory`.
void QuadView(VYRImage& image, unsigned char* memory, int width, int rows, int bits) {
    image.SetGeometry(width, rows, VYRPixelType(1, bits == 16 ? PixelSize_16U : PixelSize_8U, PixelFormat_XRGB));
    image.SetRowByteSize(int(std::size_t(width) * 4 * std::size_t(bits / 8)));
    image.SetChannelBufferAddress(memory, 0);
}

}  // namespace

bool BandConverter::Create(const VYRColorManagementProfile& from, const VYRColorManagementProfile& to,
                           uint32_t intent, int width, int bits, bool alpha, std::string& error) {
    m_width = width;
    m_bits = bits;
    m_alpha = alpha;
    m_takeTurns = from.GetAPI_ID() != API_LCMS;
    m_quad = from.GetAPI_ID() == API_LCMS;
    m_transform.reset(VYRColorManagementTransform::GetNewInstance(from.GetAPI_ID()));
    if (!m_transform) {
        error = "this engine has no transforms";
        return false;
    }
    const VYRPixelSize size = bits == 16 ? PixelSize_16U : PixelSize_8U;
    const VYRPixelType colour = m_quad ? VYRPixelType(1, size, PixelFormat_XRGB) : VYRPixelType(3, size, PixelFormat_RGB);
    if (!m_transform->Create(&from, &colour, &to, &colour, intent)) {
        error = "the engine cannot build a transform between these profiles for these pixels";
        return false;
    }
    return true;
}

bool BandConverter::Convert(const unsigned char* in, int inChannels, int rows, unsigned char* out,
                            Scratch& scratch) const {
    return m_quad ? ConvertQuad(in, inChannels, rows, out, scratch) : ConvertPlanar(in, inChannels, rows, out, scratch);
}

bool BandConverter::Run(const VYRImage& source, VYRImage& destination) const {
    if (!m_takeTurns) return m_transform->Transform(&source, &destination, nullptr);
    std::lock_guard<std::mutex> turn(m_turn);
    return m_transform->Transform(&source, &destination, nullptr);
}

bool BandConverter::ConvertQuad(const unsigned char* in, int inChannels, int rows, unsigned char* out,
                                Scratch& scratch) const {
    // A few rows at a time, so that the B,G,R,X rows stay in the core's cache
    // from one step to the next.
    const int step = std::max(1, int(kQuadChunkPixels / std::size_t(m_width)));
    const std::size_t sampleBytes = std::size_t(m_bits / 8);
    const std::size_t inRow = std::size_t(m_width) * std::size_t(inChannels) * sampleBytes;
    const std::size_t outRow = std::size_t(m_width) * std::size_t(OutputChannels()) * sampleBytes;
    scratch.source.resize(std::size_t(m_width) * std::size_t(std::min(step, rows)) * 4 * sampleBytes);
    for (int y = 0; y < rows; y += step) {
        const int count = std::min(step, rows - y);
        const std::size_t pixels = std::size_t(m_width) * std::size_t(count);
        RowsToBgrx(in + inRow * std::size_t(y), inChannels, m_bits, pixels, scratch.source.data());
        // In place: the library's transforms take each whole source row before
        // writing the destination row, and X (the alpha) stays where it is.
        VYRImage rowsInPlace;
        QuadView(rowsInPlace, scratch.source.data(), m_width, count, m_bits);
        if (!Run(rowsInPlace, rowsInPlace)) return false;
        BgrxToRows(scratch.source.data(), OutputChannels(), m_bits, pixels, out + outRow * std::size_t(y));
    }
    return true;
}

bool BandConverter::ConvertPlanar(const unsigned char* in, int inChannels, int rows, unsigned char* out,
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
    if (!Run(sourceColour, destinationColour)) return false;
    if (planes == 4)
        std::memcpy(destination.GetChannelBufferAddress(3), source.GetChannelBufferAddress(3), bytes / 4);
    const std::size_t outRow = std::size_t(m_width) * std::size_t(planes) * (m_bits / 8);
    for (int y = 0; y < rows; ++y) vyr_imagefile::GatherRow(destination, y, out + outRow * y);
    return true;
}

}  // namespace vyr_cli
