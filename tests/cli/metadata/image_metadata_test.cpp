// The tool's metadata reader and writer on files made by Pillow and exiftool,
// with what survives checked by exiftool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/imagefile/ImageFile.h"
#include "cli/metadata/ImageMetadata.h"
#include "host/icc/BuiltinProfiles.h"
#include "host/metadata/VYRColorSpaceFromExif.h"
#include "host/metadata/VYRExif.h"
#include "host/metadata/VYRExifTags.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/CommandOutput.h"
#include "support/TestSupport.h"
#include "host/image/VYRImage.h"

using namespace vyr_test;
using vyr_cli::ImageMetadata;
using vyr_cli::OutputColorSpace;

namespace {

int Run(const std::string& command, std::string* output = nullptr) { return RunCommand(command, output); }


// exiftool's JSON for a file, numbers as numbers (-n), groups named (-G1).
struct ExifTool {
    std::string json;
    explicit ExifTool(const std::string& path) { Run("exiftool -j -n -G1 '" + path + "'", &json); }
    std::string operator[](const std::string& key) const { return JsonMember(json, key); }
    bool Has(const std::string& text) const { return json.find(text) != std::string::npos; }
};

class ReadCameraFile : public ::testing::TestWithParam<const char*> {};

TEST_P(ReadCameraFile, FindsWhatExiftoolWrote) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const std::string path = MakeCameraFile(GetParam());
    ASSERT_FALSE(path.empty());
    ImageMetadata md;
    std::string error;
    ASSERT_TRUE(vyr_cli::ReadImageMetadata(path, md, error)) << error;
    EXPECT_EQ(md.exifColorSpace, 0xFFFF);
    EXPECT_EQ(md.interopIndex, "R03");
    EXPECT_EQ(md.orientation, 6);
    EXPECT_EQ(md.xResolution, 300);
    EXPECT_EQ(md.yResolution, 300);
    EXPECT_EQ(md.resolutionUnit, 2);
    EXPECT_FALSE(md.exif.empty());
    EXPECT_NE(md.xmp.find("Tower at noon"), std::string::npos);
    EXPECT_FALSE(md.iptc.empty());
    EXPECT_EQ(md.hadThumbnail, std::string(GetParam()) == "jpg");
    auto value = [&](const std::string& name) {
        for (const auto& entry : md.summary)
            if (entry.first == name) return entry.second;
        return std::string();
    };
    EXPECT_EQ(value("camera"), "Canon EOS 5D");
    EXPECT_EQ(value("date taken"), "2024:05:06 07:08:09");
    EXPECT_EQ(value("artist"), "Ann Example");
    EXPECT_EQ(value("copyright"), "(c) Ann Example");
    EXPECT_EQ(value("GPS position"), "48.858400, 2.294500");

    // The library's profile-from-metadata path then decides Adobe RGB (1998)
    // for this file, in every format.
    VYRExif exif;
    vyr_cli::FillExifFromMetadata(md, exif);
    EXPECT_EQ(GetColorSpaceFromExif(&exif), ExifColorSpace_AdobeRGB);
    VYRColorManagementProfile profile(API_LCMS);
    ASSERT_TRUE(profile.CreateFromVYRExif(&exif));
    EXPECT_TRUE(profile.Is_AdobeRGB());
    EXPECT_EQ(GetICCProfileIDFromExif(&exif), ProfileID_AdobeRGB);
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadCameraFile, ::testing::Values("jpg", "tif", "png"));

TEST(ReadImageMetadata, EmbeddedProfileAndPlainFiles) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const std::string path = TempDir() + "/plain.png";
    VYRMemoryImage image(8, 8, VYRPixelType(3, PixelSize_8U, PixelFormat_RGB));
    std::string error;
    const std::vector<unsigned char> adobe(AdobeRGB_ICC, AdobeRGB_ICC + kAdobeRGBProfileBytes);
    ASSERT_TRUE(vyr_imagefile::WriteImageFile(path, image, adobe, error)) << error;
    ImageMetadata md;
    ASSERT_TRUE(vyr_cli::ReadImageMetadata(path, md, error)) << error;
    EXPECT_EQ(md.iccProfile, adobe);
    EXPECT_TRUE(md.exif.empty());
    EXPECT_EQ(md.exifColorSpace, -1);
    // A codec's profile in the record stays; Exiv2's fills an empty record.
    VYRExif exif;
    vyr_cli::FillExifFromMetadata(md, exif);
    const VYRPropertyItem* held = nullptr;
    ASSERT_TRUE(VYRExif_GetPropertyItemReference(&exif, VYRICCProfilePropertyID(), &held));
    EXPECT_EQ(held->GetValueSize(), adobe.size());
    std::vector<unsigned char> other(100, 7);
    VYRExif withCodecs;
    ASSERT_TRUE(withCodecs.SetBytes(VYRICCProfilePropertyID(), other.data(), uint32_t(other.size())));
    vyr_cli::FillExifFromMetadata(md, withCodecs);
    ASSERT_TRUE(VYRExif_GetPropertyItemReference(&withCodecs, VYRICCProfilePropertyID(), &held));
    EXPECT_EQ(held->GetValueSize(), other.size());

    EXPECT_FALSE(vyr_cli::ReadImageMetadata(TempDir() + "/missing.jpg", md, error));
    EXPECT_NE(error.find("missing.jpg"), std::string::npos) << error;
    const std::string text = WriteTempFile("not-an-image.jpg", "hello", 5);
    EXPECT_FALSE(vyr_cli::ReadImageMetadata(text, md, error));
    EXPECT_NE(error.find("not-an-image.jpg"), std::string::npos) << error;
}

// Exiv2 refuses a JPEG or PNG whose profile it finds malformed; the rest of
// the metadata is still read.
class ReadWithMalformedProfile : public ::testing::TestWithParam<const char*> {};

TEST_P(ReadWithMalformedProfile, KeepsTheRestOfTheMetadata) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const std::vector<unsigned char> gray = ReadFile(kFreeGray);
    ASSERT_GT(gray.size(), 200u);
    const std::string truncated = WriteTempFile("truncated.icc", gray.data(), 200);
    const std::string path = MakeCameraFile(GetParam(), "malformed", "'-ICC_Profile<=" + truncated + "'");
    ASSERT_FALSE(path.empty());
    ImageMetadata md;
    std::string error;
    ASSERT_TRUE(vyr_cli::ReadImageMetadata(path, md, error)) << error;
    EXPECT_EQ(md.orientation, 6);
    EXPECT_EQ(md.interopIndex, "R03");
    EXPECT_NE(md.xmp.find("Tower at noon"), std::string::npos);
    EXPECT_FALSE(md.iptc.empty());
    if (std::string(GetParam()) == "jpg") {
        EXPECT_FALSE(md.profileProblem.empty());
        EXPECT_TRUE(md.iccProfile.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadWithMalformedProfile, ::testing::Values("jpg", "png", "tif"));

struct WriteCase {
    const char* name;
    const char* from;           // source file's extension
    const char* to;             // output file's extension
    OutputColorSpace space;     // the destination profile's colour space
};

class WriteConverted : public ::testing::TestWithParam<WriteCase> {};

// The pipeline's order: the codec writes the converted pixels with the
// destination profile, then the metadata read from the source goes in.
TEST_P(WriteConverted, KeepsThePhotographsMetadataAndTheNewProfile) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const WriteCase& c = GetParam();
    const std::string source = MakeCameraFile(c.from);
    ASSERT_FALSE(source.empty());
    ImageMetadata md;
    std::string error;
    ASSERT_TRUE(vyr_cli::ReadImageMetadata(source, md, error)) << error;

    VYRImage pixels;
    vyr_imagefile::ImageFileInfo info;
    ASSERT_TRUE(vyr_imagefile::ReadImageFile(source, pixels, info, error)) << error;
    std::vector<unsigned char> icc;
    if (c.space == OutputColorSpace::sRGB) icc.assign(sRGB_ICC, sRGB_ICC + kSRGBProfileBytes);
    else if (c.space == OutputColorSpace::AdobeRGB) icc.assign(AdobeRGB_ICC, AdobeRGB_ICC + kAdobeRGBProfileBytes);
    else icc = ReadFile(kColordProPhoto);
    ASSERT_FALSE(icc.empty());
    const std::string out = TempDir() + "/converted-" + c.name + "." + c.to;
    ASSERT_TRUE(vyr_imagefile::WriteImageFile(out, pixels, icc, error)) << error;
    VYRImage before;
    vyr_imagefile::ImageFileInfo beforeInfo;
    ASSERT_TRUE(vyr_imagefile::ReadImageFile(out, before, beforeInfo, error)) << error;

    ASSERT_TRUE(vyr_cli::WriteImageMetadata(out, md, c.space, error)) << error;

    // The pixels and the profile are the codec's.
    VYRImage after;
    vyr_imagefile::ImageFileInfo afterInfo;
    ASSERT_TRUE(vyr_imagefile::ReadImageFile(out, after, afterInfo, error)) << error;
    EXPECT_EQ(afterInfo.iccProfile, icc);
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < 48; ++y)
            ASSERT_EQ(0, std::memcmp(static_cast<const unsigned char*>(before.GetChannelBufferAddress(p)) +
                                         std::size_t(y) * before.GetRowByteSize(),
                                     static_cast<const unsigned char*>(after.GetChannelBufferAddress(p)) +
                                         std::size_t(y) * after.GetRowByteSize(),
                                     64))
                << "plane " << p << " row " << y;

    const ExifTool tags(out);
    EXPECT_EQ(tags["IFD0:Make"], "Canon") << tags.json;
    EXPECT_EQ(tags["IFD0:Model"], "EOS 5D");
    EXPECT_EQ(tags["IFD0:Orientation"], "6");
    EXPECT_EQ(tags["IFD0:Artist"], "Ann Example");
    EXPECT_EQ(tags["IFD0:Copyright"], "(c) Ann Example");
    EXPECT_EQ(tags["IFD0:XResolution"], "300");
    EXPECT_EQ(tags["IFD0:YResolution"], "300");
    EXPECT_EQ(tags["IFD0:ResolutionUnit"], "2");
    EXPECT_EQ(tags["ExifIFD:DateTimeOriginal"], "2024:05:06 07:08:09");
    EXPECT_EQ(tags["ExifIFD:ExposureTime"], "0.008");
    EXPECT_EQ(tags["ExifIFD:FNumber"], "8");
    EXPECT_EQ(tags["GPS:GPSLatitude"], "48.8584");
    EXPECT_EQ(tags["GPS:GPSLongitude"], "2.2945");
    EXPECT_EQ(tags["XMP-dc:Title"], "Tower at noon");
    EXPECT_EQ(tags["IPTC:City"], "Paris");
    EXPECT_EQ(tags["IPTC:Keywords"], "colour");
    EXPECT_FALSE(tags.Has("ThumbnailImage")) << tags.json;
    EXPECT_FALSE(tags.Has("ThumbnailOffset"));
    const bool srgb = c.space == OutputColorSpace::sRGB;
    EXPECT_EQ(tags["ExifIFD:ColorSpace"], srgb ? "1" : "65535");
    EXPECT_EQ(tags["XMP-exif:ColorSpace"], srgb ? "1" : "65535");
    EXPECT_EQ(tags["InteropIFD:InteropIndex"],
              srgb ? "R98" : c.space == OutputColorSpace::AdobeRGB ? "R03" : "");
    // The format's own resolution field.
    const std::string to = c.to;
    if (to == "jpg") {
        EXPECT_EQ(tags["JFIF:XResolution"], "300");
        EXPECT_EQ(tags["JFIF:ResolutionUnit"], "1");
    } else if (to == "png") {
        EXPECT_EQ(tags["PNG-pHYs:PixelsPerUnitX"], "11811");
        EXPECT_EQ(tags["PNG-pHYs:PixelUnits"], "1");
    }
    // The written file reads back with the same declaration.
    ImageMetadata again;
    ASSERT_TRUE(vyr_cli::ReadImageMetadata(out, again, error)) << error;
    EXPECT_EQ(again.orientation, 6);
    EXPECT_EQ(again.iccProfile, icc);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteConverted,
    ::testing::Values(WriteCase{"JpegToJpegSRGB", "jpg", "jpg", OutputColorSpace::sRGB},
                      WriteCase{"JpegToTiffAdobe", "jpg", "tif", OutputColorSpace::AdobeRGB},
                      WriteCase{"JpegToPngProPhoto", "jpg", "png", OutputColorSpace::Other},
                      WriteCase{"TiffToJpegAdobe", "tif", "jpg", OutputColorSpace::AdobeRGB},
                      WriteCase{"TiffToTiffSRGB", "tif", "tif", OutputColorSpace::sRGB},
                      WriteCase{"PngToPngSRGB", "png", "png", OutputColorSpace::sRGB},
                      WriteCase{"PngToTiffProPhoto", "png", "tif", OutputColorSpace::Other}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteImageMetadata, RefusesWhatIsNotAnImage) {
    ImageMetadata md;
    md.xResolution = md.yResolution = 300;
    md.resolutionUnit = 2;
    std::string error;
    const std::string text = WriteTempFile("written.png", "hello", 5);
    EXPECT_FALSE(vyr_cli::WriteImageMetadata(text, md, OutputColorSpace::sRGB, error));
    EXPECT_NE(error.find("written.png"), std::string::npos) << error;
}

TEST(WriteImageMetadata, NothingToCarryLeavesTheFileAsItWas) {
    VYRMemoryImage image(8, 8, VYRPixelType(3, PixelSize_8U, PixelFormat_RGB));
    std::string error;
    const std::string out = TempDir() + "/untouched.jpg";
    ASSERT_TRUE(vyr_imagefile::WriteImageFile(out, image, std::vector<unsigned char>(sRGB_ICC, sRGB_ICC + kSRGBProfileBytes), error));
    const std::vector<unsigned char> before = ReadFile(out);
    ASSERT_TRUE(vyr_cli::WriteImageMetadata(out, ImageMetadata(), OutputColorSpace::sRGB, error)) << error;
    EXPECT_EQ(ReadFile(out), before);
}

// Exiv2 rewrites a TIFF file's directory around the codec's strips: a 16-bit
// file with alpha keeps its samples, its alpha and its profile.
TEST(WriteImageMetadata, SixteenBitTiffWithAlphaKeepsItsPixels) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const std::string source = MakeCameraFile("jpg");
    ASSERT_FALSE(source.empty());
    ImageMetadata md;
    std::string error;
    ASSERT_TRUE(vyr_cli::ReadImageMetadata(source, md, error)) << error;
    VYRMemoryImage image(40, 30, VYRPixelType(4, PixelSize_16U, PixelFormat_RGB));
    for (int p = 0; p < 4; ++p)
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                reinterpret_cast<uint16_t*>(static_cast<unsigned char*>(image.GetChannelBufferAddress(p)) +
                                            std::size_t(y) * image.GetRowByteSize())[x] =
                    uint16_t((x * 1601 + y * 3203 + p * 12007) % 65536);
    const std::vector<unsigned char> icc = ReadFile(kArgyllProPhoto);
    const std::string out = TempDir() + "/deep.tif";
    ASSERT_TRUE(vyr_imagefile::WriteImageFile(out, image, icc, error)) << error;
    ASSERT_TRUE(vyr_cli::WriteImageMetadata(out, md, OutputColorSpace::Other, error)) << error;
    VYRImage after;
    vyr_imagefile::ImageFileInfo info;
    ASSERT_TRUE(vyr_imagefile::ReadImageFile(out, after, info, error)) << error;
    EXPECT_TRUE(info.hasAlpha);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(info.iccProfile, icc);
    for (int p = 0; p < 4; ++p)
        for (int y = 0; y < 30; ++y)
            ASSERT_EQ(0, std::memcmp(static_cast<const unsigned char*>(image.GetChannelBufferAddress(p)) +
                                         std::size_t(y) * image.GetRowByteSize(),
                                     static_cast<const unsigned char*>(after.GetChannelBufferAddress(p)) +
                                         std::size_t(y) * after.GetRowByteSize(),
                                     80))
                << "plane " << p << " row " << y;
    const ExifTool tags(out);
    EXPECT_EQ(tags["IFD0:Orientation"], "6");
    EXPECT_EQ(tags["IFD0:XResolution"], "300");
    EXPECT_EQ(tags["ExifIFD:ColorSpace"], "65535");
    EXPECT_EQ(tags["InteropIFD:InteropIndex"], "");
    EXPECT_FALSE(tags.Has("ComponentsConfiguration")) << tags.json;  // JPEG's, not the TIFF's
}

}  // namespace
