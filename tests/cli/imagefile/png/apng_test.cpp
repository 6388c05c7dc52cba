// Animated PNGs (APNG) in the PNG room: a file written by Pillow read as
// pages (its images as shown) and as stored frames (each frame's own
// rectangle and fcTL fields), and the canvas's "over" blend of partly
// transparent frames, which the APNG rules define and Pillow does not
// follow (it pastes through the alpha), against the rule's own arithmetic.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/imagefile/ImageBands.h"
#include "cli/imagefile/png/ApngCanvas.h"
#include "support/CommandOutput.h"
#include "support/TestSupport.h"

using namespace vyr_test;

TEST(AnimatedPng, PagesAsShownAndFramesAsStored) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "python3-pil is not installed";
    const std::string dir = TempDir();
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "d = sys.argv[1]\n"
        "frames = [Image.new('RGB', (16, 9), (200, 10, 10))]\n"
        "f = frames[0].copy(); f.paste((10, 200, 10), (3, 2, 7, 5)); frames.append(f)\n"
        "f = f.copy(); f.paste((10, 10, 200), (10, 6, 16, 9)); frames.append(f)\n"
        "frames[0].save(d + '/animated.png', save_all=True, append_images=frames[1:], duration=[100, 30, 2000], loop=7)\n";
    const std::string scriptPath = WriteTempFile("apng.py", script.data(), script.size());
    std::string output;
    ASSERT_EQ(RunCommand("/usr/bin/python3 " + scriptPath + " " + dir, &output), 0) << output;

    vyr_imagefile::ImageFileInfo info;
    std::string error;
    std::unique_ptr<vyr_imagefile::BandReader> reader =
        vyr_imagefile::OpenBandReader(dir + "/animated.png", 1LL << 30, info, error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(info.pages, 3);
    EXPECT_EQ(info.animation.frames, 3);
    EXPECT_EQ(info.animation.loops, 7u);
    EXPECT_TRUE(info.animation.defaultImageIsFrame);
    EXPECT_EQ(info.frame.delayNumerator * 1000 / info.frame.delayDenominator, 100);

    // As stored: the rectangles Pillow wrote for what changed.
    struct Stored {
        int width, height, x, y, milliseconds;
    } stored[] = {{4, 3, 3, 2, 30}, {6, 3, 10, 6, 2000}};
    for (int page = 1; page < 3; ++page) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(reader->ReadFrame(page, 1LL << 30, info, error)) << error;
        const Stored& s = stored[page - 1];
        EXPECT_EQ(reader->Width(), s.width);
        EXPECT_EQ(reader->Height(), s.height);
        EXPECT_EQ(info.frame.x, s.x);
        EXPECT_EQ(info.frame.y, s.y);
        EXPECT_EQ(info.frame.delayNumerator * 1000 / info.frame.delayDenominator, s.milliseconds);
        std::vector<unsigned char> rows(reader->RowBytes() * std::size_t(reader->Height()));
        ASSERT_TRUE(reader->ReadRows(rows.data(), reader->Height(), error)) << error;
        EXPECT_EQ(rows[0], 10);  // the changed colour, at the rectangle's corner
        EXPECT_EQ(rows[page == 1 ? 1 : 2], 200);
    }

    // As shown: the last page opened on its own is the whole canvas, both changes on it.
    reader = vyr_imagefile::OpenBandReader(dir + "/animated.png", 1LL << 30, 2, info, error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(info.page, 2);
    ASSERT_EQ(reader->Width(), 16);
    ASSERT_EQ(reader->Height(), 9);
    std::vector<unsigned char> canvas(reader->RowBytes() * 9);
    ASSERT_TRUE(reader->ReadRows(canvas.data(), 9, error)) << error;
    const auto at = [&](int x, int y, int c) { return canvas[(std::size_t(y) * 16 + std::size_t(x)) * 3 + std::size_t(c)]; };
    EXPECT_EQ(at(0, 0, 0), 200);
    EXPECT_EQ(at(4, 3, 1), 200);
    EXPECT_EQ(at(12, 7, 2), 200);
    EXPECT_FALSE(reader->ReadPage(3, 1LL << 30, info, error));
    EXPECT_NE(error.find("no page 4 (the animated PNG holds 3 frames)"), std::string::npos) << error;
}

TEST(AnimatedPng, OverBlendsByThePorterDuffRule) {
    // Two RGBA pixels: one opaque, one half transparent, under a frame of
    // two half-transparent pixels, 8 and 16 bits.
    for (const int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        const std::uint32_t top = bits == 8 ? 255 : 65535;
        const std::uint32_t under[2][4] = {{top, 0, 0, top}, {0, 0, top, top / 2}};
        const std::uint32_t frame[2][4] = {{0, top, 0, top / 2}, {0, top, 0, top / 4}};
        vyr_imagefile::ApngCanvas canvas;
        std::string error;
        ASSERT_TRUE(canvas.Create(2, 1, 4, bits, error));
        auto pack = [&](const std::uint32_t (&px)[2][4]) {
            std::vector<unsigned char> row(canvas.RowBytes());
            for (int i = 0; i < 8; ++i) {
                if (bits == 8) row[std::size_t(i)] = (unsigned char)px[i / 4][i % 4];
                else reinterpret_cast<std::uint16_t*>(row.data())[i] = std::uint16_t(px[i / 4][i % 4]);
            }
            return row;
        };
        vyr_imagefile::AnimationFrame replace, over;
        over.blend = 1;
        const std::vector<unsigned char> first = pack(under), second = pack(frame);
        ASSERT_TRUE(canvas.Draw(first.data(), 2, 1, replace, true, error));
        canvas.Dispose();
        ASSERT_TRUE(canvas.Draw(second.data(), 2, 1, over, false, error));
        for (int p = 0; p < 2; ++p) {
            // a = as + ad (1 - as); c = (cs as + cd ad (1 - as)) / a
            const double as = frame[p][3] / double(top), ad = under[p][3] / double(top);
            const double a = as + ad * (1 - as);
            for (int c = 0; c < 4; ++c) {
                const double expected = c == 3 ? a * top : (frame[p][c] * as + under[p][c] * ad * (1 - as)) / a;
                const std::uint32_t got = bits == 8 ? canvas.Row(0)[p * 4 + c]
                                                    : reinterpret_cast<const std::uint16_t*>(canvas.Row(0))[p * 4 + c];
                EXPECT_NEAR(double(got), expected, 0.5 + 1e-9) << "pixel " << p << " sample " << c;
            }
        }
    }
}
