// TIFF rows through libtiff: contiguous samples line by line (any
// compression libtiff decodes line by line); separate planes a strip of
// every plane at a time, interleaved here. Uncompressed contiguous rows in
// the host's byte order are read from the file straight into the caller's
// memory, with the strip offsets libtiff read.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "cli/imagefile/ImageFileCodecs.h"
#include "cli/imagefile/tiff/TiffHeader.h"
#include "cli/imagefile/tiff/TiffLibrary.h"

namespace vyr_imagefile {
namespace {

class TiffBandReader : public VYRBandReader {
public:
    bool Open(const std::string& path, long long maxPixels, VYRImageFileInfo& info, std::string& error) {
        SilenceLibtiff();
        // Without memory mapping: a mapped file counts whole in the resident memory
        // once its pages are read.
        m_file.tif = TIFFOpen(path.c_str(), "rm");
        if (!m_file.tif) {
            error = "TIFF: cannot open or parse " + path;
            return false;
        }
        info.kind = ImageFile_TIFF;
        m_layout = ReadTiffLayout(m_file.tif);
        if (!CheckTiffLayout(m_file.tif, m_layout, error) ||
            !CheckDeclaredSize(m_layout.width, m_layout.height, maxPixels, error))
            return false;
        info.bitsPerSample = m_layout.bits;
        info.hasAlpha = m_layout.samples == 4 || m_layout.samples == 2;
        info.premultipliedAlpha = info.hasAlpha && m_layout.associatedAlpha;
        info.wasGray = m_layout.gray;
        info.tiffCompression = m_layout.compression;
        ReadTiffProfile(m_file.tif, m_layout, info);
        if (!ReadTiffExifColorSpace(m_file.tif, info, error)) return false;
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
        if (m_layout.compression != COMPRESSION_NONE || m_layout.planar != PLANARCONFIG_CONTIG ||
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

    TiffCloser m_file;
    TiffLayout m_layout;
    int m_next = 0;
    bool m_direct = false;
    std::unique_ptr<unsigned char[]> m_strips;
    int64_t m_loadedStrip = -1;
};

}  // namespace

std::unique_ptr<VYRBandReader> OpenTiffReader(const std::string& path, long long maxPixels, VYRImageFileInfo& info,
                                              std::string& error) {
    std::unique_ptr<TiffBandReader> reader(new TiffBandReader);
    if (!reader->Open(path, maxPixels, info, error)) return nullptr;
    return reader;
}

}  // namespace vyr_imagefile
