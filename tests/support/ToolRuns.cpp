/*
 * Builds shell command lines for the command-line tool and Python and hands them to RunCommand,
 * and sets or reads 16-bit samples in planar images. Arguments are pasted in as they are, so
 * callers do any quoting.
 */
#include "support/ToolRuns.h"

#include "support/TestSupport.h"

namespace vyr_test {

int RunCli(const std::string& arguments, std::string* output) {
#ifdef VYR_CLI_PATH
    return RunCommand(std::string(VYR_CLI_PATH) + " " + arguments, output);
#else
    (void)arguments;
    (void)output;
    return -1;
#endif
}

int RunPython(const std::string& script, const std::string& arguments, std::string* output) {
    // Each call writes the same script.py in the temporary folder, replacing the last script.
    const std::string path = WriteTempFile("script.py", script.data(), script.size());
    // Debian's interpreter first: another python3 on the PATH may lack Pillow.
    return RunCommand("$(test -x /usr/bin/python3 && echo /usr/bin/python3 || echo python3) " + path + " " + arguments,
                      output);
}

// Rows are stepped in bytes, as they may be padded, while rgb is packed: at width 4, plane 1 of
// pixel (2, 1) is rgb[(4 + 2) * 3 + 1], index 19.
void FillRgb16(VYRImage& image, const std::vector<uint16_t>& rgb) {
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            for (int p = 0; p < 3; ++p)
                reinterpret_cast<uint16_t*>(static_cast<unsigned char*>(image.GetChannelBufferAddress(p)) +
                                            std::size_t(y) * image.GetRowByteSize())[x] =
                    rgb[(std::size_t(y) * image.GetWidth() + x) * 3 + p];
}

uint16_t Sample16(const VYRImage& image, int plane, int x, int y) {
    return reinterpret_cast<const uint16_t*>(static_cast<const unsigned char*>(image.GetChannelBufferAddress(plane)) +
                                             std::size_t(y) * image.GetRowByteSize())[x];
}

}  // namespace vyr_test
