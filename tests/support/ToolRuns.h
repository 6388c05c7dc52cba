// Running the command-line tool and other programs from a test, and small
// images for them.
#pragma once

#include <string>
#include <vector>

#include "host/image/VYRImage.h"

namespace vyr_test {

// Runs `command` through the shell with its output and errors captured;
// returns its exit status (-1 when it did not exit).
int RunCommand(const std::string& command, std::string* output = nullptr);
// Runs vyrcolor-cli with `arguments`.
int RunCli(const std::string& arguments, std::string* output = nullptr);
// Runs Debian's python3 (the one that has python3-pil) on `script`, with
// the arguments after it.
int RunPython(const std::string& script, const std::string& arguments, std::string* output = nullptr);

// A planar 16-bit RGB image from 16-bit samples, three a pixel, row by row.
void FillRgb16(VYRImage& image, const std::vector<uint16_t>& rgb);
uint16_t Sample16(const VYRImage& image, int plane, int x, int y);

}  // namespace vyr_test
