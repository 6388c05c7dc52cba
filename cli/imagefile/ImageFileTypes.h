// The records that the tool's image files are described by: what a file
// holds (its kind, samples, profile, pages), how a written file is encoded,
// and a band of rows on its way from a reader to a writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vyr_imagefile {

enum ImageFileKind { ImageFile_Unknown, ImageFile_PNG, ImageFile_TIFF, ImageFile_JPEG, ImageFile_WebP, ImageFile_HEIF, ImageFile_AVIF, ImageFile_JXL };

// One frame of an animation (an animated PNG's fcTL): where its rectangle
// lies on the canvas, how long it is shown, and what becomes of the canvas
// under it. A frame read as stored holds its rectangle only; a page of an
// animation is the canvas as shown once the frame is drawn.
struct AnimationFrame {
    int x = 0, y = 0;           // the rectangle's top left corner on the canvas
    int delayNumerator = 0;     // shown for delayNumerator / delayDenominator seconds
    int delayDenominator = 0;   // 0 stands for 100 (hundredths of a second)
    int dispose = 0;            // once shown: 0 left, 1 cleared to transparent black, 2 restored as it was before
    int blend = 0;              // 0 replaces the canvas under it, 1 is composited over it by its alpha
};

// An animation as a whole (an animated PNG's acTL).
struct Animation {
    int frames = 0;                   // frames of the animation; 0 for a still image
    unsigned loops = 0;               // times it is played, 0 for ever
    // Whether the image that readers of still images see (a PNG's IDAT) is
    // the first frame; otherwise it is an image of its own, before the frames.
    bool defaultImageIsFrame = true;
};

// A resolution as TIFF records it.
struct Resolution {
    double x = 0, y = 0;  // pixels per unit
    int unit = 0;         // 2 inch, 3 centimetre; 0 none recorded
    bool Valid() const { return x > 0 && y > 0 && (unit == 2 || unit == 3); }
};

struct ImageFileInfo {
    ImageFileKind kind = ImageFile_Unknown;
    int bitsPerSample = 0;                    // as stored in the file: 8 or 16
    bool hasAlpha = false;
    bool premultipliedAlpha = false;          // colour samples multiplied by the alpha (a TIFF's associated alpha)
    bool wasGray = false;                     // gray pixels (ReadImageFile expands them to RGB)
    bool cmyk = false;                        // C,M,Y,K samples (0 = no ink), an extra one with alpha;
                                              // only the band readers give them (convert)
    bool lab = false;                         // CIELab D50 samples in ICC's v4 encoding (TYPE_Lab_8,
                                              // TYPE_Lab_16), an extra one with alpha (a CIELab TIFF)
    std::vector<unsigned char> iccProfile;    // embedded profile bytes; empty when none
    // Why the file holds profile bytes that are not in `iccProfile`: JPEG ICC
    // chunks that do not fit together, a PNG iCCP chunk that does not
    // inflate within the profile size limit. Empty otherwise.
    std::string iccProblem;
    // What a PNG declares of its colours outside a profile, as libpng reads
    // its chunks: sRGB (with its rendering intent), gAMA (the file gamma,
    // 0.45455 for an encoding of 1/2.2; 0 when none) and cHRM (white, red,
    // green and blue as x, y pairs).
    bool pngSrgb = false;
    int pngSrgbIntent = 0;
    double pngGamma = 0;
    bool pngHasChromaticities = false;
    double pngChromaticities[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int exifColorSpace = -1;                  // 1 sRGB, 2 Adobe RGB, 0xFFFF uncalibrated, -1 unknown
    int tiffCompression = 0;                  // a TIFF's compression (libtiff's number); 0 for other kinds
    int jpegSubsampling = 0;                  // a JPEG's chroma subsampling: 444, 422, 420; 0 otherwise
    int pages = 1;                            // the pages (TIFF directories, an animation's images), a TIFF's overviews too
    int page = 0;                             // the page read, from 0
    // The pages (from 0) that are reduced-resolution overviews of an image
    // (a TIFF's NewSubfileType bit 1: pyramid levels, previews), not images
    // of their own; `overview` says whether the page read is one.
    std::vector<int> overviews;
    bool overview = false;
    // An animated PNG or WebP: the animation, and where the frame read as
    // stored (BandReader::ReadFrame) lies and how it is shown. Its pages are
    // its default image and frames, as a viewer shows them, on the whole canvas.
    Animation animation;
    AnimationFrame frame;
    std::string note;                         // what the reader left out (a HEIF's depth image, thumbnails)
    bool hasCodePoints = false;               // colour told by ITU-T H.273 code points (a PNG's cICP, a HEIF's nclx)
    unsigned char codePoints[4] = {};         // primaries, transfer, matrix, full-range flag
    // The resolution in the format's own field: a JPEG's JFIF density (when
    // in dots per inch or centimetre, not an aspect ratio alone) or a PNG's
    // pHYs (kept per metre, given per inch to two decimals); none for TIFF,
    // whose resolution tags are among its Exif.
    Resolution resolution;
    // The Exif and XMP of a format whose codec reads them in its own pass
    // (HEIF and AVIF through libheif, JPEG XL through libjxl, WebP through
    // libwebp's demux), for the metadata reader to parse from memory: the
    // Exif as the format stores it (HEIF's and AVIF's Exif item and JPEG XL's
    // Exif box start with the offset of the TIFF header; WebP's EXIF chunk is
    // the TIFF structure), the XMP packet. `codecMetadata` says the codec
    // looked, whether or not it found any; `metadataLeftOut` says, one line
    // each, what it found and could not hand on (a JPEG XL box that does not
    // decompress, a block over kMaxMetadataBytes).
    bool codecMetadata = false;
    std::vector<unsigned char> exif;
    std::string xmp;
    std::vector<std::string> metadataLeftOut;
    // The codec applied the format's own orientation to the pixels it hands
    // out (HEIF's irot and imir boxes, which libheif applies): the format
    // shows an image so, and an Exif Orientation in it is not what it is
    // shown by.
    bool orientationApplied = false;
    // The format's own orientation, 1..8 as Exif numbers them, where the
    // codec hands out the pixels as stored (JPEG XL's codestream
    // orientation): it is what the image is shown by, whatever its Exif
    // says. 0 when the format has none.
    int orientation = 0;
    // What in a JPEG's markers announces a gain map after the primary image
    // ("an MPF index of 2 images"); empty when nothing does. Only the
    // primary image is read.
    std::string gainMap;
};

// The largest Exif block or XMP packet taken from a file: far above what
// cameras and editors write (JPEG holds 64 KB of each), low enough that a
// hostile file's claims cost little memory.
constexpr std::size_t kMaxMetadataBytes = std::size_t(16) << 20;

// Largest image the whole-image reader accepts, in pixels.
constexpr long long kMaxImagePixels = 1LL << 28;

// The content light level of HDR pixels (CTA-861.3), in units of 0.0001
// cd/m^2: the brightest channel of any pixel (MaxCLL) and the largest
// frame average of the pixels' brightest channels (MaxFALL); 0 is unknown.
struct ContentLightLevel {
    uint32_t maxCll = 0, maxFall = 0;
};

// How a written file is encoded.
struct WriteOptions {
    int tiffCompression = 8;   // libtiff's number: 1 none, 5 LZW, 8 Deflate, 32773 PackBits, 50000 Zstandard
    int pngLevel = 6;          // zlib level 0..9
    int jpegQuality = 95;      // 1..100, also WebP's quality
    bool lossless = false;     // WebP, HEIF, AVIF, JPEG XL: lossless instead of lossy
    int heifBits = 10;         // HEIF, AVIF: the bits 16-bit sources are written with, 10 or 12
    // JPEG XL, WebP, HEIF, AVIF: the threads their encoder may use, the
    // conversion's own count (the converting threads are idle while a
    // whole-image encoder runs at the end); 1 encodes on the calling thread.
    int threads = 1;
    int jpegSubsampling = 420; // 444, 422 or 420
    bool appendPage = false;   // TIFF: the file exists and the image becomes its next page
    bool writeCodePoints = false;        // PNG's cICP chunk, HEIF's and AVIF's nclx box, beside the profile
    unsigned char codePoints[4] = {};    // primaries, transfer, matrix, full-range flag
    // HDR pixels: the content light level the writer is told before Finish
    // goes in the format's field (PNG's cLLi, HEIF's clli).
    bool writeContentLight = false;
    // PNG: an animated PNG of these frames, the first page written its
    // default image and each later one (BandWriter::NextPage) a frame as
    // stored; frames 0 for a still image.
    Animation animation;
};

// What a written file holds: gray, gray + alpha, RGB or RGBA rows of 8- or
// 16-bit samples (a JPEG leaves the alpha out), or CMYK (+ alpha) rows for
// a printer (TIFF and JPEG; PNG cannot hold CMYK).
struct OutputGeometry {
    int width = 0, height = 0;
    int channels = 3;  // 1 gray, 2 gray + alpha, 3 RGB, 4 RGBA; with cmyk 4 CMYK, 5 CMYK + alpha
    int bits = 8;      // 8 or 16; JPEG stores 8
    bool premultiplied = false;  // the colour samples are multiplied by the alpha (TIFF only)
    bool cmyk = false;           // C,M,Y,K samples, 0 = no ink
    bool overview = false;       // a reduced-resolution overview of an image before it (TIFF only)
    AnimationFrame frame;        // an animation's frame: its place on the canvas and how it is shown
    std::size_t RowBytes() const { return std::size_t(width) * std::size_t(channels) * std::size_t(bits / 8); }
    int Colours() const { return cmyk ? 4 : channels <= 2 ? 1 : 3; }
    bool HasAlpha() const { return channels > Colours(); }
};

// A band of rows on its way from a reader through a conversion to a writer.
struct Band {
    int firstRow = 0;
    int rows = 0;
    std::vector<unsigned char> input;    // the rows as the reader gave them
    std::vector<unsigned char> stream;   // what the reader read for DecodeBand to decode into `input`
    std::vector<unsigned char> pixels;   // the rows to write, laid out as the output's geometry says
    std::vector<unsigned char> encoded;  // what EncodeBand made of them
};

}  // namespace vyr_imagefile
