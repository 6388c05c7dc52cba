// Running the command-line tool and Python (Pillow) from a test, and small
// images for them; other programs run through CommandOutput.h.
#pragma once

#include <string>
#include <vector>

#include "host/image/VYRImage.h"
#include "support/CommandOutput.h"

namespace vyr_test {

// Runs vyrcolor-cli with `arguments`.
int RunCli(const std::string& arguments, std::string* output = nullptr);
// Runs Debian's python3 (the one that has python3-pil) on `script`, with
// the arguments after it.
int RunPython(const std::string& script, const std::string& arguments, std::string* output = nullptr);

// A planar 16-bit RGB image from 16-bit samples, three a pixel, row by row.
void FillRgb16(VYRImage& image, const std::vector<uint16_t>& rgb);
uint16_t Sample16(const VYRImage& image, int plane, int x, int y);

}  // namespace vyr_test
