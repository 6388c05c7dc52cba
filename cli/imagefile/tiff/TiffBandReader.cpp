// TIFF rows through libtiff, from one page (directory) of the file:
// contiguous samples line by line (any compression libtiff decodes line by
// line, JPEG-compressed YCbCr as RGB); separate planes a strip of every
// plane at a time, interleaved here; tiles a row of tiles at a time.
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
#include "cli/imagefile/tiff/TiffLibrary.h"

namespace vyr_imagefile {
namespace {

class TiffBandReader : public vyr_imagefile::BandReader {
public:
    bool Open(const InputFile& file, long long maxPixels, int page, vyr_imagefile::ImageFileInfo& info, std::string& error) {
        SilenceLibtiff();
        const int fd = file.NewDescriptor(error);
        if (fd < 0) return false;
        // Without memory mapping: a mapped file counts whole in the resident memory
        // once its pages are read. libtiff closes the descriptor with the file;
        // a file it cannot parse leaves the descriptor to the caller.
        m_file.tif = TIFFFdOpen(fd, file.Path().c_str(), "rm");
        if (!m_file.tif) {
            ::close(fd);
            error = "TIFF: cannot open or parse " + file.Path();
            return false;
        }
        info.kind = vyr_imagefile::ImageFile_TIFF;
        info.pages = int(TIFFNumberOfDirectories(m_file.tif));
        if (page < 0 || page >= info.pages || !TIFFSetDirectory(m_file.tif, tdir_t(page))) {
            error = "TIFF: no page " + std::to_string(page + 1) + " (the file has " + std::to_string(info.pages) +
                    (info.pages == 1 ? " page)" : " pages)");
            return false;
        }
        info.page = page;
        m_layout = ReadTiffLayout(m_file.tif);
        if (!CheckTiffLayout(m_file.tif, m_layout, error) ||
            !CheckDeclaredSize(m_layout.width, m_layout.height, maxPixels, error))
            return false;
        info.bitsPerSample = m_layout.bits;
        info.cmyk = m_layout.cmyk;
        info.hasAlpha = m_layout.cmyk ? m_layout.samples == 5 : m_layout.samples == 4 || m_layout.samples == 2;
        info.premultipliedAlpha = info.hasAlpha && m_layout.associatedAlpha;
        info.wasGray = m_layout.gray;
        info.tiffCompression = m_layout.compression;
        ReadTiffProfile(m_file.tif, m_layout, info);
        if (!ReadTiffExifColorSpace(m_file.tif, page, info, error)) return false;
        PrepareTiffDecoding(m_file.tif, m_layout);
        m_width = int(m_layout.width);
        m_height = int(m_layout.height);
        m_channels = m_layout.samples;
        m_bits = m_layout.bits;
        const tmsize_t scanline = TIFFScanlineSize(m_file.tif);
        const std::size_t expected = m_layout.planar == PLANARCONFIG_CONTIG ? RowBytes() : RowBytes() / m_channels;
        if (scanline <= 0 || std::size_t(scanline) != expected) {
            error = "TIFF: inconsistent scanline size";
            return false;
        }
        m_direct = ReadsDirectly();
        return true;
    }

    bool ReadRows(unsigned char* rows, int count, std::string& error) override {
        if (count > m_height - m_next) {
            error = "TIFF: read past the last row";
            return false;
        }
        if (m_layout.tiled) {
            for (int i = 0; i < count; ++i, ++m_next)
                if (!ReadTiledRow(rows + RowBytes() * std::size_t(i))) {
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
            const bool ok = m_layout.planar == PLANARCONFIG_CONTIG ? TIFFReadScanline(m_file.tif, row, uint32_t(m_next), 0) >= 0
                                                                    : ReadSeparateRow(row);
            if (!ok) {
                error = "TIFF: corrupt or truncated image data";
                return false;
            }
        }
        return true;
    }

private:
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
        if (m_tile.empty()) {
            m_tile.resize(std::size_t(tileBytes));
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

    TiffCloser m_file;
    TiffLayout m_layout;
    std::vector<unsigned char> m_tile, m_tileRows;
    int64_t m_loadedTileRow = -1;
    int m_next = 0;
    bool m_direct = false;
    std::unique_ptr<unsigned char[]> m_strips;
    int64_t m_loadedStrip = -1;
};

}  // namespace

std::unique_ptr<vyr_imagefile::BandReader> OpenTiffReader(const InputFile& file, long long maxPixels, int page,
                                              vyr_imagefile::ImageFileInfo& info, std::string& error) {
    std::unique_ptr<TiffBandReader> reader(new TiffBandReader);
    if (!reader->Open(file, maxPixels, page, info, error)) return nullptr;
    return reader;
}

}  // namespace vyr_imagefile
