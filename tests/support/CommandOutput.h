// Running other programs from a test (exiftool, iccdump, the tool itself),
// reading what they print, and files they make.
#pragma once

#include <string>
#include <vector>

namespace vyr_test {

// Runs `command` through the shell with stdout and stderr into one text;
// the exit status (-1 when it did not exit).
int RunCommand(const std::string& command, std::string* output = nullptr);
// stdout and stderr apart.
int RunCommand(const std::string& command, std::string* out, std::string* err);
// True when `command` exits with 0 (its output kept out of the test's).
bool Succeeds(const std::string& command);
// What `command` prints, stdout and stderr together, whatever its exit.
std::string OutputOf(const std::string& command);

// The value of the first `"key": value` member in JSON text printed one
// member per line (exiftool -j, vyrcolor-cli info --json): a string without
// its quotes (escapes left as they are), else the raw text up to the end of
// the line without its comma; empty when absent. `from` starts the search.
std::string JsonMember(const std::string& json, const std::string& key, std::size_t from = 0);
// The strings of a one-line array member: ["a", "b"].
std::vector<std::string> JsonStrings(const std::string& json, const std::string& key, std::size_t from = 0);
// Whitespace-separated numbers of a text ("0.9642 1 0.82491") or a one-line
// array ("[0.96, 1, 0.82]").
std::vector<double> Numbers(const std::string& text);

// True when Debian's python3-pil and exiftool are there to make files with.
bool HavePillowAndExiftool();
// A camera-like file in the test's folder, "<name>.<extension>" (jpg, tif,
// png): 64x48 8-bit RGB pixels from Pillow, then exiftool's Exif (an Adobe
// RGB camera's ColorSpace 0xFFFF with InteroperabilityIndex R03, Orientation
// 6, GPS, 300 dpi, exposure, artist and copyright; a thumbnail in JPEG), XMP
// and IPTC; `changes` are further exiftool arguments ("-ColorSpace#=1").
// Empty when a tool failed.
std::string MakeCameraFile(const std::string& extension, const std::string& name = "camera",
                           const std::string& changes = "");

}  // namespace vyr_test
