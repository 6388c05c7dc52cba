// vyrcolor-cli on an Ultra HDR JPEG made here: a Pillow JPEG with a second
// JPEG (the gain map) appended after its EOI, an MPF index listing both, and
// XMP with the hdrgm properties and the container directory. convert writes
// the primary image alone, says so, and claims no gain map in its output;
// info says the file holds one.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/CommandOutput.h"
#include "support/TestSupport.h"
#include "support/ToolRuns.h"

using namespace vyr_test;

namespace {

// argv[1]: the Ultra HDR file; argv[2]: the same primary JPEG alone.
const char kUltraHdrFixture[] = R"PY(
import io, struct, sys
from PIL import Image
img = Image.new('RGB', (48, 32))
img.putdata([(x * 5, y * 7, (x * y) % 256) for y in range(32) for x in range(48)])
buf = io.BytesIO(); img.save(buf, 'JPEG', quality=90); primary = buf.getvalue()
open(sys.argv[2], 'wb').write(primary)
buf = io.BytesIO(); Image.new('L', (12, 8), 128).save(buf, 'JPEG'); gainmap = buf.getvalue()
xmp = ('<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
       '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
       '<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"'
       ' xmlns:hdrgm="http://ns.adobe.com/hdr-gain-map/1.0/"'
       ' xmlns:Container="http://ns.google.com/photos/1.0/container/"'
       ' xmlns:Item="http://ns.google.com/photos/1.0/container/item/"'
       ' hdrgm:Version="1.0" hdrgm:GainMapMax="2.0">'
       '<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Bright sky</rdf:li></rdf:Alt></dc:title>'
       '<Container:Directory><rdf:Seq>'
       '<rdf:li rdf:parseType="Resource"><Container:Item Item:Semantic="Primary" Item:Mime="image/jpeg"/></rdf:li>'
       '<rdf:li rdf:parseType="Resource"><Container:Item Item:Semantic="GainMap" Item:Mime="image/jpeg"'
       ' Item:Length="%d"/></rdf:li>'
       '</rdf:Seq></Container:Directory></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>'
       % len(gainmap)).encode()
app1 = b'http://ns.adobe.com/xap/1.0/\0' + xmp
app1 = b'\xff\xe1' + struct.pack('>H', len(app1) + 2) + app1
def mpf(primary_size, gain_offset):  # CIPA DC-007: version, count, two entries
    entries = struct.pack('>IIIHH', 0x030000, primary_size, 0, 0, 0) + \
              struct.pack('>IIIHH', 0, len(gainmap), gain_offset, 0, 0)
    ifd = struct.pack('>H', 3) + struct.pack('>HHI4s', 0xB000, 7, 4, b'0100')
    ifd += struct.pack('>HHII', 0xB001, 4, 1, 2) + struct.pack('>HHII', 0xB002, 7, 32, 8 + 2 + 3 * 12 + 4)
    body = b'MPF\0' + b'MM\0*' + struct.pack('>I', 8) + ifd + struct.pack('>I', 0) + entries
    return b'\xff\xe2' + struct.pack('>H', len(body) + 2) + body
head = primary[:2] + app1
size = len(head) + len(mpf(0, 0)) + len(primary) - 2
tiff_start = len(head) + 8  # after the marker, its length and "MPF\0"
open(sys.argv[1], 'wb').write(head + mpf(size, size - tiff_start) + primary[2:] + gainmap)
)PY";

// Walks argv[1]'s marker segments to the scans, then to the EOI, and
// fails unless that EOI is the file's last two bytes.
const char kEndOfFirstImage[] = R"PY(
import sys
d = open(sys.argv[1], 'rb').read()
i = 2
while d[i + 1] != 0xDA:
    i += 2 + int.from_bytes(d[i + 2:i + 4], 'big')
while True:
    i = d.index(b'\xff', i + 1)
    if d[i + 1] == 0xD9: break
assert i + 2 == len(d), (i + 2, len(d))
)PY";

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(UltraHdrJpeg, ConvertWritesThePrimaryAloneAndSaysSo) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const std::string dir = TempDir();
    const std::string source = dir + "/ultrahdr.jpg", plain = dir + "/ultrahdr-primary.jpg";
    std::string output;
    ASSERT_EQ(RunPython(kUltraHdrFixture, "'" + source + "' '" + plain + "'", &output), 0) << output;
    // The fixture is what readers of gain maps take for one.
    ASSERT_EQ(RunCommand("exiftool -j -G1 '" + source + "'", &output), 0) << output;
    ASSERT_EQ(JsonMember(output, "MPF0:NumberOfImages"), "2") << output;
    ASSERT_NE(output.find("XMP-hdrgm:Version"), std::string::npos) << output;

    ASSERT_EQ(RunCli("info '" + source + "'", &output), 0) << output;
    EXPECT_NE(output.find("a gain map (Ultra HDR) after the primary image, announced by an MPF index of 2 images, "
                          "XMP hdrgm:Version"),
              std::string::npos)
        << output;
    ASSERT_EQ(RunCli("info '" + plain + "'", &output), 0) << output;
    EXPECT_EQ(output.find("gain map"), std::string::npos) << output;

    const std::string out = dir + "/ultrahdr-out.jpg";
    std::string stdoutText, stderrText;
    ASSERT_EQ(RunCommand(std::string(VYR_CLI_PATH) + " convert '" + source + "' '" + out + "' --quiet --to displayp3",
                         &stdoutText, &stderrText),
              0)
        << stderrText;
    EXPECT_NE(stderrText.find(source + ": the gain map (Ultra HDR) is left out: an MPF index of 2 images"),
              std::string::npos)
        << stderrText;
    const std::string written = FileBytes(out);
    EXPECT_EQ(written.find("MPF"), std::string::npos);
    EXPECT_EQ(written.find("hdrgm"), std::string::npos);
    EXPECT_EQ(written.find("photos/1.0/container"), std::string::npos);
    // One image: the first EOI after the scans ends the file.
    EXPECT_EQ(RunPython(kEndOfFirstImage, "'" + out + "'", &output), 0) << output;
    ASSERT_EQ(RunCommand("exiftool -j -G1 '" + out + "'", &output), 0) << output;
    EXPECT_EQ(JsonMember(output, "XMP-dc:Title"), "Bright sky") << output;  // the rest of the XMP stays
    EXPECT_EQ(output.find("MPF0:"), std::string::npos) << output;

    // The pixels are the primary's, converted as the primary alone is.
    const std::string outPng = dir + "/ultrahdr-out.png", plainPng = dir + "/ultrahdr-primary.png";
    ASSERT_EQ(RunCli("convert '" + source + "' '" + outPng + "' --quiet --to displayp3", &output), 0) << output;
    ASSERT_EQ(RunCli("convert '" + plain + "' '" + plainPng + "' --quiet --to displayp3", &output), 0) << output;
    ASSERT_EQ(RunPython("from PIL import Image\nimport sys\n"
                        "a, b = Image.open(sys.argv[1]), Image.open(sys.argv[2])\n"
                        "assert a.size == (48, 32) and a.mode == b.mode, (a.size, a.mode, b.mode)\n"
                        "assert list(a.getdata()) == list(b.getdata()), 'pixels differ'\n",
                        "'" + outPng + "' '" + plainPng + "'", &output),
              0)
        << output;
}

}  // namespace
