// PNG rows: RGB or RGBA, gray or gray + alpha, 8 or 16 bits, the profile as
// iCCP and the metadata in its chunks, at the zlib level asked for. libpng
// writes the chunks before the image data; the image data itself is filtered and deflated band by band
// on the converting threads (EncodeBand) and joined into one zlib stream,
// as pigz does: each band is raw deflate primed with the 32 KB of filtered
// data before it and ended with a sync flush, the last one finished; the
// zlib header goes before the first band and the Adler-32 of the whole,
// combined from the bands' own, after the last. The file is the one a
// single stream would give, at the same compression within a fraction of a
// percent, and decodes to the same pixels.
// An animated PNG (APNG) takes its acTL before the image data, the first
// page as the IDAT default image (after its fcTL when it is the first
// frame), and each later page as a frame: its fcTL, then its data in fdAT
// chunks, numbered in one sequence with the fcTLs (ApngLayout.h). libpng
// writes the chunks, their CRCs made by zlib.
#include <png.h>
#include <zlib.h>

#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "cli/imagefile/ImageFileCodecs.h"
#include "cli/imagefile/png/ApngLayout.h"
#include "cli/imagefile/png/PngErrors.h"
#include "cli/imagefile/png/PngMetadataChunks.h"
#include "cli/imagefile/png/PngRowFilter.h"
#include "cli/imagefile/png/ZlibPieces.h"

namespace vyr_imagefile {
namespace {

// What the next band needs of the one before it: its last row, as the file
// stores it (the row above for the adaptive filter choice), and the end of
// its filtered data (the deflate dictionary).
struct BandTail {
    std::vector<unsigned char> lastRow;
    std::vector<unsigned char> filteredEnd;
    bool filtered = false;  // filteredEnd is there
};

class PngBandWriter : public BandWriter {
public:
    ~PngBandWriter() override {
        if (m_png) png_destroy_write_struct(&m_png, m_info ? &m_info : nullptr);
    }

    bool Create(const std::string& path, const OutputGeometry& geometry, const std::vector<unsigned char>& icc,
                const MetadataToWrite& metadata, const WriteOptions& options, std::string& error) {
        m_path = path;
        m_geometry = geometry;
        m_level = options.pngLevel;
        m_choice = PngFilterChoiceForLevel(m_level);
        if (!m_file.Open(path, "wb", error)) return false;
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &m_errors, OnPngError, OnPngWarning);
        if (m_png) m_info = png_create_info_struct(m_png);
        if (!m_png || !m_info) {
            error = "out of memory";
            return false;
        }
        if (!WriteHeader(icc, metadata, options)) {
            error = m_errors.message;
            return false;
        }
        if (options.writeContentLight) {
            // cLLi goes before the image data, but its values are known only
            // once the last band is converted: the chunk is written here with
            // zeros (CTA-861.3's "unknown") and filled in at Finish, in the
            // file the tool puts in place only once it is complete.
            const long at = std::ftell(m_file.f);
            const unsigned char unknown[8] = {};
            if (at < 0 || !WriteChunk("cLLi", unknown, sizeof unknown)) {
                error = at < 0 ? "cannot write " + path : m_errors.message;
                return false;
            }
            m_contentLightAt = at;
        }
        m_animation = options.animation;
        m_canvas = geometry;
        if (m_animation.frames > 0) {
            unsigned char actl[8];
            WriteAcTL(m_animation.frames, m_animation.loops, actl);
            if (!WriteChunk("acTL", actl, sizeof actl) || (m_animation.defaultImageIsFrame && !WriteFrameControl())) {
                error = m_errors.message;
                return false;
            }
        }
        return true;
    }

    bool NextPage(const OutputGeometry& geometry, const std::vector<unsigned char>& /*icc*/,
                  std::string& error) override {
        if (m_animation.frames == 0) return BandWriter::NextPage(geometry, std::vector<unsigned char>(), error);
        const AnimationFrame& frame = geometry.frame;
        if (m_page + 1 >= Pages())
            return (error = "more pages than the " + std::to_string(Pages()) + " of the animation", false);
        if (geometry.channels != m_canvas.channels || geometry.bits != m_canvas.bits)
            return (error = "the frames of an animated PNG have the samples of its first image", false);
        if (frame.x < 0 || frame.y < 0 || geometry.width <= 0 || geometry.height <= 0 ||
            (long long)frame.x + geometry.width > m_canvas.width || (long long)frame.y + geometry.height > m_canvas.height)
            return (error = "a frame outside the canvas", false);
        ++m_page;
        m_geometry = geometry;
        // The frame's zlib stream starts afresh.
        m_adler = 1;
        m_tails.clear();
        m_adlers.clear();
        if (!WriteFrameControl()) return (error = m_errors.message, false);
        return true;
    }

    bool EncodeBand(Band& band, std::string& error) const override {
        const std::size_t rowBytes = m_geometry.RowBytes();
        const std::size_t bpp = std::size_t(m_geometry.channels) * std::size_t(m_geometry.bits / 8);
        const int endRow = band.firstRow + band.rows;
        if (m_geometry.bits == 16) SwapSamples(band.pixels);  // the file stores 16-bit samples big-endian
        const unsigned char* rows = band.pixels.data();
        Publish(endRow, [&](BandTail& tail) {
            tail.lastRow.assign(rows + rowBytes * std::size_t(band.rows - 1), rows + rowBytes * std::size_t(band.rows));
        });
        // Only the adaptive choice looks at the row above the band's first.
        std::vector<unsigned char> above;
        if (band.firstRow > 0 && m_choice == PngFilterChoice::Adaptive &&
            !Await(band.firstRow, false, [&](const BandTail& tail) { above = tail.lastRow; })) {
            error = "cancelled";
            return false;
        }
        std::vector<unsigned char> filtered((rowBytes + 1) * std::size_t(band.rows));
        std::vector<unsigned char> scratch;
        for (int r = 0; r < band.rows; ++r) {
            const unsigned char* row = rows + rowBytes * std::size_t(r);
            const unsigned char* rowAbove = r > 0 ? row - rowBytes : (above.empty() ? nullptr : above.data());
            FilterPngRow(row, rowAbove, rowBytes, bpp, m_choice, filtered.data() + (rowBytes + 1) * std::size_t(r),
                         scratch);
        }
        // The dictionary of the next band is the window's worth of data
        // before it: this band's own end, or, for a band shorter than the
        // window, the end of this band's dictionary followed by the band.
        const auto publishEnd = [&](const std::vector<unsigned char>& before) {
            Publish(endRow, [&](BandTail& tail) {
                const std::size_t own = std::min(filtered.size(), kDeflateWindow);
                const std::size_t fromBefore = std::min(before.size(), kDeflateWindow - own);
                tail.filteredEnd.assign(before.end() - std::ptrdiff_t(fromBefore), before.end());
                tail.filteredEnd.insert(tail.filteredEnd.end(), filtered.end() - std::ptrdiff_t(own), filtered.end());
                tail.filtered = true;
            });
        };
        const bool longBand = filtered.size() >= kDeflateWindow;
        std::vector<unsigned char> dictionary;
        if (longBand) publishEnd(dictionary);
        if (band.firstRow > 0 &&
            !Await(band.firstRow, true, [&](const BandTail& tail) { dictionary = tail.filteredEnd; })) {
            error = "cancelled";
            return false;
        }
        if (!longBand) publishEnd(dictionary);
        std::uint32_t adler = 0;
        if (!DeflatePiece(filtered.data(), filtered.size(), dictionary.data(), dictionary.size(), m_level,
                          m_choice != PngFilterChoice::None, endRow == m_geometry.height, band.encoded, adler, error))
            return false;
        std::lock_guard<std::mutex> lock(m_lock);
        m_adlers[band.firstRow] = {adler, filtered.size()};
        return true;
    }

    void Cancel() const override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_cancelled = true;
        m_changed.notify_all();
    }

    bool WriteBand(Band& band, std::string& error) override {
        std::vector<unsigned char> data;
        if (band.firstRow == 0) {
            unsigned char header[2];
            ZlibHeader(m_level, header);
            data.assign(header, header + 2);
        }
        data.insert(data.end(), band.encoded.begin(), band.encoded.end());
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const auto piece = m_adlers.find(band.firstRow);
            if (piece == m_adlers.end()) {
                error = "a band was written before it was encoded";
                return false;
            }
            m_adler = CombineAdler(m_adler, piece->second.first, piece->second.second);
            m_adlers.erase(piece);
            // The tail of the band before this one is no longer needed.
            m_tails.erase(band.firstRow);
        }
        if (band.firstRow + band.rows == m_geometry.height) {
            for (int shift = 24; shift >= 0; shift -= 8) data.push_back((unsigned char)(m_adler >> shift));
        }
        if (m_page > 0) {
            // An fdAT: the sequence number, then the data.
            unsigned char sequence[4];
            for (int i = 0; i < 4; ++i) sequence[i] = (unsigned char)(m_sequence >> (24 - 8 * i));
            ++m_sequence;
            data.insert(data.begin(), sequence, sequence + 4);
        }
        if (!WriteChunk(m_page > 0 ? "fdAT" : "IDAT", data.data(), data.size())) {
            error = m_errors.message;
            return false;
        }
        return true;
    }

    bool Finish(std::string& error) override {
        if (m_animation.frames > 0 && m_page + 1 != Pages())
            return (error = "an animated PNG of " + std::to_string(Pages()) + " images, and " +
                            std::to_string(m_page + 1) + " were written",
                    false);
        if (!WriteChunk("IEND", nullptr, 0)) {
            error = m_errors.message;
            return false;
        }
        if (m_contentLightAt >= 0 && !FillContentLight()) return (error = "cannot write " + m_path, false);
        if (!m_file.Close()) {
            error = "cannot write " + m_path;
            return false;
        }
        return true;
    }

    void SetContentLightLevel(const ContentLightLevel& level) override { m_contentLight = level; }

private:
    // The cLLi chunk's data (MaxCLL, MaxFALL: 4-byte big-endian numbers of
    // 0.0001 cd/m^2) and CRC over the zeros written at its place.
    bool FillContentLight() {
        unsigned char chunk[16] = {'c', 'L', 'L', 'i'};
        for (int i = 0; i < 4; ++i) {
            chunk[4 + i] = (unsigned char)(m_contentLight.maxCll >> (24 - 8 * i));
            chunk[8 + i] = (unsigned char)(m_contentLight.maxFall >> (24 - 8 * i));
        }
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), chunk, 12);
        for (int i = 0; i < 4; ++i) chunk[12 + i] = (unsigned char)(crc >> (24 - 8 * i));
        // After the length and the name: the data and the CRC.
        return std::fflush(m_file.f) == 0 && std::fseek(m_file.f, m_contentLightAt + 8, SEEK_SET) == 0 &&
               std::fwrite(chunk + 4, 1, 12, m_file.f) == 12 && std::fseek(m_file.f, 0, SEEK_END) == 0;
    }

    int ColorType() const {
        switch (m_geometry.channels) {
            case 1: return PNG_COLOR_TYPE_GRAY;
            case 2: return PNG_COLOR_TYPE_GRAY_ALPHA;
            case 4: return PNG_COLOR_TYPE_RGB_ALPHA;
            default: return PNG_COLOR_TYPE_RGB;
        }
    }

    bool WriteHeader(const std::vector<unsigned char>& icc, const MetadataToWrite& metadata, const WriteOptions& options) {
        if (setjmp(png_jmpbuf(m_png))) return false;
        png_init_io(m_png, m_file.f);
        png_set_IHDR(m_png, m_info, png_uint_32(m_geometry.width), png_uint_32(m_geometry.height), m_geometry.bits,
                     ColorType(), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(m_png, m_level);
        if (!icc.empty())
            png_set_iCCP(m_png, m_info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, icc.data(), png_uint_32(icc.size()));
        if (options.writeCodePoints) {
            // cICP (PNG's third edition), which libpng 1.6.39 writes as an
            // unknown chunk: before PLTE and IDAT, right after the header.
            static const png_byte kCicp[] = {'c', 'I', 'C', 'P', '\0'};
            png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_ALWAYS, kCicp, 1);
            png_unknown_chunk chunk{};
            std::memcpy(chunk.name, kCicp, sizeof kCicp);
            chunk.data = const_cast<png_bytep>(options.codePoints);
            chunk.size = 4;
            chunk.location = PNG_HAVE_IHDR;
            png_set_unknown_chunks(m_png, m_info, &chunk, 1);
        }
        SetMetadataChunks(m_png, m_info, metadata);
        png_write_info(m_png, m_info);
        return true;
    }

    // The images of the animation: its frames, and the default image when it is not one.
    int Pages() const { return m_animation.frames + (m_animation.defaultImageIsFrame ? 0 : 1); }

    // The fcTL of the page about to be written.
    bool WriteFrameControl() {
        unsigned char fctl[26];
        WriteFcTL(m_sequence++, m_geometry.width, m_geometry.height, m_geometry.frame, fctl);
        return WriteChunk("fcTL", fctl, sizeof fctl);
    }

    bool WriteChunk(const char* name, const unsigned char* data, std::size_t size) {
        if (setjmp(png_jmpbuf(m_png))) return false;
        png_write_chunk(m_png, reinterpret_cast<png_const_bytep>(name), data, size);
        return true;
    }

    static void SwapSamples(std::vector<unsigned char>& bytes) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    }

    // Records what the band ending at `endRow` gives the next one.
    template <class Fill>
    void Publish(int endRow, Fill fill) const {
        std::lock_guard<std::mutex> lock(m_lock);
        fill(m_tails[endRow]);
        m_changed.notify_all();
    }

    // Waits until the band ending at `endRow` has published its last row
    // (or, with `filtered`, its filtered end) and hands it to `take`; false
    // when the conversion was cancelled first. The band before is always
    // claimed by a converting thread before this one, and publishes before
    // it waits for anything, so the wait ends.
    template <class Take>
    bool Await(int endRow, bool filtered, Take take) const {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] {
            if (m_cancelled) return true;
            const auto it = m_tails.find(endRow);
            return it != m_tails.end() && (filtered ? it->second.filtered : !it->second.lastRow.empty());
        });
        if (m_cancelled) return false;
        take(m_tails[endRow]);
        return true;
    }

    std::string m_path;
    OutputGeometry m_geometry;
    int m_level = 6;
    PngFilterChoice m_choice = PngFilterChoice::Sub;
    FileCloser m_file;
    PngErrors m_errors;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;

    // Shared by the converting threads (EncodeBand) and the writing one.
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    mutable std::map<int, BandTail> m_tails;  // by the row after the band
    mutable std::map<int, std::pair<std::uint32_t, std::size_t>> m_adlers;  // by the band's first row
    mutable bool m_cancelled = false;
    std::uint32_t m_adler = 1;  // Adler-32 of the data written so far (that of no data is 1)

    Animation m_animation;     // frames 0 for a still image
    OutputGeometry m_canvas;   // the first page's
    int m_page = 0;            // the page being written, from 0
    std::uint32_t m_sequence = 0;  // the next fcTL's or fdAT's sequence number
    long m_contentLightAt = -1;    // where the cLLi chunk starts, when there is one
    ContentLightLevel m_contentLight;
};

}  // namespace

std::unique_ptr<BandWriter> CreatePngWriter(const std::string& path, const OutputGeometry& geometry,
                                            const std::vector<unsigned char>& icc, const MetadataToWrite& metadata,
                                            const WriteOptions& options, std::string& error) {
    std::unique_ptr<PngBandWriter> writer(new PngBandWriter);
    if (!writer->Create(path, geometry, icc, metadata, options, error)) return nullptr;
    return writer;
}

}  // namespace vyr_imagefile
