// Builds the two built-in profiles of the host's image library byte by byte
// from their published colorimetry and writes them as a C++ source file:
//
//   make_builtin_profiles OUTPUT.cpp [--icc DIR]
//
// OUTPUT.cpp is host/icc/BuiltinProfiles.cpp (`cmake --build build --target
// regenerate_builtin_profiles` runs exactly that); with --icc the two profiles
// are also written to DIR/sRGB-builtin.icc and DIR/AdobeRGB1998-builtin.icc for
// inspection with other tools.
//
// Both profiles are ICC version 2.1.0 display-class ('mntr') RGB matrix/TRC
// profiles with an XYZ connection space, written by the library's own
// matrix/TRC writer (profile/MatrixTrcProfileWriter), which also makes the
// library's named and code-point profiles:
//  - sRGB (IEC 61966-2.1): primaries R 0.64,0.33  G 0.30,0.60  B 0.15,0.06,
//    white D65 0.3127,0.3290, the piecewise sRGB curve sampled at 1024 points.
//  - Adobe RGB (1998): primaries R 0.64,0.33  G 0.21,0.71  B 0.15,0.06, white
//    D65, a pure power curve of exponent 563/256 (u8Fixed8 0x0233).
//
// Only the C++ standard library is used, so the generator builds anywhere.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "profile/MatrixTrcProfileWriter.h"

using namespace vyr_internal;

namespace {

using vyr_internal::icc_writer::MatrixTrcDefinition;
using vyr_internal::icc_writer::ToneCurve;

struct ProfileDefinition {
    const char* name;
    MatrixTrcDefinition colorimetry;
    size_t expectedSize;
};

std::vector<uint8_t> BuildProfile(const ProfileDefinition& def) {
    std::vector<uint8_t> bytes(vyr_internal::icc_writer::kMaxMatrixTrcProfileBytes);
    bytes.resize(vyr_internal::icc_writer::WriteMatrixTrcProfile(def.colorimetry, bytes.data(), bytes.size()));
    return bytes;
}

// The sRGB decoding function of IEC 61966-2.1.
double SRGBDecode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

std::string CArray(const char* name, const char* sizeName, const std::vector<uint8_t>& bytes) {
    std::ostringstream out;
    out << "const unsigned char " << name << "[" << sizeName << "] = {\n";
    for (size_t i = 0; i < bytes.size(); i += 16) {
        out << "   ";
        for (size_t j = i; j < i + 16 && j < bytes.size(); ++j) {
            char hex[8];
            std::snprintf(hex, sizeof hex, " 0x%02x,", bytes[j]);
            out << hex;
        }
        out << "\n";
    }
    out << "};\n";
    return out.str();
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
    std::string output, iccDir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--icc") == 0 && i + 1 < argc) {
            iccDir = argv[++i];
        } else if (output.empty() && argv[i][0] != '-') {
            output = argv[i];
        } else {
            output.clear();
            break;
        }
    }
    if (output.empty()) {
        std::cerr << "usage: make_builtin_profiles OUTPUT.cpp [--icc DIR]\n";
        return 2;
    }

    const ProfileDefinition srgb = {
        "sRGB-builtin.icc",
        {"sRGB built-in (IEC 61966-2.1)",
        "No copyright, use freely. Built by the vyrcolor project from the published "
        "colorimetry of IEC 61966-2.1, the default RGB colour space sRGB: red 0.64,0.33, "
        "green 0.30,0.60, blue 0.15,0.06, white D65 0.3127,0.3290. The colorants are "
        "adapted from D65 to D50 with the Bradford transform and the media white point "
        "is the D65 display white. The tone curve holds 1024 samples of the sRGB decoding "
        "function: V/12.92 for V up to 0.04045, else ((V+0.055)/1.055)^2.4, one curve "
        "shared by the red, green and blue channels. This profile was computed, not copied from any other profile.",
        {0.64, 0.33},
        {0.30, 0.60},
        {0.15, 0.06},
        {0.3127, 0.3290},
        {ToneCurve::kSampled, 0, SRGBDecode, 1024},
        false,
        {}},
        3144,
    };
    const ProfileDefinition adobe = {
        "AdobeRGB1998-builtin.icc",
        {"Adobe RGB (1998) built-in",
        "No copyright, use freely. Built by vyrcolor.",
        {0.64, 0.33},
        {0.21, 0.71},
        {0.15, 0.06},
        {0.3127, 0.3290},
        {ToneCurve::kGamma, 0x0233, nullptr, 0},  // gamma 563/256 = 2.19921875
        false,
        {}},
        560,
    };

    std::string arrays;
    bool sizesOk = true;
    for (const ProfileDefinition* def : {&srgb, &adobe}) {
        const std::vector<uint8_t> bytes = BuildProfile(*def);
        if (bytes.size() != def->expectedSize) {
            std::cerr << def->name << ": " << bytes.size() << " bytes, expected " << def->expectedSize
                      << " (adjust the description or copyright text)\n";
            sizesOk = false;
            continue;
        }
        if (!iccDir.empty() && !WriteFile(iccDir + "/" + def->name, bytes.data(), bytes.size())) {
            std::cerr << "cannot write " << iccDir << "/" << def->name << "\n";
            return 1;
        }
        arrays += "\n";
        arrays += def == &srgb ? CArray("sRGB_ICC", "kSRGBProfileBytes", bytes)
                               : CArray("AdobeRGB_ICC", "kAdobeRGBProfileBytes", bytes);
    }
    if (!sizesOk) return 1;

    const std::string text =
        "// Generated by tools/make_builtin_profiles.cpp; do not edit by hand.\n"
        "// Regenerate with: cmake --build build --target regenerate_builtin_profiles\n"
        "// (which runs: make_builtin_profiles host/icc/BuiltinProfiles.cpp).\n"
        "//\n"
        "// sRGB (IEC 61966-2.1), 3144 bytes, and Adobe RGB (1998), 560 bytes: ICC\n"
        "// version 2.1.0 display-class RGB matrix/TRC profiles computed from the\n"
        "// published primaries and D65 white, colorants Bradford-adapted to D50.\n"
        "#include \"host/icc/BuiltinProfiles.h\"\n" +
        arrays;
    if (!WriteFile(output, text.data(), text.size())) {
        std::cerr << "cannot write " << output << "\n";
        return 1;
    }
    return 0;
}
