// An animated PNG (APNG, as Pillow writes it) is refused by name with its
// frame count, never converted into its default image alone; a still PNG
// from the same writer reads.
#include <gtest/gtest.h>

#include <string>

#include "cli/imagefile/ImageBands.h"
#include "support/CommandOutput.h"
#include "support/TestSupport.h"

using namespace vyr_test;

TEST(AnimatedPng, RefusedByNameWithItsFrames) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "python3-pil is not installed";
    const std::string dir = TempDir();
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "d = sys.argv[1]\n"
        "frames = [Image.new('RGB', (16, 9), c) for c in ((200, 10, 10), (10, 200, 10), (10, 10, 200))]\n"
        "frames[0].save(d + '/animated.png', save_all=True, append_images=frames[1:], duration=100, loop=0)\n"
        "frames[0].save(d + '/still.png')\n";
    const std::string scriptPath = WriteTempFile("apng.py", script.data(), script.size());
    std::string output;
    ASSERT_EQ(RunCommand("/usr/bin/python3 " + scriptPath + " " + dir, &output), 0) << output;

    vyr_imagefile::ImageFileInfo info;
    std::string error;
    EXPECT_FALSE(vyr_imagefile::OpenBandReader(dir + "/animated.png", 1LL << 30, info, error));
    EXPECT_NE(error.find("an animated PNG (APNG) of 3 frames"), std::string::npos) << error;
    error.clear();
    EXPECT_TRUE(vyr_imagefile::OpenBandReader(dir + "/still.png", 1LL << 30, info, error)) << error;
}
