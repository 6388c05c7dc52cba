/*
 * Walks a PNG's chunks once, from behind the signature to IEND, and notes where each image's data
 * lies without decoding it. ReadApngLayout drives the walk: ReadChecked verifies the control
 * chunks it reads, and ReadFrameControl holds each fcTL's fields against the canvas. What may come
 * next depends on state carried along the way: whether the IDAT run is ahead, open or over, the
 * next sequence number, and whether the default image is a frame. WriteFcTL and WriteAcTL go the
 * other way, from fields to chunk data.
 */
#include "cli/imagefile/png/ApngLayout.h"

#include <zlib.h>

#include <cstring>

namespace vyr_imagefile {
namespace {

// High byte first. The casts come before the shifts because a byte of 128 or more shifted by 24
// would not fit an int.
std::uint32_t Get32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
int Get16(const unsigned char* p) { return p[0] << 8 | p[1]; }
void Put32(std::uint32_t v, unsigned char* p) {
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}
// Keeps the low 16 bits only: 65537 would be written as 1.
void Put16(int v, unsigned char* p) {
    p[0] = (unsigned char)(v >> 8);
    p[1] = (unsigned char)v;
}

bool ReadAt(FILE* file, long long offset, void* bytes, std::size_t count) {
    return fseeko(file, off_t(offset), SEEK_SET) == 0 && std::fread(bytes, 1, count, file) == count;
}

// Reads the data of a small chunk and checks its CRC.
bool ReadChecked(FILE* file, const PngChunkPlace& chunk, unsigned char* data, std::string& error) {
    unsigned char crc[4];
    // The buffer must hold chunk.length bytes, so callers check the length first. The CRC follows
    // the data directly, and the second read goes on without a seek.
    if (!ReadAt(file, chunk.offset + 8, data, chunk.length) || std::fread(crc, 1, 4, file) != 4)
        return (error = std::string("PNG: the ") + chunk.type + " chunk is cut short", false);
    uLong sum = crc32(0L, reinterpret_cast<const Bytef*>(chunk.type), 4);
    sum = crc32(sum, data, uInt(chunk.length));
    if (sum != Get32(crc)) return (error = std::string("PNG: the ") + chunk.type + " chunk has a bad CRC", false);
    return true;
}

// Names the frame being read, which is not in the list yet, hence the + 1. Messages about a frame
// already listed use the list's size as it is.
std::string FrameName(const ApngLayout& layout) { return "frame " + std::to_string(layout.frames.size() + 1); }

// An fcTL's fields, checked against the canvas.
bool ReadFrameControl(const unsigned char* d, ApngLayout& layout, bool beforeImage, ApngFrameLayout& frame,
                      std::string& error) {
    // The first four bytes are the sequence number, which the caller has compared already.
    const std::uint32_t width = Get32(d + 4), height = Get32(d + 8), x = Get32(d + 12), y = Get32(d + 16);
    const std::string name = "PNG: the fcTL of " + FrameName(layout);
    // The sums are made in 64 bits because in 32 they could wrap: x 4294967280 plus width 32 would
    // come to 16 and seem to fit.
    if (width == 0 || height == 0 || std::uint64_t(x) + width > std::uint64_t(layout.width) ||
        std::uint64_t(y) + height > std::uint64_t(layout.height))
        return (error = name + ": its rectangle " + std::to_string(width) + "x" + std::to_string(height) + " at " +
                        std::to_string(x) + "," + std::to_string(y) + " lies outside the " +
                        std::to_string(layout.width) + "x" + std::to_string(layout.height) + " canvas",
                false);
    // The default image is decoded at the size in IHDR, so an fcTL that stands for it can only
    // describe the full canvas.
    if (beforeImage && (x != 0 || y != 0 || int(width) != layout.width || int(height) != layout.height))
        return (error = name + ": the default image is the first frame, and its rectangle is not the whole canvas",
                false);
    if (d[24] > 2 || d[25] > 1)
        return (error = name + ": dispose operation " + std::to_string(d[24]) + " and blend operation " +
                        std::to_string(d[25]) + " (0 to 2 and 0 to 1 are defined)",
                false);
    frame.width = int(width);
    frame.height = int(height);
    frame.control.x = int(x);
    frame.control.y = int(y);
    // Both parts of the delay are kept as stored, a denominator of 0 included; nothing is worked
    // out from them here.
    frame.control.delayNumerator = Get16(d + 20);
    frame.control.delayDenominator = Get16(d + 22);
    frame.control.dispose = d[24];
    frame.control.blend = d[25];
    return true;
}

}  // namespace

bool ReadApngLayout(FILE* file, long long fileSize, ApngLayout& layout, std::string& error) {
    layout = ApngLayout();
    long long offset = 8;  // past the signature
    std::uint32_t sequence = 0;  // the sequence number the next fcTL or fdAT carries
    // The IDAT run is ahead while inImage and afterImage are both false, open with inImage, and
    // over with afterImage.
    bool defaultIsFrame = false, inImage = false, afterImage = false, ended = false;
    int declaredFrames = -1;
    while (!ended) {
        unsigned char head[8];
        // 12 bytes are the smallest chunk: length, type and CRC with no data.
        if (offset + 12 > fileSize || !ReadAt(file, offset, head, 8))
            return (error = "PNG: the file ends before its IEND chunk", false);
        PngChunkPlace chunk;
        chunk.offset = offset;
        chunk.length = Get32(head);
        std::memcpy(chunk.type, head + 4, 4);
        // PNG limits a chunk's length to 2^31 - 1. The second test keeps data and CRC within the
        // file, so later reads of a noted chunk stay inside the size given.
        if (chunk.length > 0x7fffffffu || offset + 12 + (long long)chunk.length > fileSize)
            return (error = std::string("PNG: the ") + chunk.type + " chunk runs past the end of the file", false);
        offset += 12 + (long long)chunk.length;
        const std::string type = chunk.type;
        const bool isImage = type == "IDAT";
        // The first other chunk after an IDAT closes the run for good. With IDAT, tEXt, IDAT the
        // tEXt sets afterImage, and the second IDAT is refused below.
        if (inImage && !isImage) {
            inImage = false;
            afterImage = true;
        }
        if (type == "IHDR") {
            // A wrong length leaves ReadChecked uncalled and error empty, which brings in the
            // general message; otherwise ReadChecked's own is kept. The caller therefore has to
            // pass error in empty.
            if (chunk.length != 13 || !ReadChecked(file, chunk, layout.ihdr, error))
                return (error.empty() ? error = "PNG: a bad IHDR chunk" : error, false);
            layout.width = int(Get32(layout.ihdr));
            layout.height = int(Get32(layout.ihdr + 4));
        } else if (type == "acTL") {
            unsigned char d[8];
            if (declaredFrames >= 0 || afterImage || inImage)
                return (error = "PNG: an acTL chunk after the first (or after the image data)", false);
            if (chunk.length != 8) return (error = "PNG: an acTL chunk of " + std::to_string(chunk.length) + " bytes (8 expected)", false);
            if (!ReadChecked(file, chunk, d, error)) return false;
            const std::uint32_t frames = Get32(d);
            if (frames == 0 || frames > 0x7fffffffu)
                return (error = "PNG: an acTL chunk that declares " + std::to_string(frames) + " frames", false);
            declaredFrames = int(frames);
            layout.animation.frames = declaredFrames;
            layout.animation.loops = Get32(d + 4);
        } else if (type == "fcTL") {
            unsigned char d[26];
            if (chunk.length != 26) return (error = "PNG: the fcTL of " + FrameName(layout) + " holds " + std::to_string(chunk.length) + " bytes (26 expected)", false);
            if (!ReadChecked(file, chunk, d, error)) return false;
            // fcTL and fdAT share one count from 0, and IDAT takes no part in it: fcTL 0, IDAT,
            // fcTL 1, fdAT 2, fdAT 3, fcTL 4.
            if (Get32(d) != sequence)
                return (error = "PNG: the fcTL of " + FrameName(layout) + " has sequence number " +
                                std::to_string(Get32(d)) + " where " + std::to_string(sequence) +
                                " comes next: the chunks are out of order",
                        false);
            ++sequence;
            if (inImage) return (error = "PNG: an fcTL chunk among the IDAT chunks", false);
            // A new fcTL ends the frame before it, which must have its data by now. This also
            // refuses two fcTL chunks ahead of the IDAT run.
            if (!layout.frames.empty() && layout.frames.back().data.empty())
                return (error = "PNG: frame " + std::to_string(layout.frames.size()) + " has no image data", false);
            // When the acTL comes after this fcTL there is no number to hold it to yet; the
            // comparison after the loop covers that case.
            if (declaredFrames >= 0 && int(layout.frames.size()) >= declaredFrames)
                return (error = "PNG: more fcTL chunks than the " + std::to_string(declaredFrames) +
                                " frames the acTL chunk declares",
                        false);
            ApngFrameLayout frame;
            if (!ReadFrameControl(d, layout, !afterImage, frame, error)) return false;
            layout.frames.push_back(frame);
            // An fcTL ahead of the IDAT run is what makes the default image the first frame.
            if (!afterImage) defaultIsFrame = true;
        } else if (isImage) {
            if (afterImage) return (error = "PNG: IDAT chunks apart from each other", false);
            inImage = true;
            layout.defaultImage.push_back(chunk);
            // The chunk is then listed twice, as default image and as data of frame 1. The last
            // frame is the right one, as only one can exist before the run ends.
            if (defaultIsFrame) layout.frames.back().data.push_back(chunk);
        } else if (type == "fdAT") {
            unsigned char d[4];
            // An fdAT needs an fcTL that came after the IDAT run. If the only frame is the default
            // image, its data is the IDAT chunks and an fdAT has no frame to belong to.
            if (!afterImage || layout.frames.empty() || (layout.frames.size() == 1 && defaultIsFrame))
                return (error = "PNG: an fdAT chunk before a frame's fcTL", false);
            // Only the sequence number is read. The CRC covers all the data and is left to
            // ApngFrameStream, which reads it anyway. At least 4 bytes are required because that
            // class subtracts 4 from the length.
            if (chunk.length < 4 || !ReadAt(file, chunk.offset + 8, d, 4))
                return (error = "PNG: an fdAT chunk of " + std::to_string(chunk.length) + " bytes", false);
            if (Get32(d) != sequence)
                return (error = "PNG: the fdAT of frame " + std::to_string(layout.frames.size()) +
                                " has sequence number " + std::to_string(Get32(d)) + " where " +
                                std::to_string(sequence) + " comes next: the chunks are out of order",
                        false);
            ++sequence;
            layout.frames.back().data.push_back(chunk);
        } else if (type == "IEND") {
            // Whatever follows IEND in the file is not looked at.
            ended = true;
        } else if (!afterImage && !inImage) {
            // Other chunks behind the IDAT run are passed over. Those kept have not had their CRC
            // checked here.
            layout.header.push_back(chunk);
        }
    }
    if (layout.defaultImage.empty()) return (error = "PNG: no IDAT chunk", false);
    if (declaredFrames < 0) return (error = "PNG: no acTL chunk before the image data", false);
    // The last frame has no fcTL after it to trigger the same test in the loop.
    if (!layout.frames.empty() && layout.frames.back().data.empty())
        return (error = "PNG: frame " + std::to_string(layout.frames.size()) + " has no image data", false);
    // Catches too few frames, and too many where the acTL came after an fcTL.
    if (int(layout.frames.size()) != declaredFrames)
        return (error = "PNG: the acTL chunk declares " + std::to_string(declaredFrames) + " frames and the file holds " +
                        std::to_string(layout.frames.size()),
                false);
    layout.animation.defaultImageIsFrame = defaultIsFrame;
    return true;
}

// Fills in the data at the offsets ReadFrameControl reads; length, type and CRC are left to the
// caller. Nothing is checked, so the values must be in range already.
void WriteFcTL(std::uint32_t sequence, int width, int height, const AnimationFrame& frame, unsigned char out[26]) {
    Put32(sequence, out);
    Put32(std::uint32_t(width), out + 4);
    Put32(std::uint32_t(height), out + 8);
    Put32(std::uint32_t(frame.x), out + 12);
    Put32(std::uint32_t(frame.y), out + 16);
    Put16(frame.delayNumerator, out + 20);
    Put16(frame.delayDenominator, out + 22);
    out[24] = (unsigned char)frame.dispose;
    out[25] = (unsigned char)frame.blend;
}

void WriteAcTL(int frames, unsigned loops, unsigned char out[8]) {
    Put32(std::uint32_t(frames), out);
    Put32(loops, out + 4);
}

}  // namespace vyr_imagefile
