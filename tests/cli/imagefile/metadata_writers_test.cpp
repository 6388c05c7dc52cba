// The codecs write the metadata record with the pixels: a record made from a
// small Exif block (orientation, camera, an exposure time of 1/125, a GPS
// latitude), XMP, IPTC and a resolution, written by each writer and read back
// through Exiv2 (the tool's reader) and, for TIFF's directories, libtiff.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/imagefile/ImageBands.h"
#include "cli/imagefile/ImageFile.h"
#include "cli/metadata/ImageMetadata.h"
#include "cli/metadata/MetadataForOutput.h"
#include "host/image/VYRImage.h"
#include "support/CommandOutput.h"
#include "support/TestSupport.h"

using namespace vyr_test;

namespace {

void Put16(std::vector<unsigned char>& b, unsigned v) {
    b.push_back((unsigned char)v);
    b.push_back((unsigned char)(v >> 8));
}
void Put32(std::vector<unsigned char>& b, uint32_t v) {
    Put16(b, v & 0xffff);
    Put16(b, v >> 16);
}
void Entry(std::vector<unsigned char>& b, unsigned tag, unsigned type, uint32_t count, uint32_t value) {
    Put16(b, tag);
    Put16(b, type);
    Put32(b, count);
    Put32(b, value);
}

// A little-endian Exif block: IFD0 (Make, Orientation 6, Exif and GPS
// pointers), the Exif directory (ExposureTime 1/125) and the GPS directory
// (GPSLatitude 48/1 51/1 30/1).
std::vector<unsigned char> ExifBlock() {
    std::vector<unsigned char> b = {'I', 'I', 42, 0};
    Put32(b, 8);
    // IFD0 at 8: 4 entries -> 2 + 48 + 4 = 54 bytes, data at 62.
    Put16(b, 4);
    Entry(b, 0x010f, 2, 6, 62);      // Make "Canon"
    Entry(b, 0x0112, 3, 1, 6);       // Orientation
    Entry(b, 0x8769, 4, 1, 68);      // Exif directory
    Entry(b, 0x8825, 4, 1, 94);      // GPS directory
    Put32(b, 0);
    const char make[6] = "Canon";
    b.insert(b.end(), make, make + 6);  // at 62
    // Exif at 68: 1 entry -> 18 bytes, the rational at 86.
    Put16(b, 1);
    Entry(b, 0x829a, 5, 1, 86);
    Put32(b, 0);
    Put32(b, 1);
    Put32(b, 125);  // at 86
    // GPS at 94: 1 entry -> 18 bytes, the rationals at 112.
    Put16(b, 1);
    Entry(b, 0x0002, 5, 3, 112);
    Put32(b, 0);
    for (uint32_t v : {48u, 51u, 30u}) {
        Put32(b, v);
        Put32(b, 1);
    }
    return b;
}

vyr_imagefile::MetadataToWrite Record() {
    vyr_cli::ImageMetadata md;
    md.exif = ExifBlock();
    md.xmp = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
             "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
             "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Tower"
             "</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    md.iptc = {0x1c, 2, 90, 0, 5, 'P', 'a', 'r', 'i', 's'};  // City
    md.xResolution = md.yResolution = 240;
    md.resolutionUnit = 2;
    vyr_imagefile::MetadataToWrite record;
    std::string error;
    EXPECT_TRUE(vyr_cli::PrepareMetadataToWrite(md, vyr_cli::OutputColorSpace::sRGB, record, error)) << error;
    return record;
}

class WritersTakeTheRecord : public ::testing::TestWithParam<const char*> {};

TEST_P(WritersTakeTheRecord, AndExiv2ReadsItBack) {
    const vyr_imagefile::MetadataToWrite record = Record();
    ASSERT_FALSE(record.exif.empty());
    VYRMemoryImage image(16, 12, VYRPixelType(3, PixelSize_8U, PixelFormat_RGB));
    std::string error;
    const std::string out = TempDir() + "/record." + GetParam();
    ASSERT_TRUE(vyr_imagefile::WriteImageFile(out, image, {}, record, error)) << error;
    vyr_cli::ImageMetadata md;
    ASSERT_TRUE(vyr_cli::ReadImageMetadata(out, md, error)) << error;
    EXPECT_EQ(md.orientation, 6);
    EXPECT_EQ(md.xResolution, 240);
    EXPECT_EQ(md.resolutionUnit, 2);
    EXPECT_EQ(md.exifColorSpace, 1);
    EXPECT_EQ(md.interopIndex, "R98");
    EXPECT_NE(md.xmp.find("Tower"), std::string::npos) << md.xmp;
    EXPECT_EQ(md.iptcDatasets, 1u);
    EXPECT_TRUE(md.warnings.empty());
    auto value = [&](const std::string& name) {
        for (const auto& entry : md.summary)
            if (entry.first == name) return entry.second;
        return std::string();
    };
    EXPECT_EQ(value("camera"), "Canon");
    EXPECT_EQ(value("exposure"), "1/125 s");
    // The pixels read as they were written.
    VYRImage back;
    vyr_imagefile::ImageFileInfo info;
    ASSERT_TRUE(vyr_imagefile::ReadImageFile(out, back, info, error)) << error;
    EXPECT_EQ(back.GetWidth(), 16);
    if (std::string(GetParam()) != "tif") {
        EXPECT_EQ(info.resolution.x, 240);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WritersTakeTheRecord, ::testing::Values("tif", "png", "jpg"));

// A page added to an existing TIFF (classic, or BigTIFF as libtiff's tiffcp
// -8 makes it) gets its Exif and GPS directories laid out tag by tag in the
// file's own form, with the rationals exact.
class TiffDirectoriesTagByTag : public ::testing::TestWithParam<bool> {};

TEST_P(TiffDirectoriesTagByTag, ReadBackThroughLibtiff) {
    const bool big = GetParam();
    VYRMemoryImage image(16, 12, VYRPixelType(3, PixelSize_8U, PixelFormat_RGB));
    std::string error;
    const std::string first = TempDir() + "/first.tif", out = TempDir() + (big ? "/pages-big.tif" : "/pages.tif");
    ASSERT_TRUE(vyr_imagefile::WriteImageFile(first, image, {}, error)) << error;
    std::string output;
    ASSERT_EQ(RunCommand(std::string("tiffcp ") + (big ? "-8 " : "") + "'" + first + "' '" + out + "'", &output), 0)
        << output;
    vyr_imagefile::OutputGeometry geometry;
    geometry.width = 16;
    geometry.height = 12;
    vyr_imagefile::WriteOptions options;
    options.appendPage = true;
    options.tiffCompression = 1;
    {
        std::unique_ptr<vyr_imagefile::BandWriter> writer = vyr_imagefile::CreateBandWriter(
            out, vyr_imagefile::ImageFile_TIFF, geometry, {}, Record(), options, error);
        ASSERT_TRUE(writer) << error;
        vyr_imagefile::Band band;
        band.rows = writer->BandRows() > 0 ? writer->BandRows() : 12;
        ASSERT_EQ(band.rows, 12);
        band.pixels.assign(geometry.RowBytes() * 12, 90);
        ASSERT_TRUE(writer->WriteBand(band, error)) << error;
        ASSERT_TRUE(writer->Finish(error)) << error;
        EXPECT_TRUE(writer->LeftOut().empty());
    }
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(out.c_str(), "r");
    ASSERT_TRUE(tif);
    EXPECT_EQ(TIFFIsBigTIFF(tif) != 0, big);
    ASSERT_TRUE(TIFFSetDirectory(tif, 1));
    uint16_t orientation = 0;
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation));
    EXPECT_EQ(orientation, 6);
    uint64_t exif = 0, gps = 0;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_EXIFIFD, &exif));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_GPSIFD, &gps));
    ASSERT_TRUE(TIFFReadEXIFDirectory(tif, exif));
    float exposure = 0;
    ASSERT_TRUE(TIFFGetField(tif, EXIFTAG_EXPOSURETIME, &exposure));
    EXPECT_NEAR(exposure, 1.0 / 125, 1e-9);
    uint16_t colorSpace = 0;
    ASSERT_TRUE(TIFFGetField(tif, EXIFTAG_COLORSPACE, &colorSpace));
    EXPECT_EQ(colorSpace, 1);
    ASSERT_TRUE(TIFFReadGPSDirectory(tif, gps));
    double* latitude = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, GPSTAG_LATITUDE, &latitude));
    ASSERT_TRUE(latitude);
    EXPECT_EQ(latitude[0], 48);
    EXPECT_EQ(latitude[1], 51);
    EXPECT_EQ(latitude[2], 30);
    TIFFClose(tif);
}

INSTANTIATE_TEST_SUITE_P(Forms, TiffDirectoriesTagByTag, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "BigTiff" : "Classic"); });

}  // namespace
