// JPEG through libjpeg-turbo: 8-bit RGB or gray (expanded to RGB), the ICC
// profile from the APP2 markers. libjpeg reports errors by longjmp, so every
// object with a destructor lives in the caller of the function that calls setjmp.
#include <cstdio>
#include <csetjmp>
#include <cstdlib>

#include <jpeglib.h>

#include "cli/imagefile/ImageFileCodecs.h"

namespace vyr_imagefile {
namespace {

// The manager comes first, so the jpeg_error_mgr pointer that libjpeg keeps in cinfo->err can be
// cast back to the whole struct in OnJpegError. The object belongs to ReadJpeg or WriteJpeg, so
// the message is still there after the jump.
struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = "corrupt JPEG file";
    JOCTET* profile = nullptr;  // kept here, not in a register, across longjmp
};

// Stands in for libjpeg's own error_exit, which would end the process. libjpeg does not expect
// this call to return, so the text is formatted first and the jump then lands at the setjmp of the
// row function that is running.
void OnJpegError(j_common_ptr cinfo) {
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    longjmp(errors->jump, 1);
}

void OnJpegMessage(j_common_ptr, int) {}

bool ReadJpegRows(FILE* f, VYRImage& image, VYRImageFileInfo& info, std::vector<unsigned char>& row,
                  JpegErrors& errors, std::string& sizeError) {
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnJpegError;
    errors.manager.emit_message = OnJpegMessage;
    // setjmp gives 0 on the direct call and 1 when OnJpegError jumps back, so this block is the
    // shared cleanup for a libjpeg error below. It also frees a profile that was allocated but not
    // yet released.
    if (setjmp(errors.jump)) {
        std::free(errors.profile);
        errors.profile = nullptr;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    // Markers are kept only if asked for before the header is read. 0xFFFF is the largest length a
    // marker can state, so no APP2 piece of a profile is cut short.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        std::snprintf(errors.message, sizeof errors.message, "JPEG: CMYK images are not read");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    info.wasGray = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    unsigned int profileSize = 0;
    // A gray file's profile is passed over, as the pixels are handed on as RGB.
    // jpeg_read_icc_profile joins the APP2 pieces into one malloc'ed block, which is why it is
    // copied and then given to free.
    if (!info.wasGray && jpeg_read_icc_profile(&cinfo, &errors.profile, &profileSize) && errors.profile &&
        profileSize)
        info.iccProfile.assign(errors.profile, errors.profile + profileSize);
    std::free(errors.profile);
    // Cleared so that a later error jump does not free the block a second time.
    errors.profile = nullptr;
    // libjpeg sizes its buffers by the declared size as it starts (a
    // progressive file's whole coefficient image), before any pixel data is
    // read: a size out of range is refused first.
    if (!SizeInRange(cinfo.image_width, cinfo.image_height)) {
        sizeError = "image size out of range";
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Must stand between jpeg_read_header, which sets a default output space, and
    // jpeg_start_decompress, which acts on it. Gray samples are repeated into R, G and B by
    // libjpeg.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    info.bitsPerSample = 8;
    if (!MakePlanarImage(image, cinfo.output_width, cinfo.output_height, 3, 8, sizeError)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    row.assign(std::size_t(cinfo.output_width) * 3, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        // jpeg_read_scanlines advances output_scanline, so the row's index is taken before the
        // call.
        const int y = int(cinfo.output_scanline);
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
        ScatterRow(image, y, row.data(), 3);
    }
    jpeg_finish_decompress(&cinfo);
    // libjpeg only warns about truncated or corrupt data and fills the rest in:
    // that is a failure here.
    const bool clean = errors.manager.num_warnings == 0 && cinfo.output_scanline == cinfo.output_height;
    jpeg_destroy_decompress(&cinfo);
    if (!clean) std::snprintf(errors.message, sizeof errors.message, "corrupt or truncated image data");
    return clean;
}

bool WriteJpegRows(FILE* f, const VYRImage& image, const std::vector<unsigned char>& icc,
                   std::vector<unsigned char>& wide, std::vector<unsigned char>& row, JpegErrors& errors) {
    jpeg_compress_struct cinfo;
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnJpegError;
    errors.manager.emit_message = OnJpegMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(image.GetWidth());
    cinfo.image_height = JDIMENSION(image.GetHeight());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; they also reset the quality, so
    // jpeg_set_quality follows.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // The profile goes into APP2 markers, which libjpeg accepts only after jpeg_start_compress and
    // before the first scanline.
    if (!icc.empty()) jpeg_write_icc_profile(&cinfo, icc.data(), unsigned(icc.size()));
    const int planes = image.GetNbChannels();
    const bool sixteen = image.GetChannelBitCount() == 16;
    const std::size_t w = std::size_t(image.GetWidth());
    for (int y = 0; y < image.GetHeight(); ++y) {
        GatherRow(image, y, wide.data());
        for (std::size_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // Stepping by planes skips the alpha of a four-plane image: for x = 2, c = 1 the
                // index is 9. 16-bit samples are scaled with rounding: 1000 gives (255000 + 32767)
                // / 65535 = 4, and 65535 gives 255. The largest product still fits in 32 bits.
                const std::size_t i = x * planes + c;
                row[x * 3 + c] = sixteen
                    ? (unsigned char)((reinterpret_cast<const uint16_t*>(wide.data())[i] * 255u + 32767u) / 65535u)
                    : wide[i];
            }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

bool ReadJpeg(const std::string& path, VYRImage& image, VYRImageFileInfo& info, std::string& error) {
    FileCloser file;
    if (!file.Open(path, "rb", error)) return false;
    info.kind = ImageFile_JPEG;
    std::vector<unsigned char> row;
    JpegErrors errors;
    std::string sizeError;
    if (ReadJpegRows(file.f, image, info, row, errors, sizeError)) return true;
    error = sizeError.empty() ? std::string("JPEG: ") + errors.message : sizeError;
    return false;
}

bool WriteJpeg(const std::string& path, const VYRImage& image, const std::vector<unsigned char>& icc,
               std::string& error) {
    FileCloser file;
    if (!file.Open(path, "wb", error)) return false;
    const std::size_t w = std::size_t(image.GetWidth());
    std::vector<unsigned char> wide(w * image.GetNbChannels() * (image.GetChannelBitCount() / 8));
    std::vector<unsigned char> row(w * 3);
    JpegErrors errors;
    if (!WriteJpegRows(file.f, image, icc, wide, row, errors)) {
        error = std::string("JPEG: ") + errors.message;
        return false;
    }
    if (!file.Close()) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace vyr_imagefile
