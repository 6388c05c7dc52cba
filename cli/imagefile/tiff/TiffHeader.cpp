/*
 * Finds out how the pixels of a TIFF's current directory are laid out, whether the reader can take
 * them, and what colour information goes with them. ReadTiffLayout comes first: it fills a
 * TiffLayout and derives the flags that CheckTiffLayout and PrepareTiffDecoding go by, and
 * CheckTiffLayout then adds how the samples are unpacked. CountTiffPages goes round libtiff and
 * reads the descriptor with pread, so neither the handle's directory nor the file position moves.
 * ReadTiffExifColorSpace does change the directory and has to come back.
 */
#include "cli/imagefile/tiff/TiffHeader.h"

#include <unistd.h>

#include <algorithm>
#include <unordered_set>

namespace vyr_imagefile {

namespace {

// pread may give fewer bytes than asked, so it is repeated until all have come. The end of the
// file (0) fails like an error, and `into` may then be partly filled.
bool ReadAt(int fd, uint64_t at, void* into, std::size_t bytes) {
    unsigned char* out = static_cast<unsigned char*>(into);
    for (std::size_t done = 0; done < bytes;) {
        const ssize_t got = ::pread(fd, out + done, bytes - done, off_t(at + done));
        if (got <= 0) return false;
        done += std::size_t(got);
    }
    return true;
}

// Puts the least significant byte first, from whichever end of the field holds it: bytes 01 02
// give 0x0102 (258) in a big-endian file and 0x0201 (513) in a little-endian one. `count` is at
// most 8.
uint64_t Unpack(const unsigned char* bytes, int count, bool bigEndian) {
    uint64_t v = 0;
    for (int i = 0; i < count; ++i) v |= uint64_t(bytes[bigEndian ? count - 1 - i : i]) << (8 * i);
    return v;
}

// Whether the directory whose `entries` entries start at `at` has a
// NewSubfileType (254) with bit 1 set, a reduced-resolution image. Entries
// are sorted by tag and 254 is the lowest tag of an image directory, so
// only the first few are read, whatever the directory declares.
bool IsReducedImage(int fd, uint64_t at, uint64_t entries, bool big, bool bigEndian) {
    // A classic entry is tag 2, type 2, count 4 and value 4 bytes; a BigTIFF's has 8 bytes each
    // for count and value, so its value starts at 12.
    const std::size_t entryBytes = big ? 20 : 12, valueAt = big ? 12 : 8;
    // Room for four entries of the larger form, which is why `read` is held to 4.
    unsigned char list[4 * 20];
    const std::size_t read = std::size_t(std::min<uint64_t>(entries, 4));
    if (!ReadAt(fd, at, list, read * entryBytes)) return false;
    for (std::size_t i = 0; i < read; ++i) {
        const unsigned char* e = list + i * entryBytes;
        const uint64_t tag = Unpack(e, 2, bigEndian), type = Unpack(e + 2, 2, bigEndian);
        if (tag != TIFFTAG_SUBFILETYPE) continue;
        // LONG (4), SHORT (3) or a BigTIFF's LONG8 (16), in the entry itself.
        const int bytes = type == 3 ? 2 : type == 4 ? 4 : type == 16 && big ? 8 : 0;
        // A short value stands at the start of its slot, so only its type's bytes are read: a
        // big-endian SHORT 1 is stored as 00 01 00 00 and would come out as 65536 if read as a
        // LONG. Another type counts as not reduced.
        return bytes > 0 && (Unpack(e + valueAt, bytes, bigEndian) & FILETYPE_REDUCEDIMAGE) != 0;
    }
    return false;
}

}  // namespace

// libtiff's TIFFNumberOfDirectories walks every directory of the chain with
// its own loop bookkeeping and no bound; this walk reads the two fields
// each directory needs, with a visited set and a bound.
int CountTiffPages(TIFF* tif, int limit, std::vector<int>* overviews) {
    if (overviews) overviews->clear();
    const int fd = TIFFFileno(tif);
    const bool big = TIFFIsBigTIFF(tif) != 0, bigEndian = TIFFIsBigEndian(tif) != 0;
    // The walk begins at the directory the handle stands at, so the whole chain is counted only
    // when that is the first one.
    uint64_t next = TIFFCurrentDirOffset(tif);
    if (fd < 0 || next == 0) return 1;
    const int countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, linkBytes = big ? 8 : 4;
    std::unordered_set<uint64_t> seen;
    int pages = 0;
    // With `limit` 10000 the walk ends at 10001 pages, which tells the caller there are too many
    // without counting the rest. insert gives false for an offset already visited, which ends a
    // loop.
    while (next != 0 && pages <= limit && seen.insert(next).second) {
        unsigned char field[8];
        if (!ReadAt(fd, next, field, std::size_t(countBytes))) break;
        const uint64_t entries = Unpack(field, countBytes, bigEndian);
        if (overviews && IsReducedImage(fd, next + uint64_t(countBytes), entries, big, bigEndian))
            overviews->push_back(pages);
        // Counted before its link is read, so a directory with an unreadable link is still a page.
        ++pages;
        // The link follows the last entry: a classic directory at 8 with 10 entries has it at 8 +
        // 2 + 120 = 130.
        if (!ReadAt(fd, next + uint64_t(countBytes) + entries * uint64_t(entryBytes), field, std::size_t(linkBytes))) break;
        next = Unpack(field, linkBytes, bigEndian);
    }
    // The caller gets at least one page, even when the first directory's entry count cannot be
    // read.
    return pages > 0 ? pages : 1;
}

TiffLayout ReadTiffLayout(TIFF* tif) {
    TiffLayout l;
    // Width and height have no default in libtiff: they stay 0 when the tags are absent.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &l.rowsPerStrip);
    // Photometric has no default either, so it is chosen from the sample count: 3 or more give
    // RGB, fewer give min-is-black. The flags below depend on it and on `samples`, so both must be
    // settled first.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    l.gray = (l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE) &&
             (l.samples == 1 || l.samples == 2);
    uint16_t inkSet = INKSET_CMYK;
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
    l.cmyk = l.photometric == PHOTOMETRIC_SEPARATED && inkSet == INKSET_CMYK && (l.samples == 4 || l.samples == 5);
    l.ycbcrJpeg = l.photometric == PHOTOMETRIC_YCBCR && l.compression == COMPRESSION_JPEG && l.samples == 3;
    l.oldJpeg = l.compression == COMPRESSION_OJPEG;
    // ITULAB is not counted as `lab`; CheckTiffLayout refuses it with a message of its own.
    l.lab = l.photometric == PHOTOMETRIC_CIELAB || l.photometric == PHOTOMETRIC_ICCLAB;
    l.tiled = TIFFIsTiled(tif) != 0;
    if (l.tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &l.tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &l.tileLength);
    }
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    // The array belongs to libtiff, so it is read here and not kept or freed. Only the first extra
    // sample is looked at.
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds) && extraCount >= 1 && extraKinds)
        l.associatedAlpha = extraKinds[0] == EXTRASAMPLE_ASSOCALPHA;
    // libtiff's default for an absent RowsPerStrip is 4294967295, one strip for the whole image;
    // for a height of 100 it becomes 100.
    if (l.rowsPerStrip == 0 || l.rowsPerStrip > l.height) l.rowsPerStrip = l.height;
    return l;
}

// The colour mode is a setting of the JPEG codec in this handle, not a tag of the file. Without it
// the codec would hand out YCbCr where the layout promises RGB.
void PrepareTiffDecoding(TIFF* tif, const TiffLayout& layout) {
    if (layout.ycbcrJpeg) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
}

namespace {

// What a person calls an image of this photometric interpretation.
std::string KindOf(const TiffLayout& l) {
    switch (l.photometric) {
        case PHOTOMETRIC_SEPARATED:
            return "a separated TIFF of " + std::to_string(l.samples) + " inks that are not CMYK (and an alpha)";
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
        case PHOTOMETRIC_ITULAB: return "a CIELab TIFF";
        case PHOTOMETRIC_MASK: return "a transparency mask";
        case PHOTOMETRIC_LOGL:
        case PHOTOMETRIC_LOGLUV: return "a LogLuv (high dynamic range) TIFF";
        case PHOTOMETRIC_YCBCR:
            return l.compression == COMPRESSION_OJPEG ? "an old-style JPEG TIFF (compression 6)"
                                                      : "a YCbCr TIFF that is not JPEG-compressed";
        case PHOTOMETRIC_PALETTE: return "a palette TIFF";
        // Also reached by known kinds with an odd sample count, such as RGB with 5 samples.
        default:
            return "a TIFF of photometric interpretation " + std::to_string(l.photometric) + " with " +
                   std::to_string(l.samples) + " samples";
    }
}

}  // namespace

// The first test that fails words the error, so the narrower refusals (floating point, ITU Lab,
// Lab sample counts) stand before the general ones that would also catch them.
bool CheckTiffLayout(TIFF* tif, TiffLayout& l, std::string& error) {
    const bool rgb = (l.photometric == PHOTOMETRIC_RGB && (l.samples == 3 || l.samples == 4)) || l.ycbcrJpeg;
    if (!TIFFIsCODECConfigured(l.compression)) {
        error = "TIFF: compression " + std::to_string(l.compression) + " is not decoded by this libtiff";
        return false;
    }
    if (l.oldJpeg) {
        if (l.samples != 3 || l.bits != 8 || l.tiled ||
            (l.photometric != PHOTOMETRIC_YCBCR && l.photometric != PHOTOMETRIC_RGB)) {
            error = "TIFF: an old-style JPEG TIFF (compression 6) of " + std::to_string(l.samples) + " " +
                    std::to_string(l.bits) + "-bit samples" + (l.tiled ? " in tiles" : "") +
                    "; those of 8-bit YCbCr or RGB in strips are read: convert it to new-style JPEG with "
                    "tiffcp -c jpeg";
            return false;
        }
        // Old-style JPEG comes out as RGB whatever the file's photometric, so the unpacking is set
        // here and the tests of raw samples below are passed over.
        l.unpacked = TiffSamples();
        l.unpacked.fileSamples = 3;
        l.unpacked.channels = 3;
        return true;
    }
    if (l.sampleFormat == SAMPLEFORMAT_IEEEFP) {
        error = "TIFF: floating-point samples (a high dynamic range TIFF); only 8- or 16-bit unsigned samples are read";
        return false;
    }
    if (l.photometric == PHOTOMETRIC_ITULAB) {
        error = "TIFF: an ITU Lab TIFF (photometric 10), which is not read here; CIELab (8) and ICCLab (9) TIFFs are";
        return false;
    }
    if (l.lab && (l.samples != 3 && l.samples != 4)) {
        error = "TIFF: a CIELab TIFF of " + std::to_string(l.samples) + " samples; L*a*b* and an alpha are read";
        return false;
    }
    if (!(rgb || l.gray || l.cmyk || l.lab || l.photometric == PHOTOMETRIC_PALETTE)) {
        error = "TIFF: " + KindOf(l) + "; RGB, RGBA, CMYK, CMYK + alpha, gray, gray + alpha and palette images are read";
        return false;
    }
    // A CIELab TIFF's a* and b* are signed whatever SampleFormat says.
    if (l.sampleFormat != SAMPLEFORMAT_UINT && !(l.lab && l.sampleFormat == SAMPLEFORMAT_INT)) {
        error = "TIFF: signed samples; only unsigned samples are read";
        return false;
    }
    // Fills `l.unpacked`, on which the tests below rely: samples marked for unpacking may have a
    // depth other than 8 or 16.
    if (!ReadTiffSamples(tif, l.photometric, l.bits, l.samples, l.unpacked, error)) return false;
    const bool widened = l.unpacked.unpacking != TiffUnpacking::None;
    if (!widened && l.bits != 8 && l.bits != 16) {
        error = "TIFF: " + std::to_string(l.bits) + "-bit samples in " + (l.gray ? "a gray" : l.lab ? "a CIELab" : "an RGB") +
                " TIFF; 1-, 2-, 4-bit gray, 8-, 12- and 16-bit samples are read";
        return false;
    }
    if (l.planar != PLANARCONFIG_CONTIG && l.planar != PLANARCONFIG_SEPARATE) {
        error = "TIFF: unknown planar configuration";
        return false;
    }
    // A single sample in separate planes is laid out just as a contiguous one, so it passes.
    if (widened && (l.tiled || (l.planar == PLANARCONFIG_SEPARATE && l.samples > 1))) {
        error = "TIFF: " + std::string(l.photometric == PHOTOMETRIC_PALETTE ? "a palette TIFF"
                                       : l.bits == 12                      ? "a 12-bit TIFF"
                                       : l.unpacked.minIsWhite             ? "a min-is-white gray TIFF"
                                                                           : "a TIFF of " + std::to_string(l.bits) + "-bit gray") +
                (l.tiled ? " in tiles" : " in separate planes") + "; such images are read in contiguous strips only";
        return false;
    }
    // The zero test is needed because 0 % 16 is 0 too. A side of 256 passes; 250 leaves 10 and is
    // refused.
    if (l.tiled && (l.tileWidth == 0 || l.tileLength == 0 || l.tileWidth % 16 || l.tileLength % 16)) {
        error = "TIFF: tiles of " + std::to_string(l.tileWidth) + "x" + std::to_string(l.tileLength) +
                " pixels (a tile's sides are multiples of 16)";
        return false;
    }
    return true;
}

void ReadTiffProfile(TIFF* tif, const TiffLayout& layout, vyr_imagefile::ImageFileInfo& info) {
    uint32_t size = 0;
    void* profile = nullptr;
    (void)layout;
    // The profile's memory is libtiff's, so the bytes are copied; without the tag `info` stays as
    // it was.
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &profile) && profile && size)
        info.iccProfile.assign(static_cast<unsigned char*>(profile), static_cast<unsigned char*>(profile) + size);
}

bool ReadTiffExifColorSpace(TIFF* tif, vyr_imagefile::ImageFileInfo& info, std::string& error) {
    toff_t exifOffset = 0;
    if (!TIFFGetField(tif, TIFFTAG_EXIFIFD, &exifOffset) || !exifOffset) return true;
    // The Exif directory replaces the current one; the pixels are read after
    // going back to the image directory at its offset.
    const uint64_t imageDirectory = TIFFCurrentDirOffset(tif);
    uint16_t colorSpace = 0;
    // An Exif directory that cannot be read, or has no ColorSpace, is no error: `info` is left
    // alone.
    if (TIFFReadEXIFDirectory(tif, exifOffset) && TIFFGetField(tif, EXIFTAG_COLORSPACE, &colorSpace))
        info.exifColorSpace = colorSpace;
    // Done even when the Exif read failed, as that may already have replaced the current
    // directory. The image directory is read afresh, so PrepareTiffDecoding belongs after this
    // call.
    if (!TIFFSetSubDirectory(tif, imageDirectory)) {
        error = "TIFF: cannot return to the image directory";
        return false;
    }
    return true;
}

}  // namespace vyr_imagefile
