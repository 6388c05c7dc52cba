// TIFF rows through libtiff, from one page (directory) of the file:
// contiguous samples line by line (any compression libtiff decodes line by
// line, JPEG-compressed YCbCr as RGB); separate planes a strip of every
// plane at a time, interleaved here; tiles tile by tile into a band of
// whole rows of tiles, else a row of tiles at a time.
// Uncompressed contiguous rows in the host's byte order are read from the
// file straight into the caller's memory, with the strip offsets libtiff
// read.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "cli/imagefile/ImageFileCodecs.h"
#include "cli/imagefile/tiff/TiffHeader.h"
#include "cli/imagefile/tiff/TiffLabSamples.h"
#include "cli/imagefile/tiff/TiffLibrary.h"
#include "cli/imagefile/tiff/TiffOldJpegRows.h"
#include "cli/imagefile/tiff/TiffStripSizes.h"

namespace vyr_imagefile {
namespace {

// The largest tile decoded, and the largest row of tiles kept decoded while
// its rows are read (a wider one is decoded into each band).
constexpr uint64_t kMaxTileBytes = 64ull << 20;
constexpr uint64_t kMaxTileRowBytes = 256ull << 20;

class TiffBandReader : public vyr_imagefile::BandReader {
public:
    bool Open(const InputFile& file, long long maxPixels, int page, vyr_imagefile::ImageFileInfo& info, std::string& error) {
        SilenceLibtiff();
        const int fd = file.NewDescriptor(error);
        if (fd < 0) return false;
        // Without memory mapping: a mapped file counts whole in the resident memory
        // once its pages are read. libtiff closes the descriptor with the file;
        // a file it cannot parse leaves the descriptor to the caller.
        m_file.tif = OpenTiffWithErrors(fd, file.Path().c_str(), "rm", m_errors);
        if (!m_file.tif) {
            ::close(fd);
            error = "TIFF: cannot open or parse " + file.Path() +
                    (m_errors.first.empty() ? std::string() : " (" + m_errors.first + ")");
            return false;
        }
        // The directory chain is walked once, here, without reading the
        // directories' tags, up to a loop and to one page past the limit.
        // Every page after this one is then one step along the chain.
        const int pages = CountTiffPages(m_file.tif, kMaxTiffPages, &m_overviews);
        if (pages > kMaxTiffPages) {
            error = "TIFF: more than the " + std::to_string(kMaxTiffPages) + " pages a file may hold here";
            return false;
        }
        m_pages = pages;
        // TIFFOpen has read the first directory.
        m_page = 0;
        return ReadPage(page, maxPixels, info, error);
    }

    // A page whose directory libtiff reported a fault in is refused.
    bool ReadPage(int page, long long maxPixels, vyr_imagefile::ImageFileInfo& info, std::string& error) override {
        return ReadPageHeader(page, maxPixels, info, error) && Unfaulted(error);
    }

    // Rows libtiff reported a fault in while it decoded them are refused,
    // even when the call that decoded them returned rows.
    bool ReadRows(unsigned char* rows, int count, std::string& error) override {
        if (ReadFileRows(rows, count, error)) {
            if (m_layout.lab)
                TiffLabToIcc(rows, std::size_t(m_width) * std::size_t(count), m_channels, m_bits,
                             m_layout.photometric == PHOTOMETRIC_ICCLAB);
            return Unfaulted(error);
        }
        if (!m_errors.first.empty()) error += " (" + m_errors.first + ")";
        return false;
    }

private:
    bool Unfaulted(std::string& error) const {
        if (m_errors.first.empty()) return true;
        error = "TIFF: a structural fault, as libtiff reports it: " + m_errors.first;
        return false;
    }

    bool ReadPageHeader(int page, long long maxPixels, vyr_imagefile::ImageFileInfo& info, std::string& error) {
        // The page this reader was opened on is read again whole: its
        // directory is where the handle is.
        info = vyr_imagefile::ImageFileInfo();
        info.kind = vyr_imagefile::ImageFile_TIFF;
        info.pages = m_pages;
        info.overviews = m_overviews;
        // The next directory is read from where the current one links; any
        // other is found from the first (libtiff walks the chain to it).
        const bool moved = page == m_page ? true
                           : page == m_page + 1 ? TIFFReadDirectory(m_file.tif) == 1
                                                : TIFFSetDirectory(m_file.tif, tdir_t(page)) == 1;
        if (page < 0 || page >= m_pages || !moved) {
            m_page = -2;  // where the handle is is not known any more
            error = "TIFF: no page " + std::to_string(page + 1) + " (the file has " + std::to_string(m_pages) +
                    (m_pages == 1 ? " page)" : " pages)");
            return false;
        }
        m_page = page;
        info.page = page;
        info.overview = std::binary_search(m_overviews.begin(), m_overviews.end(), page);
        m_layout = ReadTiffLayout(m_file.tif);
        if (!CheckTiffLayout(m_file.tif, m_layout, error) || !CheckTiffStripSizes(m_file.tif, m_layout, error) ||
            !CheckDeclaredSize(m_layout.width, m_layout.height, maxPixels, error))
            return false;
        // Palette, 1-, 2-, 4- and 12-bit and min-is-white samples are
        // widened into the rows handed out.
        const TiffSamples& out = m_layout.unpacked;
        m_unpacking = out.unpacking != TiffUnpacking::None;
        info.bitsPerSample = out.bits;
        info.cmyk = m_layout.cmyk;
        info.hasAlpha = m_layout.cmyk ? m_layout.samples == 5 : out.channels == 4 || out.channels == 2;
        info.premultipliedAlpha = info.hasAlpha && m_layout.associatedAlpha;
        info.wasGray = !m_layout.cmyk && !m_layout.lab && out.channels <= 2;
        info.lab = m_layout.lab;
        info.tiffCompression = m_layout.compression;
        ReadTiffProfile(m_file.tif, m_layout, info);
        // A fault in the Exif directory is the metadata's, which the pixels
        // do not depend on: it is not the image's.
        const std::string faultBefore = m_errors.first;
        if (!ReadTiffExifColorSpace(m_file.tif, info, error)) return false;
        m_errors.first = faultBefore;
        PrepareTiffDecoding(m_file.tif, m_layout);
        m_width = int(m_layout.width);
        m_height = int(m_layout.height);
        m_channels = out.channels;
        m_bits = out.bits;
        m_next = 0;
        m_tile.clear();
        m_tileRows.clear();
        m_loadedTileRow = -1;
        m_strips.reset();
        m_loadedStrip = -1;
        m_direct = false;
        if (m_layout.oldJpeg)
            return m_oldJpeg.Prepare(m_file.tif, m_layout.width, m_layout.height, m_layout.rowsPerStrip, error);
        const tmsize_t scanline = TIFFScanlineSize(m_file.tif);
        const std::size_t expected = m_unpacking ? TiffFileRowBytes(out, m_layout.width)
                                     : m_layout.planar == PLANARCONFIG_CONTIG ? RowBytes()
                                                                              : RowBytes() / m_channels;
        if (m_unpacking) m_fileRow.resize(expected);
        if (scanline <= 0 || std::size_t(scanline) != expected) {
            error = "TIFF: inconsistent scanline size";
            return false;
        }
        if (m_layout.tiled) {
            // A tile is decoded whole: one that the file declares larger than
            // any image here needs is refused before memory is spent on it.
            const tmsize_t tileBytes = TIFFTileSize(m_file.tif);
            if (tileBytes <= 0 || uint64_t(tileBytes) > kMaxTileBytes) {
                error = "TIFF: tiles of " + std::to_string(m_layout.tileWidth) + "x" +
                        std::to_string(m_layout.tileLength) + " pixels, more than " +
                        std::to_string(kMaxTileBytes >> 20) + " MB a tile";
                return false;
            }
            // A row of tiles may be kept decoded while a band smaller than it
            // is read: one larger than any image here needs is refused too.
            const uint64_t tileRowBytes =
                uint64_t(m_width) * uint64_t(m_channels) * uint64_t(m_bits / 8) * m_layout.tileLength;
            if (tileRowBytes > kMaxTileRowBytes) {
                error = "TIFF: a row of tiles " + std::to_string(m_width) + " pixels wide and " +
                        std::to_string(m_layout.tileLength) + " high, more than " +
                        std::to_string(kMaxTileRowBytes >> 20) + " MB";
                return false;
            }
        }
        m_direct = !m_unpacking && ReadsDirectly();
        return true;
    }

    bool ReadFileRows(unsigned char* rows, int count, std::string& error) {
        if (count > m_height - m_next) {
            error = "TIFF: read past the last row";
            return false;
        }
        if (m_layout.oldJpeg) {
            if (!m_oldJpeg.Read(m_file.tif, uint32_t(m_next), count, rows)) {
                error = "TIFF: corrupt or truncated image data";
                return false;
            }
            m_next += count;
            return true;
        }
        if (m_layout.tiled) {
            if (!(CoversTileRows(count) ? ReadTilesIntoRows(rows, count) : ReadCachedTileRows(rows, count))) {
                error = "TIFF: corrupt or truncated image data";
                return false;
            }
            return true;
        }
        if (m_direct) {
            if (!ReadDirect(rows, count)) {
                error = "TIFF: corrupt or truncated image data";
                return false;
            }
            return true;
        }
        for (int i = 0; i < count; ++i, ++m_next) {
            unsigned char* row = rows + RowBytes() * std::size_t(i);
            bool ok;
            if (m_unpacking) {
                ok = TIFFReadScanline(m_file.tif, m_fileRow.data(), uint32_t(m_next), 0) >= 0;
                if (ok) UnpackTiffRow(m_layout.unpacked, m_fileRow.data(), m_layout.width, row);
            } else {
                ok = m_layout.planar == PLANARCONFIG_CONTIG ? TIFFReadScanline(m_file.tif, row, uint32_t(m_next), 0) >= 0
                                                           : ReadSeparateRow(row);
            }
            if (!ok) {
                error = "TIFF: corrupt or truncated image data";
                return false;
            }
        }
        return true;
    }

    // True when every strip holds its rows as they are: uncompressed,
    // contiguous, in the host's byte and bit order, each strip as long as its rows.
    bool ReadsDirectly() {
        uint16_t fillOrder = FILLORDER_MSB2LSB;
        TIFFGetFieldDefaulted(m_file.tif, TIFFTAG_FILLORDER, &fillOrder);
        if (m_layout.tiled || m_layout.compression != COMPRESSION_NONE || m_layout.planar != PLANARCONFIG_CONTIG ||
            TIFFIsByteSwapped(m_file.tif) || fillOrder != FILLORDER_MSB2LSB || TIFFFileno(m_file.tif) < 0)
            return false;
        const uint32_t strips = TIFFNumberOfStrips(m_file.tif);
        if (strips != (m_layout.height + m_layout.rowsPerStrip - 1) / m_layout.rowsPerStrip) return false;
        for (uint32_t s = 0; s < strips; ++s) {
            const uint64_t rows = std::min<uint64_t>(m_layout.rowsPerStrip, m_layout.height - uint64_t(s) * m_layout.rowsPerStrip);
            if (TIFFGetStrileByteCount(m_file.tif, s) < rows * RowBytes()) return false;
        }
        return true;
    }

    // Reads `count` rows from where they lie in the file.
    bool ReadDirect(unsigned char* rows, int count) {
        const int fd = TIFFFileno(m_file.tif);
        while (count > 0) {
            const uint32_t strip = uint32_t(m_next) / m_layout.rowsPerStrip;
            const uint32_t inStrip = uint32_t(m_next) % m_layout.rowsPerStrip;
            const int take = int(std::min<uint64_t>(uint64_t(count), m_layout.rowsPerStrip - inStrip));
            const std::size_t bytes = RowBytes() * std::size_t(take);
            const off_t at = off_t(TIFFGetStrileOffset(m_file.tif, strip) + uint64_t(inStrip) * RowBytes());
            for (std::size_t done = 0; done < bytes;) {
                const ssize_t got = ::pread(fd, rows + done, bytes - done, at + off_t(done));
                if (got <= 0) return false;
                done += std::size_t(got);
            }
            rows += bytes;
            m_next += take;
            count -= take;
        }
        return true;
    }

    // Decodes strip `strip` of every plane.
    bool LoadStrips(uint32_t strip) {
        const std::size_t planeRow = RowBytes() / m_channels;
        const uint32_t rows = std::min<uint32_t>(m_layout.rowsPerStrip, m_layout.height - strip * m_layout.rowsPerStrip);
        const std::size_t bytes = planeRow * rows;
        const uint32_t stripsPerPlane = (m_layout.height + m_layout.rowsPerStrip - 1) / m_layout.rowsPerStrip;
        if (!m_strips) {
            m_strips.reset(new (std::nothrow) unsigned char[planeRow * m_layout.rowsPerStrip * m_channels]);
            if (!m_strips) return false;
        }
        for (int s = 0; s < m_channels; ++s) {
            unsigned char* plane = m_strips.get() + planeRow * m_layout.rowsPerStrip * std::size_t(s);
            const tmsize_t got = TIFFReadEncodedStrip(m_file.tif, uint32_t(s) * stripsPerPlane + strip, plane, tmsize_t(bytes));
            if (got < 0 || std::size_t(got) < bytes) return false;
        }
        m_loadedStrip = int64_t(strip);
        return true;
    }

    bool ReadSeparateRow(unsigned char* row) {
        const uint32_t strip = uint32_t(m_next) / m_layout.rowsPerStrip;
        if (m_loadedStrip != int64_t(strip) && !LoadStrips(strip)) return false;
        const std::size_t planeRow = RowBytes() / m_channels;
        const std::size_t inStrip = planeRow * (uint32_t(m_next) % m_layout.rowsPerStrip);
        const int bytes = m_bits / 8;
        for (int s = 0; s < m_channels; ++s) {
            const unsigned char* in = m_strips.get() + planeRow * m_layout.rowsPerStrip * std::size_t(s) + inStrip;
            unsigned char* out = row + s * bytes;
            for (int x = 0; x < m_width; ++x, in += bytes, out += m_channels * bytes) std::memcpy(out, in, bytes);
        }
        return true;
    }

    // Whether the next `count` rows are whole rows of tiles (the last one
    // ending with the image): then each tile is decoded once, straight into
    // the band. Any other band takes its rows from a row of tiles kept
    // decoded until its last row is read.
    bool CoversTileRows(int count) const {
        const uint32_t end = uint32_t(m_next + count);
        return uint32_t(m_next) % m_layout.tileLength == 0 &&
               (end % m_layout.tileLength == 0 || end == m_layout.height);
    }

    bool ReadCachedTileRows(unsigned char* rows, int count) {
        for (int i = 0; i < count; ++i, ++m_next)
            if (!ReadTiledRow(rows + RowBytes() * std::size_t(i))) return false;
        return true;
    }

    // Rows m_next to m_next + count - 1, whole rows of tiles, straight from
    // the tiles that hold them, one tile in memory at a time: memory is the
    // band and one tile, whatever the image's width.
    bool ReadTilesIntoRows(unsigned char* rows, int count) {
        const bool separate = m_layout.planar == PLANARCONFIG_SEPARATE;
        const int planes = separate ? m_channels : 1;
        const std::size_t sampleBytes = std::size_t(m_bits / 8);
        const std::size_t pixelBytes = std::size_t(separate ? 1 : m_channels) * sampleBytes;
        const tmsize_t tileBytes = TIFFTileSize(m_file.tif);
        const std::size_t tileLine = std::size_t(m_layout.tileWidth) * pixelBytes;
        if (tileBytes <= 0 || std::size_t(tileBytes) < tileLine * m_layout.tileLength) return false;
        if (m_tile.size() != std::size_t(tileBytes)) m_tile.resize(std::size_t(tileBytes));
        const uint32_t first = uint32_t(m_next), end = uint32_t(m_next + count);
        for (uint32_t y0 = first - first % m_layout.tileLength; y0 < end; y0 += m_layout.tileLength) {
            const uint32_t from = std::max(first, y0), to = std::min(end, y0 + m_layout.tileLength);
            for (int s = 0; s < planes; ++s)
                for (uint32_t x0 = 0; x0 < m_layout.width; x0 += m_layout.tileWidth) {
                    const uint32_t tile = TIFFComputeTile(m_file.tif, x0, y0, 0, uint16_t(s));
                    if (TIFFReadEncodedTile(m_file.tif, tile, m_tile.data(), tileBytes) < 0) return false;
                    const uint32_t across = std::min<uint32_t>(m_layout.tileWidth, m_layout.width - x0);
                    for (uint32_t y = from; y < to; ++y) {
                        const unsigned char* in = m_tile.data() + tileLine * (y - y0);
                        unsigned char* out = rows + RowBytes() * (y - first);
                        if (!separate) {
                            std::memcpy(out + std::size_t(x0) * pixelBytes, in, std::size_t(across) * pixelBytes);
                            continue;
                        }
                        out += (std::size_t(x0) * std::size_t(m_channels) + std::size_t(s)) * sampleBytes;
                        for (uint32_t x = 0; x < across; ++x, in += sampleBytes, out += std::size_t(m_channels) * sampleBytes)
                            std::memcpy(out, in, sampleBytes);
                    }
                }
        }
        m_next += count;
        return true;
    }

    // Decodes the row of tiles `tileRow` of every plane into m_tileRows: per
    // plane, tileLength rows of the image's width.
    bool LoadTileRow(uint32_t tileRow) {
        const bool separate = m_layout.planar == PLANARCONFIG_SEPARATE;
        const int planes = separate ? m_channels : 1;
        const std::size_t pixelBytes = std::size_t(separate ? 1 : m_channels) * std::size_t(m_bits / 8);
        const std::size_t lineBytes = std::size_t(m_width) * pixelBytes;
        const std::size_t planeBytes = lineBytes * m_layout.tileLength;
        const tmsize_t tileBytes = TIFFTileSize(m_file.tif);
        const std::size_t tileLine = std::size_t(m_layout.tileWidth) * pixelBytes;
        if (tileBytes <= 0 || std::size_t(tileBytes) < tileLine * m_layout.tileLength) return false;
        if (m_tile.size() != std::size_t(tileBytes)) m_tile.resize(std::size_t(tileBytes));
        if (m_tileRows.empty()) {
            // Only once a tile has decoded: a file of a few bytes that
            // declares wide tiles costs nothing before its data fails.
            if (TIFFReadEncodedTile(m_file.tif, TIFFComputeTile(m_file.tif, 0, tileRow * m_layout.tileLength, 0, 0),
                                    m_tile.data(), tileBytes) < 0)
                return false;
            m_tileRows.resize(planeBytes * std::size_t(planes));
        }
        const uint32_t y0 = tileRow * m_layout.tileLength;
        const uint32_t lines = std::min<uint32_t>(m_layout.tileLength, m_layout.height - y0);
        for (int s = 0; s < planes; ++s)
            for (uint32_t x0 = 0; x0 < m_layout.width; x0 += m_layout.tileWidth) {
                const uint32_t tile = TIFFComputeTile(m_file.tif, x0, y0, 0, uint16_t(s));
                if (TIFFReadEncodedTile(m_file.tif, tile, m_tile.data(), tileBytes) < 0) return false;
                const std::size_t across = std::min<uint32_t>(m_layout.tileWidth, m_layout.width - x0) * pixelBytes;
                for (uint32_t r = 0; r < lines; ++r)
                    std::memcpy(m_tileRows.data() + planeBytes * std::size_t(s) + lineBytes * r + x0 * pixelBytes,
                                m_tile.data() + tileLine * r, across);
            }
        m_loadedTileRow = int64_t(tileRow);
        return true;
    }

    bool ReadTiledRow(unsigned char* row) {
        const uint32_t tileRow = uint32_t(m_next) / m_layout.tileLength;
        if (m_loadedTileRow != int64_t(tileRow) && !LoadTileRow(tileRow)) return false;
        const std::size_t inTile = uint32_t(m_next) % m_layout.tileLength;
        if (m_layout.planar == PLANARCONFIG_CONTIG) {
            std::memcpy(row, m_tileRows.data() + RowBytes() * inTile, RowBytes());
            return true;
        }
        const int bytes = m_bits / 8;
        const std::size_t planeLine = std::size_t(m_width) * std::size_t(bytes);
        const std::size_t planeBytes = planeLine * m_layout.tileLength;
        for (int s = 0; s < m_channels; ++s) {
            const unsigned char* in = m_tileRows.data() + planeBytes * std::size_t(s) + planeLine * inTile;
            unsigned char* out = row + s * bytes;
            for (int x = 0; x < m_width; ++x, in += bytes, out += m_channels * bytes) std::memcpy(out, in, bytes);
        }
        return true;
    }

    TiffErrors m_errors;  // declared before the handle, which reports into it until it is closed
    TiffCloser m_file;
    int m_pages = 1;
    std::vector<int> m_overviews;  // the reduced-resolution pages, in order
    int m_page = -2;  // the directory the handle is at; -2 when not known
    TiffLayout m_layout;
    std::vector<unsigned char> m_tile, m_tileRows;
    int64_t m_loadedTileRow = -1;
    int m_next = 0;
    bool m_direct = false;
    bool m_unpacking = false;            // the file's samples are widened (m_layout.unpacked)
    std::vector<unsigned char> m_fileRow;  // one row as the file holds it, while it is widened
    std::unique_ptr<unsigned char[]> m_strips;
    int64_t m_loadedStrip = -1;
    TiffOldJpegRows m_oldJpeg;  // the rows of an old-style JPEG page
};

}  // namespace

std::unique_ptr<vyr_imagefile::BandReader> OpenTiffReader(const InputFile& file, long long maxPixels, int page,
                                              vyr_imagefile::ImageFileInfo& info, std::string& error) {
    std::unique_ptr<TiffBandReader> reader(new TiffBandReader);
    if (!reader->Open(file, maxPixels, page, info, error)) return nullptr;
    return reader;
}

}  // namespace vyr_imagefile
