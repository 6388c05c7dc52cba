// The kind of an image file: from its first bytes when it is read, from its
// name's ending when it is to be written.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "cli/imagefile/ImageFileKind.h"
#include "cli/imagefile/InputFile.h"

namespace vyr_imagefile {
namespace {

// Takes what follows the last dot: "scan.old.TIFF" gives "tiff". Without a dot the result is
// empty, and a dot in a folder name alone ("out.d/scan") gives "d/scan"; neither matches a kind.
std::string LowerEnding(const std::string& path) {
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return std::string();
    std::string ending = path.substr(dot + 1);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which bytes above 127 can be as plain char.
    std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ending;
}

ImageFileKind KindOfEnding(const std::string& path) {
    const std::string e = LowerEnding(path);
    if (e == "png") return ImageFile_PNG;
    if (e == "tif" || e == "tiff") return ImageFile_TIFF;
    if (e == "jpg" || e == "jpeg") return ImageFile_JPEG;
    if (e == "webp") return ImageFile_WebP;
    if (e == "heic" || e == "heif") return ImageFile_HEIF;
    if (e == "avif") return ImageFile_AVIF;
    if (e == "jxl") return ImageFile_JXL;
    return ImageFile_Unknown;
}

}  // namespace

// For reading, a file that cannot be opened is reported as ImageFile_Unknown and the reason is
// dropped.
ImageFileKind ImageFileKindOf(const std::string& path, bool forWriting) {
    if (forWriting) return KindOfEnding(path);
    InputFile file;
    std::string error;
    return file.Open(path, error) ? ImageFileKindOf(file) : ImageFile_Unknown;
}

ImageFileKind ImageFileKindOf(const InputFile& file) {
    // Twelve bytes cover the longest signature tested. Each test checks `n` first, so a shorter
    // file cannot match on the zero padding.
    unsigned char magic[12] = {};
    const std::size_t n = file.ReadAt(0, magic, sizeof magic);
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 8 && std::memcmp(magic, png, 8) == 0) return ImageFile_PNG;
    // "II" marks little-endian and "MM" big-endian, hence the swapped places of the number: 42 is
    // classic TIFF, 43 BigTIFF.
    if (n >= 4 && ((magic[0] == 'I' && magic[1] == 'I' && (magic[2] == 42 || magic[2] == 43) && magic[3] == 0) ||
                   (magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && (magic[3] == 42 || magic[3] == 43))))
        return ImageFile_TIFF;
    if (n >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return ImageFile_JPEG;
    // Bytes 4 to 7 hold the RIFF chunk's size, which varies, so they are skipped.
    if (n >= 12 && std::memcmp(magic, "RIFF", 4) == 0 && std::memcmp(magic + 8, "WEBP", 4) == 0)
        return ImageFile_WebP;
    // JPEG XL: a bare codestream, or the container's signature box.
    static const unsigned char jxlBox[12] = {0, 0, 0, 12, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    // A bare codestream starts with 0xFF like a JPEG; the second byte, 0x0A against 0xD8, tells
    // them apart.
    if ((n >= 2 && magic[0] == 0xFF && magic[1] == 0x0A) || (n >= 12 && std::memcmp(magic, jxlBox, 12) == 0))
        return ImageFile_JXL;
    // ISO base media files: the ftyp box's major brand.
    if (n >= 12 && std::memcmp(magic + 4, "ftyp", 4) == 0) {
        if (std::memcmp(magic + 8, "avif", 4) == 0 || std::memcmp(magic + 8, "avis", 4) == 0)
            return ImageFile_AVIF;
        // Only the major brand at bytes 8 to 11 counts: a file led by "mif1" is taken as HEIF
        // whatever compatible brands follow.
        for (const char* brand : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
            if (std::memcmp(magic + 8, brand, 4) == 0) return ImageFile_HEIF;
    }
    return ImageFile_Unknown;
}

}  // namespace vyr_imagefile
