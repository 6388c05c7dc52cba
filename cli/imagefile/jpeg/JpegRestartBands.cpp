/*
 * Works out how a JPEG's restart intervals group into units of whole pixel rows, copies the header
 * a band's stream begins with, and decodes such a stream into rows. RestartLayoutOf comes first,
 * since FirstUnit, EndUnit and Intervals compute from the layout it fills in. The height offset
 * from BandStreamHeader lets each copy of the header be given its band's height before
 * DecodeBandStream reads it. Each decode has its own decompressor and error state, so bands share
 * nothing here.
 */
#include "cli/imagefile/jpeg/JpegRestartBands.h"

#include <algorithm>
#include <numeric>

namespace vyr_imagefile {
namespace {

// Units of more bytes of rows than this are decoded by the one sequential
// decoder, in bands of the pipeline's own size.
constexpr std::size_t kMostUnitBytes = 4u << 20;

// libjpeg-turbo's decoder of one band's stream.
struct BandDecoder {
    jpeg_decompress_struct cinfo{};
    // Set once jpeg_create_decompress has returned, so the destructor destroys only a decompressor
    // that exists. The object lives in DecodeBandStream's frame, which a longjmp into Decode
    // leaves intact, so failures release it too.
    bool created = false;
    ~BandDecoder() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

// Holds no object with a destructor: libjpeg's errors longjmp here.
bool Decode(BandDecoder& decoder, JpegErrors& errors, const std::vector<unsigned char>& stream,
            const BandColours& colours, int skip, int count, std::size_t rowBytes, unsigned char* rows,
            unsigned char* dropped) {
    jpeg_decompress_struct& cinfo = decoder.cinfo;
    UseJpegErrors(reinterpret_cast<j_common_ptr>(&cinfo), errors);
    if (setjmp(errors.jump)) return false;
    jpeg_create_decompress(&cinfo);
    decoder.created = true;
    jpeg_mem_src(&cinfo, stream.data(), (unsigned long)stream.size());
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.jpeg_color_space != colours.file || cinfo.image_width != colours.width) {
        std::snprintf(errors.message, sizeof errors.message, "JPEG: a band's stream differs from the file");
        return false;
    }
    cinfo.out_color_space = colours.output;
    jpeg_start_decompress(&cinfo);
    // The output sizes are known only after jpeg_start_decompress. Rows of another size would
    // overrun `rows`; extra height is accepted, because the unit below may be in the stream.
    if (rowBytes != std::size_t(cinfo.output_width) * std::size_t(cinfo.output_components) ||
        int(cinfo.output_height) < skip + count) {
        std::snprintf(errors.message, sizeof errors.message, "JPEG: a band's stream differs from the file");
        return false;
    }
    for (int i = 0; i < skip + count; ++i) {
        // Dropped rows all overwrite the same one-row buffer; they are decoded only to reach the
        // wanted rows with the right context.
        JSAMPROW row = i < skip ? dropped : rows + rowBytes * std::size_t(i - skip);
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            std::snprintf(errors.message, sizeof errors.message, "JPEG: corrupt or truncated image data");
            return false;
        }
        if (colours.inverted && i >= skip)
            for (std::size_t b = 0; b < rowBytes; ++b) row[b] = JSAMPLE(255 - row[b]);
    }
    // The rest of the stream (the unit below, read for its context) is
    // left undecoded.
    jpeg_abort_decompress(&cinfo);
    return true;
}

}  // namespace

// With context and units of 32 rows, a band of rows 64 to 95 lies in unit 2 and is decoded with
// units 1 to 3: FirstUnit gives 1 and EndUnit gives 4. At the image's top and bottom there is no
// neighbour to add.
int RestartLayout::FirstUnit(int firstRow) const {
    const int unit = firstRow / unitRows;
    return context && unit > 0 ? unit - 1 : unit;
}

int RestartLayout::EndUnit(int firstRow, int rows) const {
    const int unit = (firstRow + rows + unitRows - 1) / unitRows;
    return context && unit < units ? unit + 1 : unit;
}

int RestartLayout::Intervals(int unit) const {
    return int(std::min<long long>(intervalsPerUnit, intervals - (long long)unit * intervalsPerUnit));
}

bool RestartLayoutOf(const jpeg_decompress_struct& cinfo, std::size_t rowBytes, RestartLayout& layout) {
    if (cinfo.progressive_mode || cinfo.arith_code || jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&cinfo)) ||
        cinfo.restart_interval == 0 || cinfo.comps_in_scan != cinfo.num_components || cinfo.data_precision != 8 ||
        cinfo.image_height == 0 || cinfo.image_width == 0)
        return false;
    // An MCU of a scan of one component is one block of it; of several, the
    // blocks of every component over the largest sampling factors.
    const bool single = cinfo.num_components == 1;
    const long long mcuWidth = single ? 8 : 8LL * cinfo.max_h_samp_factor;
    const long long mcuHeight = single ? 8 : 8LL * cinfo.max_v_samp_factor;
    const long long mcusPerRow = (cinfo.image_width + mcuWidth - 1) / mcuWidth;
    const long long mcuRows = (cinfo.image_height + mcuHeight - 1) / mcuHeight;
    // The least common multiple is the first MCU count where an interval and an MCU row end
    // together. For 1000x620 pixels at 4:2:0 there are 63 MCUs a row and 39 MCU rows; an interval
    // of 42 gives 126, so a unit is 2 MCU rows (32 pixel rows) and 3 intervals. That makes 20
    // units and 59 intervals, the last unit having 2.
    const long long lcm = std::lcm<long long>(mcusPerRow, cinfo.restart_interval);
    const long long unitMcuRows = lcm / mcusPerRow;
    // A unit as tall as the image leaves nothing to divide. This is the last refusal, so `layout`
    // is untouched whenever the result is false.
    if (unitMcuRows >= mcuRows || (unsigned long long)(unitMcuRows * mcuHeight) * rowBytes > kMostUnitBytes) return false;
    layout.height = int(cinfo.image_height);
    layout.unitRows = int(unitMcuRows * mcuHeight);
    layout.units = int((mcuRows + unitMcuRows - 1) / unitMcuRows);
    layout.intervalsPerUnit = int(lcm / cinfo.restart_interval);
    layout.intervals = (mcusPerRow * mcuRows + cinfo.restart_interval - 1) / cinfo.restart_interval;
    layout.context = false;
    for (int c = 0; c < cinfo.num_components && !single; ++c)
        if (cinfo.comp_info[c].v_samp_factor != cinfo.max_v_samp_factor) layout.context = true;
    return true;
}

bool BandStreamHeader(const std::vector<unsigned char>& bytes, std::vector<unsigned char>& header,
                      std::size_t& heightAt) {
    // After a false return `header` may hold a partial copy.
    header.clear();
    heightAt = 0;
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
    header.assign(bytes.begin(), bytes.begin() + 2);
    std::size_t at = 2;
    for (;;) {
        while (at < bytes.size() && bytes[at] == 0xFF && at + 1 < bytes.size() && bytes[at + 1] == 0xFF) ++at;
        if (at + 4 > bytes.size() || bytes[at] != 0xFF) return false;
        const unsigned char marker = bytes[at + 1];
        const std::size_t length = std::size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        // The length counts its own two bytes, so anything below 2 is malformed, and the segment
        // must end within `bytes`.
        if (length < 2 || at + 2 + length > bytes.size()) return false;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        const bool dropped = (marker >= 0xE1 && marker <= 0xEF && marker != 0xEE) || marker == 0xFE;
        if (frame) {
            if (length < 8) return false;
            // Taken before the segment is appended, so it is an offset in `header`, not in
            // `bytes`: marker, length and precision take 5 bytes before the height.
            heightAt = header.size() + 5;
        }
        if (!dropped) header.insert(header.end(), bytes.begin() + long(at), bytes.begin() + long(at + 2 + length));
        at += 2 + length;
        // The scan header must end exactly where `bytes` does, so no entropy-coded data gets in,
        // and a frame header must have come before it.
        if (marker == 0xDA) return at == bytes.size() && heightAt != 0;
    }
}

bool DecodeBandStream(const std::vector<unsigned char>& stream, const BandColours& colours, int skip, int count,
                      std::size_t rowBytes, unsigned char* rows, JpegErrors& errors) {
    // Empty when no rows are skipped, as Decode then never uses the pointer.
    std::vector<unsigned char> dropped(skip > 0 ? rowBytes : 0);
    BandDecoder decoder;
    return Decode(decoder, errors, stream, colours, skip, count, rowBytes, rows, dropped.data());
}

}  // namespace vyr_imagefile
