#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "cli/imagefile/ImageBands.h"
#include "cli/imagefile/ImageFileKind.h"
#include "cli/imagefile/InputFile.h"
#include "cli/metadata/ImageMetadata.h"
#include "support/CommandOutput.h"

namespace vyr_cli {
namespace {

using namespace vyr_test;

// Holds the process's soft limit on descriptors at the lowest one free, so
// that no file can be opened (EMFILE) until it goes.
class NoNewDescriptors {
public:
    NoNewDescriptors() {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        const int lowest = ::dup(0);
        ::close(lowest);
        rlimit none = m_saved;
        none.rlim_cur = rlim_t(lowest);
        setrlimit(RLIMIT_NOFILE, &none);
    }
    ~NoNewDescriptors() { setrlimit(RLIMIT_NOFILE, &m_saved); }

private:
    rlimit m_saved{};
};

// Exiv2 reads a JPEG's, PNG's and TIFF's metadata through the descriptor the
// codec reads, opening nothing: with no descriptor left to open, the record
// is still read whole.
TEST(MetadataThroughTheOpenFile, OpensNothingMore) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' runtime opens files of its own (/proc/self/maps) while
    // it checks a call, which the limit refuses.
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#endif
    for (const char* extension : {"jpg", "png", "tif"}) {
        SCOPED_TRACE(extension);
        const std::string path = MakeCameraFile(extension, "descriptor-io");
        ASSERT_FALSE(path.empty());
        vyr_imagefile::InputFile file;
        std::string error;
        ASSERT_TRUE(file.Open(path, error)) << error;
        vyr_imagefile::ImageFileInfo info;
        info.kind = vyr_imagefile::ImageFileKindOf(file);
        auto reader = vyr_imagefile::OpenBandReader(file, vyr_imagefile::kMaxImagePixels, 0, info, error);
        ASSERT_TRUE(reader) << error;
        ImageMetadata md;
        bool read = false;
        {
            NoNewDescriptors limit;
            read = ReadImageMetadata(file, info, md, error);
        }
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(md.format, extension == std::string("jpg") ? "JPEG" : extension == std::string("png") ? "PNG" : "TIFF");
        EXPECT_GT(md.exifTags, 0u);
        EXPECT_EQ(md.orientation, 6);
        EXPECT_EQ(md.interopIndex, "R03");
        EXPECT_GT(md.xmpProperties, 0u);
    }
}

}  // namespace
}  // namespace vyr_cli
