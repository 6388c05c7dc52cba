// The tool's metadata reader, and the record the codecs write with the
// pixels, on files made by Pillow and exiftool, with what survives checked by
// exiftool (and Pillow for PNG's eXIf).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/imagefile/ImageBands.h"
#include "cli/imagefile/ImageFile.h"
#include "cli/metadata/ImageMetadata.h"
#include "cli/metadata/MetadataForOutput.h"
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
    // The exit status is dropped, so a failed run shows up only as lookups that find nothing. The
    // path goes to the shell in single quotes and must not contain one itself.
    explicit ExifTool(const std::string& path) { Run("exiftool -j -n -G1 '" + path + "'", &json); }
    // Keys carry the group that -G1 puts in front, as in "IFD0:Make". The tests below compare a
    // tag that should be absent with an empty string.
    std::string operator[](const std::string& key) const { return JsonMember(json, key); }
    // Searches the whole JSON text, so it finds a tag name in whichever group it stands. That
    // suits checks that a tag is nowhere in the file.
    bool Has(const std::string& text) const { return json.find(text) != std::string::npos; }
};

// The parameter is the file extension handed to MakeCameraFile; the fixture keeps no state of its
// own.
class ReadCameraFile : public ::testing::TestWithParam<const char*> {};

TEST_P(ReadCameraFile, FindsWhatExiftoolWrote) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const std::string path = MakeCameraFile(GetParam());
    ASSERT_FALSE(path.empty());
    ImageMetadata md;
    std::string error;
    ASSERT_TRUE(vyr_cli::ReadImageMetadata(path, md, error)) << error;
    // 0xFFFF is Exif's "uncalibrated". Alone it names no colour space; together with the
    // interoperability index R03 it is the usual camera declaration of Adobe RGB, which the end of
    // this test relies on.
    EXPECT_EQ(md.exifColorSpace, 0xFFFF);
    EXPECT_EQ(md.interopIndex, "R03");
    EXPECT_EQ(md.orientation, 6);
    EXPECT_EQ(md.xResolution, 300);
    EXPECT_EQ(md.yResolution, 300);
    EXPECT_EQ(md.resolutionUnit, 2);
    EXPECT_FALSE(md.exif.empty());
    EXPECT_NE(md.xmp.find("Tower at noon"), std::string::npos);
    EXPECT_FALSE(md.iptc.empty());
    // Of the three formats, only the JPEG is expected to report a thumbnail.
    EXPECT_EQ(md.hadThumbnail, std::string(GetParam()) == "jpg");
    // Returns the first summary entry with this name. A missing name gives an empty string, so the
    // comparison fails with a readable message. It is spelled std::string() because both returns
    // must deduce the same type.
    auto value = [&](const std::string& name) {
        for (const auto& entry : md.summary)
            if (entry.first == name) return entry.second;
        return std::string();
    };
    EXPECT_EQ(value("camera"), "Canon EOS 5D");
    EXPECT_EQ(value("date taken"), "2024:05:06 07:08:09");
    EXPECT_EQ(value("artist"), "Ann Example");
    EXPECT_EQ(value("copyright"), "(c) Ann Example");
    // Latitude first, then longitude, in signed decimal degrees with six decimals.
    EXPECT_EQ(value("GPS position"), "48.858400, 2.294500");

    // The library's profile-from-metadata path then decides Adobe RGB (1998)
    // for this file, in every format.
    VYRExif exif;
    // One filled record serves three separate lookups below: the colour space, a profile built
    // from the record, and the profile ID. They have to agree, or the same photograph would get a
    // different source profile depending on which one a caller uses.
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
    // The pixel values are never set because nothing below looks at them; only the profile and the
    // metadata are compared.
    VYRMemoryImage image(8, 8, VYRPixelType(3, PixelSize_8U, PixelFormat_RGB));
    std::string error;
    const std::vector<unsigned char> adobe(AdobeRGB_ICC, AdobeRGB_ICC + kAdobeRGBProfileBytes);
    ASSERT_TRUE(vyr_imagefile::WriteImageFile(path, image, adobe, error)) << error;
    ImageMetadata md;
    ASSERT_TRUE(vyr_cli::ReadImageMetadata(path, md, error)) << error;
    EXPECT_EQ(md.iccProfile, adobe);
    EXPECT_TRUE(md.exif.empty());
    // -1 stands for "no such tag". It lies outside the 0 to 65535 a 16-bit Exif value can take, so
    // it cannot be mistaken for a declared colour space.
    EXPECT_EQ(md.exifColorSpace, -1);
    // A codec's profile in the record stays; Exiv2's fills an empty record.
    VYRExif exif;
    vyr_cli::FillExifFromMetadata(md, exif);
    const VYRPropertyItem* held = nullptr;
    ASSERT_TRUE(VYRExif_GetPropertyItemReference(&exif, VYRICCProfilePropertyID(), &held));
    EXPECT_EQ(held->GetValueSize(), adobe.size());
    // 100 bytes is shorter than the 128-byte header of an ICC profile, so the size alone shows
    // below whether this item survived or was replaced by the Adobe profile.
    std::vector<unsigned char> other(100, 7);
    VYRExif withCodecs;
    ASSERT_TRUE(withCodecs.SetBytes(VYRICCProfilePropertyID(), other.data(), uint32_t(other.size())));
    vyr_cli::FillExifFromMetadata(md, withCodecs);
    ASSERT_TRUE(VYRExif_GetPropertyItemReference(&withCodecs, VYRICCProfilePropertyID(), &held));
    EXPECT_EQ(held->GetValueSize(), other.size());

    // Both failures must name the file in the error text. md still holds the earlier result from
    // here on and is not examined again.
    EXPECT_FALSE(vyr_cli::ReadImageMetadata(TempDir() + "/missing.jpg", md, error));
    EXPECT_NE(error.find("missing.jpg"), std::string::npos) << error;
    // The name says JPEG but the content is five bytes of text, so the ending alone must not be
    // enough for a successful read.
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
    // The profile must be longer than 200 bytes for the cut to damage it. The 128-byte header
    // survives whole, but the size it declares is then larger than the data that follows.
    ASSERT_GT(gray.size(), 200u);
    const std::string truncated = WriteTempFile("truncated.icc", gray.data(), 200);
    // exiftool's -TAG<=FILE form sets a tag from a file's content. The inner single quotes keep
    // the shell from taking the < as a redirection.
    const std::string path = MakeCameraFile(GetParam(), "malformed", "'-ICC_Profile<=" + truncated + "'");
    ASSERT_FALSE(path.empty());
    ImageMetadata md;
    std::string error;
    ASSERT_TRUE(vyr_cli::ReadImageMetadata(path, md, error)) << error;
    EXPECT_EQ(md.orientation, 6);
    EXPECT_EQ(md.interopIndex, "R03");
    EXPECT_NE(md.xmp.find("Tower at noon"), std::string::npos);
    EXPECT_FALSE(md.iptc.empty());
    // Only for JPEG does the test fix what becomes of the bad profile: it is reported in
    // profileProblem and not passed on in iccProfile. For PNG and TIFF it asks only that the other
    // metadata is read.
    if (std::string(GetParam()) == "jpg") {
        EXPECT_FALSE(md.profileProblem.empty());
        EXPECT_TRUE(md.iccProfile.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadWithMalformedProfile, ::testing::Values("jpg", "png", "tif"));

struct WriteCase {
    // Used as the test's name suffix and inside the output file names, so it must be unique among
    // the cases and use only characters GoogleTest accepts in a name.
    const char* name;
    const char* from;           // source file's extension
    const char* to;             // output file's extension
    // Decides both which ICC profile is embedded and which Exif, XMP and interoperability values
    // are expected afterwards.
    OutputColorSpace space;     // the destination profile's colour space
};

class WriteConverted : public ::testing::TestWithParam<WriteCase> {};

// The pipeline's order: the metadata read from the source is prepared for
// the output, then the codec writes it with the converted pixels and the
// destination profile, in one pass.
TEST_P(WriteConverted, KeepsThePhotographsMetadataAndTheNewProfile) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const WriteCase& c = GetParam();
    const std::string source = MakeCameraFile(c.from);
    ASSERT_FALSE(source.empty());
    ImageMetadata md;
    std::string error;
    ASSERT_TRUE(vyr_cli::ReadImageMetadata(source, md, error)) << error;
    vyr_imagefile::MetadataToWrite record;
    // The destination space is passed in because the colour space declared by the source, Adobe
    // RGB here, would be wrong for pixels under another profile.
    ASSERT_TRUE(vyr_cli::PrepareMetadataToWrite(md, c.space, record, error)) << error;

    VYRImage pixels;
    vyr_imagefile::ImageFileInfo info;
    // No colour conversion is run: the source's pixels are written unchanged under the new
    // profile. That is enough, since the test compares two writes of the same pixels.
    ASSERT_TRUE(vyr_imagefile::ReadImageFile(source, pixels, info, error)) << error;
    std::vector<unsigned char> icc;
    // OutputColorSpace::Other is represented by a ProPhoto profile read from disk, a space for
    // which the checks below expect no interoperability index.
    if (c.space == OutputColorSpace::sRGB) icc.assign(sRGB_ICC, sRGB_ICC + kSRGBProfileBytes);
    else if (c.space == OutputColorSpace::AdobeRGB) icc.assign(AdobeRGB_ICC, AdobeRGB_ICC + kAdobeRGBProfileBytes);
    else icc = ReadFile(kColordProPhoto);
    ASSERT_FALSE(icc.empty());
    // A reference file written without metadata. The result is compared with this file read back,
    // not with the pixels in memory, because JPEG is lossy and would differ from them even when
    // the metadata disturbs nothing.
    const std::string plain = TempDir() + "/plain-" + c.name + "." + c.to;
    ASSERT_TRUE(vyr_imagefile::WriteImageFile(plain, pixels, icc, error)) << error;
    VYRImage before;
    vyr_imagefile::ImageFileInfo beforeInfo;
    ASSERT_TRUE(vyr_imagefile::ReadImageFile(plain, before, beforeInfo, error)) << error;

    const std::string out = TempDir() + "/converted-" + c.name + "." + c.to;
    ASSERT_TRUE(vyr_imagefile::WriteImageFile(out, pixels, icc, record, error)) << error;

    // The pixels and the profile are the codec's, as without the metadata.
    VYRImage after;
    vyr_imagefile::ImageFileInfo afterInfo;
    ASSERT_TRUE(vyr_imagefile::ReadImageFile(out, after, afterInfo, error)) << error;
    EXPECT_EQ(afterInfo.iccProfile, icc);
    // Compares 64 bytes in each of 48 rows for planes 0 to 2. Each image steps by its own row
    // size, so padding at the end of a row is neither compared nor assumed equal.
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
    // In Exif and TIFF, unit 2 means inches, so 300 is dots per inch.
    EXPECT_EQ(tags["IFD0:ResolutionUnit"], "2");
    EXPECT_EQ(tags["ExifIFD:DateTimeOriginal"], "2024:05:06 07:08:09");
    // With -n exiftool prints the plain number: 1/125 s appears as 0.008.
    EXPECT_EQ(tags["ExifIFD:ExposureTime"], "0.008");
    EXPECT_EQ(tags["ExifIFD:FNumber"], "8");
    EXPECT_EQ(tags["GPS:GPSLatitude"], "48.8584");
    EXPECT_EQ(tags["GPS:GPSLongitude"], "2.2945");
    EXPECT_EQ(tags["XMP-dc:Title"], "Tower at noon");
    EXPECT_EQ(tags["IPTC:City"], "Paris");
    EXPECT_EQ(tags["IPTC:Keywords"], "colour");
    // Searched by name in all groups: the JPEG source carries a thumbnail, and none may reach the
    // output.
    EXPECT_FALSE(tags.Has("ThumbnailImage")) << tags.json;
    EXPECT_FALSE(tags.Has("ThumbnailOffset"));
    // The declaration must follow the destination profile: 1 is sRGB, and 65535 is uncalibrated
    // for everything else. The Exif tag and its XMP copy are checked separately, since readers may
    // consult either one.
    const bool srgb = c.space == OutputColorSpace::sRGB;
    EXPECT_EQ(tags["ExifIFD:ColorSpace"], srgb ? "1" : "65535");
    EXPECT_EQ(tags["XMP-exif:ColorSpace"], srgb ? "1" : "65535");
    // R98 goes with sRGB and R03 with Adobe RGB. For any other space the index must be gone; an
    // R03 left over from the source would declare the ProPhoto pixels as Adobe RGB.
    EXPECT_EQ(tags["InteropIFD:InteropIndex"],
              srgb ? "R98" : c.space == OutputColorSpace::AdobeRGB ? "R03" : "");
    // The format's own resolution field.
    const std::string to = c.to;
    if (to == "jpg") {
        EXPECT_EQ(tags["JFIF:XResolution"], "300");
        // JFIF numbers its units differently from Exif: here 1 is inches.
        EXPECT_EQ(tags["JFIF:ResolutionUnit"], "1");
    } else if (to == "png") {
        // pHYs counts pixels per metre, and unit 1 is the metre: 300 / 0.0254 = 11811.02, stored
        // as the whole number 11811.
        EXPECT_EQ(tags["PNG-pHYs:PixelsPerUnitX"], "11811");
        EXPECT_EQ(tags["PNG-pHYs:PixelUnits"], "1");
        // Exif in eXIf, as Pillow reads it, every chunk before the image data.
        std::string pillow;
        // The numbers are Exif tags: 274 is Orientation, 271 Make, 0x8769 the pointer to the Exif
        // directory and 0x829a ExposureTime within it.
        ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + out +
                                 "'); e = im.getexif(); print(e[274], e[271], e.get_ifd(0x8769)[0x829a], "
                                 "'eXIf' if 'exif' in im.info else 'none')\"",
                             &pillow),
                  0)
            << pillow;
        EXPECT_EQ(pillow, "6 Canon 0.008 eXIf\n");
    }
    // exiftool reports structural trouble it meets in a file through this member, so it has to be
    // absent.
    EXPECT_EQ(tags["ExifTool:Warning"], "") << tags.json;
    // The written file reads back with the same declaration.
    ImageMetadata again;
    ASSERT_TRUE(vyr_cli::ReadImageMetadata(out, again, error)) << error;
    EXPECT_EQ(again.orientation, 6);
    EXPECT_EQ(again.iccProfile, icc);
}

// The function at the end names each test after its case instead of its index, so a failure reads
// as .../JpegToTiffAdobe.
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

// What a JPEG segment cannot hold is left out, and said; the rest is written.
TEST(WriteImageMetadata, JpegLeavesOutWhatASegmentCannotHold) {
    VYRMemoryImage image(8, 8, VYRPixelType(3, PixelSize_8U, PixelFormat_RGB));
    vyr_imagefile::MetadataToWrite record;
    // A JPEG segment's length field has 16 bits and counts its own two bytes, which leaves at most
    // 65533 for content. The 70000 spaces exceed that, while the packet stays well-formed XML.
    record.xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>" + std::string(70000, ' ') + "</x:xmpmeta>";
    // One IPTC dataset: the marker 0x1c, record 2, dataset 90, the length 0x0005 in two bytes,
    // then the five letters.
    record.iptc = {0x1c, 2, 90, 0, 5, 'P', 'a', 'r', 'i', 's'};  // City
    vyr_imagefile::OutputGeometry geometry;
    geometry.width = geometry.height = 8;
    std::string error;
    const std::string out = TempDir() + "/too-large.jpg";
    std::unique_ptr<vyr_imagefile::BandWriter> writer = vyr_imagefile::CreateBandWriter(
        out, vyr_imagefile::ImageFile_JPEG, geometry, {}, record, vyr_imagefile::WriteOptions(), error);
    ASSERT_TRUE(writer) << error;
    vyr_imagefile::Band band;
    // One band covers the whole image: 8 rows of RowBytes() bytes each, all mid grey.
    band.rows = 8;
    band.pixels.assign(geometry.RowBytes() * 8, 128);
    // The band is encoded, then written, and Finish closes the file after the last one. LeftOut is
    // read only after that.
    ASSERT_TRUE(writer->EncodeBand(band, error)) << error;
    ASSERT_TRUE(writer->WriteBand(band, error)) << error;
    ASSERT_TRUE(writer->Finish(error)) << error;
    // Dropping the XMP is not an error: every call above succeeds. Exactly one entry also shows
    // that the IPTC was not dropped with it.
    ASSERT_EQ(writer->LeftOut().size(), 1u);
    EXPECT_NE(writer->LeftOut()[0].find("XMP"), std::string::npos) << writer->LeftOut()[0];
    // A plain return, not a skip: the checks above need no outside tools and already count, and
    // only the look with exiftool is omitted.
    if (!HavePillowAndExiftool()) return;
    const ExifTool tags(out);
    EXPECT_EQ(tags["IPTC:City"], "Paris") << tags.json;
}

TEST(WriteImageMetadata, NothingToCarryLeavesTheFileAsWithoutMetadata) {
    VYRMemoryImage image(8, 8, VYRPixelType(3, PixelSize_8U, PixelFormat_RGB));
    std::string error;
    const std::vector<unsigned char> icc(sRGB_ICC, sRGB_ICC + kSRGBProfileBytes);
    vyr_imagefile::MetadataToWrite record;
    // An empty source record must stay empty even though the destination is sRGB; preparing it may
    // not invent a colour space tag.
    ASSERT_TRUE(vyr_cli::PrepareMetadataToWrite(ImageMetadata(), OutputColorSpace::sRGB, record, error)) << error;
    EXPECT_TRUE(record.Empty());
    for (const char* ending : {"jpg", "png", "tif"}) {
        const std::string plain = TempDir() + "/plain." + ending, out = TempDir() + "/untouched." + ending;
        ASSERT_TRUE(vyr_imagefile::WriteImageFile(plain, image, icc, error)) << error;
        ASSERT_TRUE(vyr_imagefile::WriteImageFile(out, image, icc, record, error)) << error;
        // Whole files are compared byte for byte, so an empty record may not add so much as an
        // empty segment, chunk or directory.
        EXPECT_EQ(ReadFile(out), ReadFile(plain)) << ending;
    }
}

// The TIFF writer's Exif directories before the strips: a 16-bit file with
// alpha keeps its samples, its alpha and its profile.
TEST(WriteImageMetadata, SixteenBitTiffWithAlphaKeepsItsPixels) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const std::string source = MakeCameraFile("jpg");
    ASSERT_FALSE(source.empty());
    ImageMetadata md;
    std::string error;
    ASSERT_TRUE(vyr_cli::ReadImageMetadata(source, md, error)) << error;
    VYRMemoryImage image(40, 30, VYRPixelType(4, PixelSize_16U, PixelFormat_RGB));
    // A pattern that differs by column, row and plane, so shifted rows or swapped planes would be
    // noticed. For x=39, y=29, p=3 the sum is 62439 + 92887 + 36021 = 191347, which wraps to
    // 60275. Rows are addressed in bytes first and only then as 16-bit samples, because the row
    // size is in bytes.
    for (int p = 0; p < 4; ++p)
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                reinterpret_cast<uint16_t*>(static_cast<unsigned char*>(image.GetChannelBufferAddress(p)) +
                                            std::size_t(y) * image.GetRowByteSize())[x] =
                    uint16_t((x * 1601 + y * 3203 + p * 12007) % 65536);
    const std::vector<unsigned char> icc = ReadFile(kArgyllProPhoto);
    const std::string out = TempDir() + "/deep.tif";
    vyr_imagefile::MetadataToWrite record;
    ASSERT_TRUE(vyr_cli::PrepareMetadataToWrite(md, OutputColorSpace::Other, record, error)) << error;
    ASSERT_TRUE(vyr_imagefile::WriteImageFile(out, image, icc, record, error)) << error;
    VYRImage after;
    vyr_imagefile::ImageFileInfo info;
    ASSERT_TRUE(vyr_imagefile::ReadImageFile(out, after, info, error)) << error;
    EXPECT_TRUE(info.hasAlpha);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(info.iccProfile, icc);
    // Here the result is compared directly with the image in memory, as the samples must come back
    // exactly. 80 bytes are 40 samples of 2 bytes, and plane 3 is the alpha.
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
    // The destination is again OutputColorSpace::Other, so the source's R03 must be gone and the
    // colour space stays uncalibrated.
    EXPECT_EQ(tags["ExifIFD:ColorSpace"], "65535");
    EXPECT_EQ(tags["InteropIFD:InteropIndex"], "");
    EXPECT_FALSE(tags.Has("ComponentsConfiguration")) << tags.json;  // JPEG's, not the TIFF's
}

}  // namespace
