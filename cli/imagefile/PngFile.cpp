// PNG through libpng. libpng reports errors by longjmp, so every object with a
// destructor lives in the caller of the function that calls setjmp.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "cli/imagefile/ImageFileCodecs.h"

namespace vyr_imagefile {
namespace {

struct PngErrors {
    char message[200] = "corrupt PNG file";
};

// libpng requires that an error handler never returns. The text is cut to the buffer, 199
// characters with the prefix, and png_longjmp then goes to the setjmp of the function that made
// this png.
void OnPngError(png_structp png, png_const_charp text) {
    PngErrors* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "PNG: %s", text);
    png_longjmp(png, 1);
}

// Empty rather than null: given a null handler, libpng would print its warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// Reads the header and the profile; then the rows into `image`, through a
// row buffer of `rowBuffer` bytes prepared by the caller once the size is known.
bool ReadPngRows(FILE* f, VYRImage& image, VYRImageFileInfo& info, std::vector<unsigned char>& row,
                 PngErrors& errors, std::string& sizeError) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, OnPngError, OnPngWarning);
    if (!png) return false;
    png_infop pinfo = png_create_info_struct(png);
    if (!pinfo) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // png and pinfo are set before setjmp and not changed between it and a jump, so both are still
    // valid here after an error in the calls below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &pinfo, nullptr);
        return false;
    }
    png_init_io(png, f);
    // Has to come before png_read_info, which checks the header against these limits and fails for
    // a width or height above 1000000.
    png_set_user_limits(png, 1000000, 1000000);
    png_read_info(png, pinfo);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, pinfo, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);

    png_charp name = nullptr;
    png_bytep profile = nullptr;
    png_uint_32 profileSize = 0;
    int compression = 0;
    if (png_get_iCCP(png, pinfo, &name, &compression, &profile, &profileSize) && profile && profileSize)
        info.iccProfile.assign(profile, profile + profileSize);
    int srgbIntent = 0;
    // 1 is Exif's ColorSpace value for sRGB; ReadTiff fills the same field from the Exif tag.
    if (png_get_sRGB(png, pinfo, &srgbIntent)) info.exifColorSpace = 1;

    // These conversions leave 1 to 4 channels of 8 or 16 bits, the layouts ScatterRow takes. A
    // 4-bit palette image with tRNS becomes 8-bit RGBA, a 1-bit gray one without it 8-bit gray.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, pinfo, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_swap(png);  // host order (little-endian hosts)
    if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
    // Applies the conversions to pinfo: the channel count, depth and row size asked for below are
    // those of the converted rows, not of the file.
    png_read_update_info(png, pinfo);

    const int channels = png_get_channels(png, pinfo);
    const int bits = png_get_bit_depth(png, pinfo);
    info.bitsPerSample = bits;
    info.hasAlpha = channels == 2 || channels == 4;
    info.wasGray = channels <= 2;
    // The profile was copied before the channels were known; it is dropped for gray, whose samples
    // are handed on in three colour planes.
    if (info.wasGray) info.iccProfile.clear();
    const int passes = interlace != PNG_INTERLACE_NONE ? png_set_interlace_handling(png) : 1;
    if (!MakePlanarImage(image, width, height, info.hasAlpha ? 4 : 3, bits, sizeError)) {
        png_destroy_read_struct(&png, &pinfo, nullptr);
        return false;
    }
    const std::size_t rowBytes = png_get_rowbytes(png, pinfo);
    // Interlaced images need the whole image before the rows are final.
    row.assign(passes > 1 ? rowBytes * height : rowBytes, 0);
    if (passes > 1) {
        // Each pass goes over the full height and fills in only its own pixels, so the buffer must
        // keep what earlier passes left. Rows are scattered after the last pass.
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row.data() + rowBytes * y, nullptr);
        for (png_uint_32 y = 0; y < height; ++y) ScatterRow(image, int(y), row.data() + rowBytes * y, channels);
    } else {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, row.data(), nullptr);
            ScatterRow(image, int(y), row.data(), channels);
        }
    }
    // Reads on to the closing IEND chunk, so a file cut off after its last row still fails through
    // the error jump.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &pinfo, nullptr);
    return true;
}

bool WritePngRows(FILE* f, const VYRImage& image, const std::vector<unsigned char>& icc,
                  std::vector<unsigned char>& row, PngErrors& errors) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, OnPngError, OnPngWarning);
    if (!png) return false;
    png_infop pinfo = png_create_info_struct(png);
    if (!pinfo) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &pinfo);
        return false;
    }
    png_init_io(png, f);
    const int bits = image.GetChannelBitCount();
    const int planes = image.GetNbChannels();
    png_set_IHDR(png, pinfo, png_uint_32(image.GetWidth()), png_uint_32(image.GetHeight()), bits,
                 planes == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!icc.empty())
        png_set_iCCP(png, pinfo, "ICC profile", PNG_COMPRESSION_TYPE_BASE, icc.data(), png_uint_32(icc.size()));
    png_write_info(png, pinfo);
    // PNG stores 16-bit samples high byte first. The swap is set after png_write_info and applies
    // to the rows: without it a little-endian host's 0x1234 would be stored as 0x3412.
    if (bits == 16) png_set_swap(png);
    for (int y = 0; y < image.GetHeight(); ++y) {
        GatherRow(image, y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, pinfo);
    png_destroy_write_struct(&png, &pinfo);
    return true;
}

}  // namespace

bool ReadPng(const std::string& path, VYRImage& image, VYRImageFileInfo& info, std::string& error) {
    FileCloser file;
    if (!file.Open(path, "rb", error)) return false;
    info.kind = ImageFile_PNG;
    std::vector<unsigned char> row;
    PngErrors errors;
    std::string sizeError;
    if (ReadPngRows(file.f, image, info, row, errors, sizeError)) return true;
    error = sizeError.empty() ? errors.message : sizeError;
    return false;
}

bool WritePng(const std::string& path, const VYRImage& image, const std::vector<unsigned char>& icc,
              std::string& error) {
    FileCloser file;
    if (!file.Open(path, "wb", error)) return false;
    // One row with the planes interleaved: 100 pixels of 16-bit RGBA take 100 * 4 * 2 = 800 bytes,
    // the length libpng reads for the header set in WritePngRows.
    std::vector<unsigned char> row(std::size_t(image.GetWidth()) * image.GetNbChannels() *
                                   (image.GetChannelBitCount() / 8));
    PngErrors errors;
    if (!WritePngRows(file.f, image, icc, row, errors)) {
        error = errors.message;
        return false;
    }
    // Buffered bytes may be written only as the stream closes, so success is reported after Close
    // has succeeded.
    if (!file.Close()) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace vyr_imagefile
