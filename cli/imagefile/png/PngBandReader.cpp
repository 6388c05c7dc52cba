// PNG rows through libpng: RGB, gray, palette (expanded to RGB), with or
// without alpha (tRNS becomes alpha), 8 or 16 bits; the iCCP profile and
// the sRGB, gAMA and cHRM chunks. Interlaced images are decoded whole at the first read,
// since no row is final before the last pass. The common non-interlaced
// layouts are inflated and unfiltered here instead (PngBandReader.h).
#include "cli/imagefile/png/PngBandReader.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/imagefile/png/ApngBandReader.h"
#include "cli/imagefile/png/PngRowUnfilter.h"

namespace vyr_imagefile {
namespace {

// libpng's read function over a PngByteSource.
void ReadFromSource(png_structp png, png_bytep bytes, std::size_t count) {
    PngByteSource* source = static_cast<PngByteSource*>(png_get_io_ptr(png));
    if (!source->Read(bytes, count)) png_error(png, source->Problem());
}

}  // namespace

PngBandReader::~PngBandReader() {
    if (m_png) png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr);
}

bool PngBandReader::Open(const InputFile& file, long long maxPixels, ImageFileInfo& info, std::string& error) {
    error.clear();
    if (!m_file.Open(file, error)) return false;
    return Start(maxPixels, info, error);
}

bool PngBandReader::Open(PngByteSource& source, long long maxPixels, ImageFileInfo& info, std::string& error) {
    error.clear();
    m_source = &source;
    return Start(maxPixels, info, error);
}

bool PngBandReader::Start(long long maxPixels, ImageFileInfo& info, std::string& error) {
    info.kind = ImageFile_PNG;
    m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &m_errors, OnPngError, OnPngWarning);
    if (m_png) m_info = png_create_info_struct(m_png);
    if (!m_png || !m_info) {
        error = "out of memory";
        return false;
    }
    if (!ReadHeader(info) || !CheckDeclaredSize(m_width, m_height, maxPixels, error)) {
        if (error.empty()) error = m_errors.message;
        return false;
    }
    return true;
}

bool PngBandReader::ReadRows(unsigned char* rows, int count, std::string& error) {
    if (m_interlaced && !m_whole) {
        m_whole.reset(new (std::nothrow) unsigned char[RowBytes() * std::size_t(m_height)]);
        if (!m_whole) {
            error = "out of memory";
            return false;
        }
        if (!ReadWhole()) {
            error = m_errors.message;
            return false;
        }
    }
    if (count > m_height - m_next) {
        error = "PNG: read past the last row";
        return false;
    }
    if (m_interlaced) {
        std::memcpy(rows, m_whole.get() + RowBytes() * std::size_t(m_next), RowBytes() * std::size_t(count));
        m_next += count;
        return true;
    }
    if (m_data) {
        m_filtered.resize((RowBytes() + 1) * std::size_t(count));
        if (!InflateRows(m_filtered.data(), count, error)) return false;
        if (!UnfilterPngRows(m_filtered.data(), count, RowBytes(), RowBytes() / std::size_t(m_width),
                             m_above.empty() ? nullptr : m_above.data())) {
            error = "PNG: bad adaptive filter value";
            return false;
        }
        if (count > 0) {
            const unsigned char* last = m_filtered.data() + RowBytes() * std::size_t(count - 1);
            m_above.assign(last, last + RowBytes());
        }
        SwapSamples(m_filtered.data(), count);
        std::memcpy(rows, m_filtered.data(), RowBytes() * std::size_t(count));
        return true;
    }
    if (!ReadSequential(rows, count)) {
        error = m_errors.message;
        return false;
    }
    return true;
}

bool PngBandReader::ReadBand(Band& band, std::string& error) {
    if (!m_data) return BandReader::ReadBand(band, error);
    if (band.rows > m_height - m_next) {
        error = "PNG: read past the last row";
        return false;
    }
    band.input.resize((RowBytes() + 1) * std::size_t(band.rows));
    return InflateRows(band.input.data(), band.rows, error);
}

bool PngBandReader::DecodeBand(Band& band, std::string& error) const {
    if (!m_data) return true;
    std::vector<unsigned char> above;
    bool ok = true;
    if (band.firstRow > 0) {
        // The band before was claimed by a converting thread before this
        // one, and hands its last row over before anything else it does.
        std::unique_lock<std::mutex> lock(m_lock);
        m_unfiltered.wait(lock, [&] { return m_lastRows.count(band.firstRow) > 0; });
        above.swap(m_lastRows[band.firstRow]);
        m_lastRows.erase(band.firstRow);
        ok = !above.empty();
    }
    ok = ok && UnfilterPngRows(band.input.data(), band.rows, RowBytes(), RowBytes() / std::size_t(m_width),
                               above.empty() ? nullptr : above.data());
    std::vector<unsigned char> last;
    if (ok && band.rows > 0) {
        const unsigned char* row = band.input.data() + RowBytes() * std::size_t(band.rows - 1);
        last.assign(row, row + RowBytes());
    }
    if (band.firstRow + band.rows < m_height) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_lastRows[band.firstRow + band.rows].swap(last);
        m_unfiltered.notify_all();
    }
    if (!ok) {
        error = above.empty() && band.firstRow > 0 ? "PNG: the rows above could not be decoded"
                                                    : "PNG: bad adaptive filter value";
        return false;
    }
    band.input.resize(RowBytes() * std::size_t(band.rows));
    SwapSamples(band.input.data(), band.rows);
    return true;
}

// Inflates the next `count` rows as the file stores them (a filter byte
// each), and reads the file to its end after the last.
bool PngBandReader::InflateRows(unsigned char* filtered, int count, std::string& error) {
    if (!m_data->Inflate(filtered, (RowBytes() + 1) * std::size_t(count), error)) return false;
    m_next += count;
    return m_next < m_height || m_data->Finish(error);
}

// 16-bit samples from the file's big-endian order into the host's (a
// little-endian host's, as png_set_swap gives them).
void PngBandReader::SwapSamples(unsigned char* rows, int count) const {
    if (m_bits != 16) return;
    const std::size_t size = RowBytes() * std::size_t(count);
    for (std::size_t i = 0; i + 1 < size; i += 2) std::swap(rows[i], rows[i + 1]);
}

// Reads the chunks before the pixels and sets up the expansions.
bool PngBandReader::ReadHeader(ImageFileInfo& info) {
    if (setjmp(png_jmpbuf(m_png))) return false;
    if (m_source) png_set_read_fn(m_png, m_source, ReadFromSource);
    else png_init_io(m_png, m_file.f);
    png_set_user_limits(m_png, png_uint_32(kMaxSide), png_uint_32(kMaxSide));
    // An ancillary chunk (an iCCP profile once inflated) is held to the
    // profile size limit; libpng leaves out one that is not, with a warning.
    png_set_chunk_malloc_max(m_png, png_alloc_size_t(kMaxProfileBytes));
    // libpng 1.6.39 does not know cICP (PNG's third edition): it is kept
    // as an unknown chunk and read here.
    // Nor the animation control chunk of an animated PNG (APNG), which
    // comes before the first image data too.
    static const png_byte kKept[] = {'c', 'I', 'C', 'P', '\0', 'a', 'c', 'T', 'L', '\0'};
    png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_ALWAYS, kKept, 2);
    png_read_info(m_png, m_info);
    png_unknown_chunkp unknown = nullptr;
    const int unknownCount = png_get_unknown_chunks(m_png, m_info, &unknown);
    for (int i = 0; i < unknownCount; ++i) {
        if (std::memcmp(unknown[i].name, "cICP", 4) == 0 && unknown[i].size == 4) {
            info.hasCodePoints = true;
            std::memcpy(info.codePoints, unknown[i].data, 4);
        }
        // libpng reads an APNG's default image only: the frames are read
        // from their chunks (ApngBandReader.h), which check acTL itself.
        if (std::memcmp(unknown[i].name, "acTL", 4) == 0) info.animation.frames = 1;
    }
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(m_png, m_info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    png_charp name = nullptr;
    png_bytep profile = nullptr;
    png_uint_32 profileSize = 0;
    int compression = 0;
    if (png_get_iCCP(m_png, m_info, &name, &compression, &profile, &profileSize) && profile && profileSize)
        info.iccProfile.assign(profile, profile + profileSize);
    // A profile libpng leaves out over its own checks (a colour space
    // the PNG's colour type does not allow, a bad CRC) is still the file's
    // declaration, read through Exiv2 and judged by the profile chain;
    // one over the size limit is not read at all.
    if (info.iccProfile.empty() && std::strstr(m_errors.profileWarning, "limit"))
        info.iccProblem = m_errors.profileWarning;
    ReadColourChunks(info);
    png_uint_32 perMetreX = 0, perMetreY = 0;
    int unit = 0;
    if (png_get_pHYs(m_png, m_info, &perMetreX, &perMetreY, &unit) && unit == PNG_RESOLUTION_METER &&
        perMetreX > 0 && perMetreY > 0) {
        info.resolution.unit = 2;
        info.resolution.x = std::round(perMetreX * 0.0254 * 100) / 100;
        info.resolution.y = std::round(perMetreY * 0.0254 * 100) / 100;
    }

    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(m_png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(m_png);
    if (png_get_valid(m_png, m_info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(m_png);
    if (depth == 16) png_set_swap(m_png);  // host order (little-endian hosts)
    m_interlaced = interlace != PNG_INTERLACE_NONE;
    if (m_interlaced) png_set_interlace_handling(m_png);
    png_read_update_info(m_png, m_info);

    m_width = int(width);
    m_height = int(height);
    m_channels = png_get_channels(m_png, m_info);
    m_bits = png_get_bit_depth(m_png, m_info);
    info.bitsPerSample = m_bits;
    info.hasAlpha = m_channels == 2 || m_channels == 4;
    info.wasGray = m_channels <= 2;
    if (png_get_rowbytes(m_png, m_info) != RowBytes()) return false;
    // The layouts whose rows are the file's own, but for the byte order of
    // 16-bit samples, are read past libpng from here on.
    const bool plainLayout = colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA ||
                             colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
    if (!m_source && !m_interlaced && plainLayout && (depth == 8 || depth == 16) &&
        !png_get_valid(m_png, m_info, PNG_INFO_tRNS)) {
        std::unique_ptr<PngImageData> data(new PngImageData);
        if (data->Start(m_file.f)) m_data = std::move(data);
    }
    return true;
}

// sRGB, gAMA and cHRM as libpng validated them (it drops values out of
// range, with a warning).
void PngBandReader::ReadColourChunks(ImageFileInfo& info) {
    int srgbIntent = 0;
    if (png_get_sRGB(m_png, m_info, &srgbIntent)) {
        info.pngSrgb = true;
        info.pngSrgbIntent = srgbIntent;
        return;
    }
    png_fixed_point gamma = 0;
    if (png_get_gAMA_fixed(m_png, m_info, &gamma) && gamma > 0) info.pngGamma = gamma / 100000.0;
    png_fixed_point c[8] = {};
    if (png_get_cHRM_fixed(m_png, m_info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7])) {
        info.pngHasChromaticities = true;
        for (int i = 0; i < 8; ++i) info.pngChromaticities[i] = c[i] / 100000.0;
    }
}

bool PngBandReader::ReadSequential(unsigned char* rows, int count) {
    if (setjmp(png_jmpbuf(m_png))) return false;
    for (int i = 0; i < count; ++i) png_read_row(m_png, rows + RowBytes() * std::size_t(i), nullptr);
    m_next += count;
    if (m_next == m_height) png_read_end(m_png, nullptr);
    return true;
}

bool PngBandReader::ReadWhole() {
    if (setjmp(png_jmpbuf(m_png))) return false;
    const int passes = png_set_interlace_handling(m_png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < m_height; ++y) png_read_row(m_png, m_whole.get() + RowBytes() * std::size_t(y), nullptr);
    png_read_end(m_png, nullptr);
    return true;
}

std::unique_ptr<BandReader> OpenPngReader(const InputFile& file, long long maxPixels, int page, ImageFileInfo& info,
                                          std::string& error) {
    std::unique_ptr<PngBandReader> reader(new PngBandReader);
    if (!reader->Open(file, maxPixels, info, error)) return nullptr;
    if (info.animation.frames > 0) {
        reader.reset();
        info = ImageFileInfo();
        return OpenApngReader(file, maxPixels, page, info, error);
    }
    if (page != 0) {
        error = "page " + std::to_string(page + 1) + " asked of a file of one page";
        return nullptr;
    }
    return reader;
}

}  // namespace vyr_imagefile
