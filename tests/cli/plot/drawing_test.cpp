// One drawing description, two writers: the PNG and the SVG show the same
// shapes and colours, and text of any kind stays well-formed XML.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "cli/plot/Drawing.h"
#include "support/TestSupport.h"
#include "support/ToolRuns.h"

using namespace vyr_plot;
using namespace vyr_test;

namespace {

Drawing Sample() {
    Drawing d(120, 80, {1, 1, 1, 1});
    const Colour red{0.8, 0.1, 0.1, 1}, blue{0.1, 0.2, 0.9, 0.5}, ink{0, 0, 0, 1};
    d.Rect({10, 10}, 40, 30, &red, nullptr);
    d.Circle({90, 25}, 15, &blue, &ink, 1);
    d.Polygon({{10, 70}, {50, 50}, {50, 70}}, nullptr, &ink, 2, true);
    d.Text({60, 75}, "a < b & \"c\" \xCE\x94" "E\x01", 10, ink, Anchor::Middle, true, -10);
    // A 2x1 raster, enlarged into 20x10: left green, right see-through.
    d.Raster({60, 50}, 20, 10, 2, 1, {0, 255, 0, 255, 0, 0, 0, 0});
    return d;
}

const char* kReadBoth = R"(
import sys, xml.etree.ElementTree as ET
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGBA')
for x, y in ((30, 25), (90, 25), (65, 55), (75, 55), (5, 5)):
    print('png', x, y, *im.getpixel((x, y)))
ns = '{http://www.w3.org/2000/svg}'
root = ET.parse(sys.argv[2]).getroot()
for e in root:
    print('svg', e.tag[len(ns):], e.get('fill'), e.get('fill-opacity'), e.get('stroke-dasharray') is not None,
          (e.text or '').encode('unicode_escape').decode())
)";

TEST(Drawing, PngAndSvgShowTheSame) {
    const Drawing d = Sample();
    const std::string png = TempDir() + "/drawing.png", svg = TempDir() + "/drawing.svg";
    std::string error;
    ASSERT_TRUE(WriteDrawing(d, png, error)) << error;
    ASSERT_TRUE(WriteDrawing(d, svg, error)) << error;
    std::string out;
    ASSERT_EQ(RunPython(kReadBoth, png + " " + svg, &out), 0) << out;
    // Cairo's pixels: the rectangle's red, the half-transparent blue over
    // white, the raster's green cell, and white where its cell is clear
    // (within a code of Cairo's 8-bit compositing).
    const struct {
        const char* at;
        int rgba[4];
    } pixels[] = {{"png 30 25 ", {204, 25, 25, 255}},
                  {"png 90 25 ", {140, 153, 242, 255}},
                  {"png 65 55 ", {0, 255, 0, 255}},
                  {"png 75 55 ", {255, 255, 255, 255}}};
    for (const auto& p : pixels) {
        const std::size_t found = out.find(p.at);
        ASSERT_NE(found, std::string::npos) << out;
        int v[4];
        ASSERT_EQ(std::sscanf(out.c_str() + found + std::strlen(p.at), "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]), 4);
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(v[c], p.rgba[c], 1) << p.at << c;
    }
    // The same items in the SVG, after its white background, in the colours
    // Cairo painted.
    EXPECT_NE(out.find("svg rect rgb(255,255,255) None False"), std::string::npos) << out;
    EXPECT_NE(out.find("svg rect rgb(204,25,25) None False"), std::string::npos) << out;
    EXPECT_NE(out.find("svg circle rgb(25,51,230) 0.5 False"), std::string::npos) << out;
    EXPECT_NE(out.find("svg path none None True"), std::string::npos) << out;
    EXPECT_NE(out.find("svg image None None False"), std::string::npos) << out;
    // Text escaped, UTF-8 kept, the control character dropped.
    EXPECT_NE(out.find("svg text rgb(0,0,0) None False a < b & \"c\" \\u0394E\n"), std::string::npos) << out;
}

// Text from files (a profile's description, a file name) may be Latin-1 or
// broken UTF-8: every byte that is not valid UTF-8 becomes U+FFFD, so that
// the SVG stays well-formed XML.
TEST(Drawing, SvgTextIsValidUtf8WhateverTheBytes) {
    Drawing d(40, 20, {1, 1, 1, 1});
    // Latin-1 e acute, a stray continuation byte, an overlong slash, a UTF-16
    // surrogate, a truncated sequence; then valid two- and four-byte ones.
    d.Text({1, 10}, "caf\xE9 \x80 \xC0\xAF \xED\xA0\x80 \xE2\x82 \xC3\xA9 \xF0\x9F\x8E\xA8", 10, {0, 0, 0, 1});
    const std::string svg = TempDir() + "/latin1.svg";
    std::string error;
    ASSERT_TRUE(WriteDrawing(d, svg, error)) << error;
    std::string out;
    ASSERT_EQ(RunPython("import sys, xml.etree.ElementTree as ET\n"
                        "t = [e.text for e in ET.parse(sys.argv[1]).getroot() if e.text][0]\n"
                        "print(t.encode('unicode_escape').decode())\n",
                        svg, &out),
              0)
        << out;
    EXPECT_EQ(out, "caf\\ufffd \\ufffd \\ufffd\\ufffd \\ufffd\\ufffd\\ufffd \\ufffd\\ufffd \\xe9 \\U0001f3a8\n");
}

TEST(Drawing, RefusesOtherFilesAndUnwritablePlaces) {
    std::string error;
    EXPECT_FALSE(WriteDrawing(Sample(), TempDir() + "/drawing.pdf", error));
    EXPECT_NE(error.find(".svg or .png"), std::string::npos) << error;
    EXPECT_FALSE(WriteDrawing(Sample(), "/nonexistent/dir/d.svg", error));
    EXPECT_NE(error.find("/nonexistent/dir/d.svg"), std::string::npos) << error;
    EXPECT_FALSE(WriteDrawing(Sample(), "/nonexistent/dir/d.png", error));
    EXPECT_NE(error.find("/nonexistent/dir/d.png"), std::string::npos) << error;
}

}  // namespace
