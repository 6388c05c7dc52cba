// What an ICC profile says about itself, read from its bytes with Little CMS
// whichever engine the tool converts on: the facts `info` prints and the
// description by which every message names a profile.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vyr_cli {

struct ProfileFacts {
    std::size_t size = 0;
    std::string description, copyright;  // "" when the profile has none
    std::string version;                 // "4.3.0"
    std::string deviceClass;             // header signature: "mntr", "scnr", ...
    std::string deviceClassName;         // "display device", "input device", ...
    std::string colorSpace, connectionSpace;  // signatures without trailing blanks: "RGB", "GRAY", "XYZ", "Lab"
    int intent = 0;                      // header rendering intent 0..3
    std::string intentName;              // "perceptual", "relative colorimetric", ...
    bool hasWhitePoint = false;          // the media white point tag (wtpt)
    double whitePoint[3] = {0, 0, 0};    // its XYZ
    double illuminant[3] = {0, 0, 0};    // the header's connection-space illuminant
    std::string model;                   // "matrix/TRC", "gray TRC", "table", "table and matrix/TRC",
                                         // "named colours", "none"
    std::vector<std::string> tables;     // the A2Bn/B2An/D2Bn/B2Dn tags it holds
    std::vector<std::string> tags;       // every tag signature, in the profile's order
    std::string profileId;               // 32 hex digits; "" when the header's id is zero
    std::string created;                 // "2024-05-06 07:08:09"; "" when unset
    std::string creator;                 // header creator signature
};

// Reads the profile at `bytes`; false, with the cause in `error`, when the
// bytes are not a profile Little CMS opens.
bool ReadProfileFacts(const unsigned char* bytes, std::size_t size, ProfileFacts& facts, std::string& error);

// The profile's description read with Little CMS from its bytes; "" when it
// has none or the bytes do not open.
std::string DescriptionOf(const std::vector<unsigned char>& bytes);

}  // namespace vyr_cli
