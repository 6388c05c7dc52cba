// JPEG scanlines through libjpeg-turbo: 8-bit RGB or gray (one sample
// a pixel), or CMYK (from CMYK or YCCK files), the ICC profile from the APP2
// markers (IccChunks.h), the chroma subsampling. A CMYK file with an Adobe marker holds its
// samples inverted, as Photoshop writes them; they are inverted back (0 = no
// ink), as libjpeg-turbo's tools, Pillow and libvips take such files. libjpeg decodes a progressive file whole (its coefficients)
// before the first row; its memory is limited to what the declared size needs.
//
// A baseline file whose restart intervals fall on MCU rows is decoded in
// bands on the converting threads when the band pipeline reads it
// (JpegRestartBands.h): the reading thread only finds the restart markers
// and gathers each band's intervals. Whatever in the scan is not as its
// header promises (a marker missing, out of turn, or the data ending early)
// sends the rest of the file, from the band at hand, to the one sequential
// decoder, whose verdict is then the file's.
#include <cstdlib>
#include <deque>

#include "cli/imagefile/ImageFileCodecs.h"
#include "cli/imagefile/jpeg/GainMapMarkers.h"
#include "cli/imagefile/jpeg/IccChunks.h"
#include "cli/imagefile/jpeg/JpegErrors.h"
#include "cli/imagefile/jpeg/JpegRestartBands.h"
#include "cli/imagefile/jpeg/JpegRestartScan.h"

namespace vyr_imagefile {
namespace {

class JpegBandReader : public vyr_imagefile::BandReader {
public:
    ~JpegBandReader() override {
        if (m_created) jpeg_destroy_decompress(&m_cinfo);
    }

    bool Open(const InputFile& file, long long maxPixels, vyr_imagefile::ImageFileInfo& info, std::string& error) {
        if (!m_file.Open(file, error)) return false;
        info.kind = vyr_imagefile::ImageFile_JPEG;
        long long width = 0, height = 0;
        if (!ReadHeader(info, width, height)) {
            error = m_errors.message;
            return false;
        }
        info.cmyk = m_cmyk;
        if (!CheckDeclaredSize(width, height, maxPixels, error)) return false;
        // Coefficients of three (CMYK: four) full-size components at 2 bytes each, the
        // most a progressive image buffers, and room for the rest.
        m_cinfo.mem->max_memory_to_use = long((m_cmyk ? 8 : 6) * width * height + (64L << 20));
        if (!Prepare()) {
            error = m_errors.message;
            return false;
        }
        // A progressive file is decoded whole here, as its first row needs.
        if (m_progressive) {
            if (!Start()) {
                error = m_errors.message;
                return false;
            }
            m_mode = Mode::Sequential;
        }
        return true;
    }

    bool HoldsWholeImage() const override { return m_progressive; }

    bool ReadRows(unsigned char* rows, int count, std::string& error) override {
        if (m_mode == Mode::Bands && !Sequential(m_nextRow, error)) return false;
        if (m_mode == Mode::Undecided) {
            if (!Start()) {
                error = m_errors.message;
                return false;
            }
            m_mode = Mode::Sequential;
        }
        if (count > m_height - int(m_cinfo.output_scanline)) {
            error = "JPEG: read past the last row";
            return false;
        }
        if (!ReadScanlines(rows, count)) {
            error = m_errors.message;
            return false;
        }
        m_nextRow += count;
        return true;
    }

    int DecodeRows() const override {
        if (m_mode == Mode::Sequential || !m_banded) return 0;
        // Bands of about 256 KB of rows, in whole units, enough to pay for
        // a decoder's setting up; with context at least 8 units and 2 MB,
        // so that the units decoded above and below a band for it are a
        // small part of the work; at most 16 MB, unless a unit is more.
        const std::size_t unitBytes = RowBytes() * std::size_t(m_layout.unitRows);
        const std::size_t bytes = m_layout.context ? (2u << 20) : (256u << 10);
        std::size_t units = std::max<std::size_t>(m_layout.context ? 8 : 1, (bytes + unitBytes - 1) / unitBytes);
        units = std::min(units, std::max<std::size_t>(1, (16u << 20) / unitBytes));
        return int(std::min<std::size_t>(std::size_t(m_height), units * std::size_t(m_layout.unitRows)));
    }

    bool ReadBand(Band& band, std::string& error) override {
        band.stream.clear();
        if (band.firstRow != m_nextRow || band.rows < 0 || band.rows > m_height - band.firstRow) {
            error = "JPEG: a band read out of turn";
            return false;
        }
        if (m_mode == Mode::Undecided && m_banded) {
            m_mode = Mode::Bands;
            if (!StartBands()) return Sequential(0, error) && ReadBand(band, error);
        }
        if (m_mode != Mode::Bands) return BandReader::ReadBand(band, error);
        const int first = m_layout.FirstUnit(band.firstRow), end = m_layout.EndUnit(band.firstRow, band.rows);
        while (!m_units.empty() && m_firstUnit < first) {
            m_units.pop_front();
            ++m_firstUnit;
        }
        while (m_firstUnit + int(m_units.size()) < end)
            if (!ScanUnit()) {
                // The scan is not as its header says: the sequential decoder
                // takes the file from here on, and tells what is wrong.
                return Sequential(m_nextRow, error) && BandReader::ReadBand(band, error);
            }
        // The band's stream: the header with the band's height, its units'
        // intervals with restart markers numbered from 0, the end.
        const int height = std::min(m_height, end * m_layout.unitRows) - first * m_layout.unitRows;
        band.stream = m_header;
        band.stream[m_heightAt] = (unsigned char)(height >> 8);
        band.stream[m_heightAt + 1] = (unsigned char)(height & 0xFF);
        int marker = 0;
        for (int u = first; u < end; ++u) {
            const Unit& unit = m_units[std::size_t(u - m_firstUnit)];
            std::size_t from = 0;
            for (std::size_t i = 0; i < unit.ends.size(); ++i) {
                if (marker > 0 || i > 0) {
                    band.stream.push_back(0xFF);
                    band.stream.push_back((unsigned char)(0xD0 + ((marker - 1) & 7)));
                }
                band.stream.insert(band.stream.end(), unit.bytes.begin() + long(from), unit.bytes.begin() + long(unit.ends[i]));
                from = unit.ends[i];
                ++marker;
            }
        }
        band.stream.push_back(0xFF);
        band.stream.push_back(0xD9);
        m_nextRow += band.rows;
        return true;
    }

    bool DecodeBand(Band& band, std::string& error) const override {
        if (band.stream.empty()) return true;  // read by the sequential decoder
        const int skip = band.firstRow - m_layout.FirstUnit(band.firstRow) * m_layout.unitRows;
        band.input.resize(RowBytes() * std::size_t(band.rows));
        JpegErrors errors;
        if (DecodeBandStream(band.stream, m_bandColours, skip, band.rows, RowBytes(), band.input.data(), errors))
            return true;
        error = errors.message;
        return false;
    }

private:
    bool ReadHeader(vyr_imagefile::ImageFileInfo& info, long long& width, long long& height) {
        UseJpegErrors(reinterpret_cast<j_common_ptr>(&m_cinfo), m_errors);
        if (setjmp(m_errors.jump)) return false;
        jpeg_create_decompress(&m_cinfo);
        m_created = true;
        jpeg_stdio_src(&m_cinfo, m_file.f);
        jpeg_save_markers(&m_cinfo, JPEG_APP0 + 2, 0xFFFF);
        jpeg_read_header(&m_cinfo, TRUE);
        m_cmyk = m_cinfo.jpeg_color_space == JCS_CMYK || m_cinfo.jpeg_color_space == JCS_YCCK;
        info.wasGray = m_cinfo.jpeg_color_space == JCS_GRAYSCALE;
        if (!AssembleIccProfile(m_cinfo.marker_list, info.iccProfile, info.iccProblem)) info.iccProfile.clear();
        info.gainMap = GainMapMarkerOf(m_cinfo.marker_list);
        if (m_cinfo.num_components == 3) {
            const jpeg_component_info* c = m_cinfo.comp_info;
            const bool chromaFull = c[1].h_samp_factor == 1 && c[1].v_samp_factor == 1 &&
                                    c[2].h_samp_factor == 1 && c[2].v_samp_factor == 1;
            if (chromaFull && c[0].h_samp_factor == 1 && c[0].v_samp_factor == 1) info.jpegSubsampling = 444;
            else if (chromaFull && c[0].h_samp_factor == 2 && c[0].v_samp_factor == 1) info.jpegSubsampling = 422;
            else if (chromaFull && c[0].h_samp_factor == 2 && c[0].v_samp_factor == 2) info.jpegSubsampling = 420;
        }
        if (m_cinfo.saw_JFIF_marker && (m_cinfo.density_unit == 1 || m_cinfo.density_unit == 2) &&
            m_cinfo.X_density > 0 && m_cinfo.Y_density > 0) {
            info.resolution.unit = m_cinfo.density_unit == 1 ? 2 : 3;
            info.resolution.x = m_cinfo.X_density;
            info.resolution.y = m_cinfo.Y_density;
        }
        m_progressive = jpeg_has_multiple_scans(&m_cinfo);
        info.bitsPerSample = 8;
        width = m_cinfo.image_width;
        height = m_cinfo.image_height;
        return true;
    }

    // The output's layout, before decoding starts.
    bool Prepare() {
        if (setjmp(m_errors.jump)) return false;
        const bool gray = m_cinfo.jpeg_color_space == JCS_GRAYSCALE;
        m_cinfo.out_color_space = gray ? JCS_GRAYSCALE : m_cmyk ? JCS_CMYK : JCS_RGB;
        m_inverted = m_cmyk && m_cinfo.saw_Adobe_marker;
        jpeg_calc_output_dimensions(&m_cinfo);
        m_width = int(m_cinfo.output_width);
        m_height = int(m_cinfo.output_height);
        m_channels = gray ? 1 : m_cmyk ? 4 : 3;
        m_bits = 8;
        if (int(m_cinfo.output_components) != m_channels) return false;
        // Where the scan's data starts: what the stream has read less what
        // libjpeg holds of it unread.
        const long read = std::ftell(m_file.f);
        if (read >= 0 && !m_progressive) {
            m_scanStart = read - long(m_cinfo.src->bytes_in_buffer);
            m_banded = m_scanStart > 0 && RestartLayoutOf(m_cinfo, RowBytes(), m_layout);
            m_bandColours = {m_cinfo.jpeg_color_space, m_cinfo.out_color_space, m_cinfo.image_width, m_inverted};
        }
        return true;
    }

    bool Start() {
        if (setjmp(m_errors.jump)) return false;
        jpeg_start_decompress(&m_cinfo);
        return int(m_cinfo.output_components) == m_channels && int(m_cinfo.output_height) == m_height;
    }

    // The bands' header, from the file's first bytes, and the scan's data
    // from its start.
    bool StartBands() {
        if (m_scanStart > (16L << 20)) return false;
        std::vector<unsigned char> bytes(static_cast<std::size_t>(m_scanStart));
        if (std::fseek(m_file.f, 0, SEEK_SET) != 0 ||
            std::fread(bytes.data(), 1, bytes.size(), m_file.f) != bytes.size())
            return false;
        if (!BandStreamHeader(bytes, m_header, m_heightAt)) return false;
        return m_scan.Start(m_file.f, m_scanStart);
    }

    // The next unit's intervals; false when a marker is missing or out of
    // turn, or the data ends before the last interval's end marker.
    bool ScanUnit() {
        const int index = m_firstUnit + int(m_units.size());
        // No unit's entropy-coded data is more than about 7 bytes a sample
        // (every coefficient coded at its longest, every byte stuffed): a
        // scan whose markers are further apart is not read into memory.
        const std::size_t limit = 8 * RowBytes() * std::size_t(m_layout.unitRows) + (64u << 10);
        Unit unit;
        for (int i = 0; i < m_layout.Intervals(index); ++i) {
            const int marker = m_scan.NextInterval(unit.bytes, limit);
            const bool last = m_intervalsScanned + 1 == m_layout.intervals;
            if (last ? marker != 0xD9 : marker != 0xD0 + int(m_intervalsScanned & 7)) return false;
            unit.ends.push_back(unit.bytes.size());
            ++m_intervalsScanned;
        }
        m_units.push_back(std::move(unit));
        return true;
    }

    // Hands the rest of the file, from row `row`, to the sequential decoder:
    // the header read anew from the file's start, the rows above dropped.
    bool Sequential(int row, std::string& error) {
        m_mode = Mode::Sequential;
        m_units.clear();
        if (!Restart(row)) {
            error = m_errors.message;
            return false;
        }
        m_nextRow = row;
        return true;
    }

    bool Restart(int row) {
        if (setjmp(m_errors.jump)) return false;
        jpeg_abort_decompress(&m_cinfo);
        if (std::fseek(m_file.f, 0, SEEK_SET) != 0) {
            std::snprintf(m_errors.message, sizeof m_errors.message, "JPEG: cannot read the file again");
            return false;
        }
        jpeg_stdio_src(&m_cinfo, m_file.f);
        jpeg_read_header(&m_cinfo, TRUE);
        m_cinfo.out_color_space = m_channels == 1 ? JCS_GRAYSCALE : m_cmyk ? JCS_CMYK : JCS_RGB;
        jpeg_start_decompress(&m_cinfo);
        if (int(m_cinfo.output_components) != m_channels || int(m_cinfo.output_height) != m_height ||
            int(m_cinfo.output_width) != m_width) {
            std::snprintf(m_errors.message, sizeof m_errors.message, "JPEG: the file changed while it was read");
            return false;
        }
        m_dropped.resize(RowBytes());
        for (int i = 0; i < row; ++i) {
            JSAMPROW dropped = m_dropped.data();
            if (jpeg_read_scanlines(&m_cinfo, &dropped, 1) != 1) {
                std::snprintf(m_errors.message, sizeof m_errors.message, "JPEG: corrupt or truncated image data");
                return false;
            }
        }
        return true;
    }

    bool ReadScanlines(unsigned char* rows, int count) {
        if (setjmp(m_errors.jump)) return false;
        for (int i = 0; i < count; ++i) {
            JSAMPROW row = rows + RowBytes() * std::size_t(i);
            if (jpeg_read_scanlines(&m_cinfo, &row, 1) != 1) {
                std::snprintf(m_errors.message, sizeof m_errors.message, "JPEG: corrupt or truncated image data");
                return false;
            }
            if (m_inverted)
                for (std::size_t b = 0; b < RowBytes(); ++b) row[b] = JSAMPLE(255 - row[b]);
        }
        if (int(m_cinfo.output_scanline) == m_height) jpeg_finish_decompress(&m_cinfo);
        return true;
    }

    FileCloser m_file;
    JpegErrors m_errors;
    jpeg_decompress_struct m_cinfo{};
    bool m_created = false;
    bool m_cmyk = false;
    bool m_inverted = false;  // CMYK samples stored inverted (an Adobe marker)
    bool m_progressive = false;

    // Who decodes: undecided until the first read, then the one sequential
    // decoder or the bands.
    enum class Mode { Undecided, Sequential, Bands };
    Mode m_mode = Mode::Undecided;
    int m_nextRow = 0;           // the first row not yet read
    bool m_banded = false;       // the scan can be cut into bands
    long m_scanStart = 0;        // the file offset of the scan's data
    RestartLayout m_layout;
    BandColours m_bandColours;  // what the bands' decoders read, apart from m_cinfo, which the reading thread owns
    std::vector<unsigned char> m_header;  // every band's stream starts so
    std::size_t m_heightAt = 0;           // where its frame height is
    RestartScan m_scan;
    // The units read and not yet left behind by the bands: each one's
    // entropy-coded bytes and where each of its intervals ends.
    struct Unit {
        std::vector<unsigned char> bytes;
        std::vector<std::size_t> ends;
    };
    std::deque<Unit> m_units;
    int m_firstUnit = 0;                  // the unit m_units starts with
    long long m_intervalsScanned = 0;
    std::vector<unsigned char> m_dropped;  // a row the sequential decoder skips into
};

}  // namespace

std::unique_ptr<vyr_imagefile::BandReader> OpenJpegReader(const InputFile& file, long long maxPixels, vyr_imagefile::ImageFileInfo& info,
                                              std::string& error) {
    std::unique_ptr<JpegBandReader> reader(new JpegBandReader);
    if (!reader->Open(file, maxPixels, info, error)) return nullptr;
    return reader;
}

}  // namespace vyr_imagefile
