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
// profiles with an XYZ connection space:
//  - sRGB (IEC 61966-2.1): primaries R 0.64,0.33  G 0.30,0.60  B 0.15,0.06,
//    white D65 0.3127,0.3290, the piecewise sRGB curve sampled at 1024 points.
//  - Adobe RGB (1998): primaries R 0.64,0.33  G 0.21,0.71  B 0.15,0.06, white
//    D65, a pure power curve of exponent 563/256 (u8Fixed8 0x0233).
// The colorants are the columns of the RGB-to-XYZ matrix adapted from D65 to the
// D50 connection-space white with the Bradford transform, rounded to s15Fixed16
// so that each row of the matrix sums exactly to the rounded D50 white (white
// RGB therefore lands on the PCS white). As version-2 display profiles do, the
// media white point tag holds the display's own white (D65); readers derive the
// chromatic adaptation from it (there is no 'chad' tag before version 4).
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

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;  // row by row

Vec3 Mul(const Mat3& m, const Vec3& v) {
    Vec3 r{};
    for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}

Mat3 Mul(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

Mat3 Inverse(const Mat3& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Mat3 r{};
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

struct Chromaticity {
    double x, y;
};

Vec3 XYZFromChromaticity(Chromaticity c) { return {c.x / c.y, 1.0, (1.0 - c.x - c.y) / c.y}; }

// The connection-space white of ICC profiles (D50).
const Vec3 kD50 = {0.9642, 1.0, 0.8249};

// The RGB-to-XYZ matrix of three primaries and a white (Y of white = 1): its
// columns are the primaries' XYZ scaled so that RGB 1,1,1 gives the white.
Mat3 RGBToXYZ(Chromaticity r, Chromaticity g, Chromaticity b, Chromaticity white) {
    const Vec3 pr = XYZFromChromaticity(r), pg = XYZFromChromaticity(g), pb = XYZFromChromaticity(b);
    const Mat3 primaries = {{{pr[0], pg[0], pb[0]}, {pr[1], pg[1], pb[1]}, {pr[2], pg[2], pb[2]}}};
    const Vec3 scale = Mul(Inverse(primaries), XYZFromChromaticity(white));
    Mat3 m = primaries;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] *= scale[j];
    return m;
}

// Bradford chromatic adaptation from one white to another (von Kries scaling
// in the Bradford cone space).
Mat3 BradfordAdaptation(const Vec3& from, const Vec3& to) {
    const Mat3 bradford = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    const Vec3 coneFrom = Mul(bradford, from), coneTo = Mul(bradford, to);
    Mat3 scale{};
    for (int i = 0; i < 3; ++i) scale[i][i] = coneTo[i] / coneFrom[i];
    return Mul(Inverse(bradford), Mul(scale, bradford));
}

int32_t S15Fixed16(double v) { return static_cast<int32_t>(std::floor(v * 65536.0 + 0.5)); }

// Rounds the adapted matrix to s15Fixed16 and nudges, row by row, the entries
// whose rounding went furthest the other way until each row sums to the rounded
// D50 white. Returns the colorants column by column (red, green, blue).
std::array<std::array<int32_t, 3>, 3> FixedColorants(const Mat3& adapted) {
    std::array<std::array<int32_t, 3>, 3> columns{};
    for (int row = 0; row < 3; ++row) {
        int32_t fixed[3];
        double residual[3];  // fixed - exact, in units of 1/65536
        int32_t sum = 0;
        for (int c = 0; c < 3; ++c) {
            fixed[c] = S15Fixed16(adapted[row][c]);
            residual[c] = fixed[c] - adapted[row][c] * 65536.0;
            sum += fixed[c];
        }
        int32_t missing = S15Fixed16(kD50[row]) - sum;
        while (missing != 0) {
            const int step = missing > 0 ? 1 : -1;
            int best = 0;
            for (int c = 1; c < 3; ++c)
                if (residual[c] * step < residual[best] * step) best = c;
            fixed[best] += step;
            residual[best] += step;
            missing -= step;
        }
        for (int c = 0; c < 3; ++c) columns[c][row] = fixed[c];
    }
    return columns;
}

// Big-endian byte writer.
class Bytes {
public:
    void U8(uint8_t v) { data.push_back(v); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v >> 8));
        U8(static_cast<uint8_t>(v));
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v >> 16));
        U16(static_cast<uint16_t>(v));
    }
    void Sig(const char (&s)[5]) {
        for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(s[i]));
    }
    void Zeros(size_t n) { data.insert(data.end(), n, 0); }
    void Append(const std::vector<uint8_t>& other) { data.insert(data.end(), other.begin(), other.end()); }
    void PutU32At(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
    std::vector<uint8_t> data;
};

uint32_t SigValue(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// XYZType: 'XYZ ', reserved, one s15Fixed16 XYZ number.
std::vector<uint8_t> XYZTag(int32_t X, int32_t Y, int32_t Z) {
    Bytes b;
    b.Sig("XYZ ");
    b.U32(0);
    b.U32(static_cast<uint32_t>(X));
    b.U32(static_cast<uint32_t>(Y));
    b.U32(static_cast<uint32_t>(Z));
    return b.data;
}

// curveType: 'curv', reserved, count, count uInt16 entries (one entry: u8Fixed8 gamma).
std::vector<uint8_t> CurveTag(const std::vector<uint16_t>& entries) {
    Bytes b;
    b.Sig("curv");
    b.U32(0);
    b.U32(static_cast<uint32_t>(entries.size()));
    for (uint16_t e : entries) b.U16(e);
    return b.data;
}

// textType: 'text', reserved, 7-bit ASCII with its terminating zero.
std::vector<uint8_t> TextTag(const std::string& text) {
    Bytes b;
    b.Sig("text");
    b.U32(0);
    for (char c : text) b.U8(static_cast<uint8_t>(c));
    b.U8(0);
    return b.data;
}

// textDescriptionType: the ASCII description (count includes the zero), the
// same text in Unicode (UCS-2, language code 0, count in characters including
// the zero) and an empty ScriptCode part (code 0, count 0, 67 bytes of zeros).
std::vector<uint8_t> DescriptionTag(const std::string& text) {
    Bytes b;
    b.Sig("desc");
    b.U32(0);
    b.U32(static_cast<uint32_t>(text.size() + 1));
    for (char c : text) b.U8(static_cast<uint8_t>(c));
    b.U8(0);
    b.U32(0);
    b.U32(static_cast<uint32_t>(text.size() + 1));
    for (char c : text) b.U16(static_cast<uint8_t>(c));
    b.U16(0);
    b.U16(0);
    b.U8(0);
    b.Zeros(67);
    return b.data;
}

struct Tag {
    uint32_t signature;
    std::vector<uint8_t> data;  // empty: shares the data of the tag before it
};

struct ProfileDefinition {
    const char* name;
    std::string description;
    std::string copyright;
    Chromaticity red, green, blue, white;
    std::vector<uint16_t> curve;
    size_t expectedSize;
};

std::vector<uint8_t> BuildProfile(const ProfileDefinition& def) {
    const Mat3 adapted =
        Mul(BradfordAdaptation(XYZFromChromaticity(def.white), kD50), RGBToXYZ(def.red, def.green, def.blue, def.white));
    const auto colorants = FixedColorants(adapted);
    const Vec3 white = XYZFromChromaticity(def.white);

    std::vector<Tag> tags;
    tags.push_back({SigValue("desc"), DescriptionTag(def.description)});
    tags.push_back({SigValue("cprt"), TextTag(def.copyright)});
    tags.push_back({SigValue("wtpt"), XYZTag(S15Fixed16(white[0]), S15Fixed16(white[1]), S15Fixed16(white[2]))});
    tags.push_back({SigValue("rXYZ"), XYZTag(colorants[0][0], colorants[0][1], colorants[0][2])});
    tags.push_back({SigValue("gXYZ"), XYZTag(colorants[1][0], colorants[1][1], colorants[1][2])});
    tags.push_back({SigValue("bXYZ"), XYZTag(colorants[2][0], colorants[2][1], colorants[2][2])});
    tags.push_back({SigValue("rTRC"), CurveTag(def.curve)});
    tags.push_back({SigValue("gTRC"), {}});
    tags.push_back({SigValue("bTRC"), {}});

    Bytes p;
    // Header (128 bytes).
    p.U32(0);             // size, filled in below
    p.U32(0);             // preferred CMM: none
    p.U32(0x02100000);    // version 2.1.0
    p.Sig("mntr");        // display device
    p.Sig("RGB ");        // data colour space
    p.Sig("XYZ ");        // connection space
    // Creation date, fixed so that every run writes the same bytes.
    for (uint16_t v : {2026, 12, 18, 0, 0, 0}) p.U16(v);
    p.Sig("acsp");
    p.U32(0);  // primary platform: none
    p.U32(0);  // flags: not embedded, may be used independently
    p.U32(0);  // device manufacturer
    p.U32(0);  // device model
    p.U32(0);  // device attributes (two words)
    p.U32(0);
    p.U32(0);  // rendering intent: perceptual
    p.U32(static_cast<uint32_t>(S15Fixed16(kD50[0])));
    p.U32(static_cast<uint32_t>(S15Fixed16(kD50[1])));
    p.U32(static_cast<uint32_t>(S15Fixed16(kD50[2])));
    p.U32(0);   // creator
    p.Zeros(44);  // reserved (no profile ID before version 4)

    // Tag table, then the tag data in the same order, each element starting on
    // a 4-byte boundary.
    p.U32(static_cast<uint32_t>(tags.size()));
    const size_t tableAt = p.data.size();
    p.Zeros(tags.size() * 12);
    uint32_t lastOffset = 0, lastSize = 0;
    for (size_t i = 0; i < tags.size(); ++i) {
        if (!tags[i].data.empty()) {
            while (p.data.size() % 4) p.U8(0);
            lastOffset = static_cast<uint32_t>(p.data.size());
            lastSize = static_cast<uint32_t>(tags[i].data.size());
            p.Append(tags[i].data);
        }
        p.PutU32At(tableAt + i * 12, tags[i].signature);
        p.PutU32At(tableAt + i * 12 + 4, lastOffset);
        p.PutU32At(tableAt + i * 12 + 8, lastSize);
    }
    while (p.data.size() % 4) p.U8(0);
    p.PutU32At(0, static_cast<uint32_t>(p.data.size()));
    return p.data;
}

// The sRGB decoding function of IEC 61966-2.1, 1024 samples over 0..1.
std::vector<uint16_t> SRGBCurve() {
    std::vector<uint16_t> curve(1024);
    for (size_t i = 0; i < curve.size(); ++i) {
        const double v = static_cast<double>(i) / (curve.size() - 1);
        const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        curve[i] = static_cast<uint16_t>(std::floor(linear * 65535.0 + 0.5));
    }
    return curve;
}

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
        "sRGB built-in (IEC 61966-2.1)",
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
        SRGBCurve(),
        3144,
    };
    const ProfileDefinition adobe = {
        "AdobeRGB1998-builtin.icc",
        "Adobe RGB (1998) built-in",
        "No copyright, use freely. Built by vyrcolor.",
        {0.64, 0.33},
        {0.21, 0.71},
        {0.15, 0.06},
        {0.3127, 0.3290},
        {0x0233},  // gamma 563/256 = 2.19921875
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
