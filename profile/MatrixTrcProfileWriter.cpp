#include "profile/MatrixTrcProfileWriter.h"

#include <array>
#include <cmath>
#include <cstring>

namespace vyr_internal::icc_writer {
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

double Determinant(const Mat3& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

Mat3 Inverse(const Mat3& m) {
    const double det = Determinant(m);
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

Vec3 XYZFromChromaticity(Chromaticity c) { return {c.x / c.y, 1.0, (1.0 - c.x - c.y) / c.y}; }

// The connection-space white of ICC profiles (D50).
const Vec3 kD50 = {0.9642, 1.0, 0.8249};

Mat3 PrimariesMatrix(Chromaticity r, Chromaticity g, Chromaticity b) {
    const Vec3 pr = XYZFromChromaticity(r), pg = XYZFromChromaticity(g), pb = XYZFromChromaticity(b);
    return {{{pr[0], pg[0], pb[0]}, {pr[1], pg[1], pb[1]}, {pr[2], pg[2], pb[2]}}};
}

// The RGB-to-XYZ matrix of three primaries and a white (Y of white = 1): its
// columns are the primaries' XYZ scaled so that RGB 1,1,1 gives the white.
Mat3 RGBToXYZ(Chromaticity r, Chromaticity g, Chromaticity b, Chromaticity white) {
    const Mat3 primaries = PrimariesMatrix(r, g, b);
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

// Big-endian writer into the caller's buffer; once it runs out of room it
// writes nothing more and says so.
class Bytes {
public:
    Bytes(unsigned char* out, std::size_t capacity) : out_(out), capacity_(capacity) {}
    void U8(uint8_t v) {
        if (size_ < capacity_) out_[size_] = v;
        else overflow_ = true;
        ++size_;
    }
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
    void Zeros(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) U8(0);
    }
    void Align4() {
        while (size_ % 4) U8(0);
    }
    void PutU32At(std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            if (at + i < capacity_) out_[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
    std::size_t Size() const { return size_; }
    bool Overflow() const { return overflow_; }

private:
    unsigned char* out_;
    std::size_t capacity_;
    std::size_t size_ = 0;
    bool overflow_ = false;
};

uint32_t SigValue(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// XYZType: 'XYZ ', reserved, one s15Fixed16 XYZ number.
void XYZTag(Bytes& b, int32_t X, int32_t Y, int32_t Z) {
    b.Sig("XYZ ");
    b.U32(0);
    b.U32(static_cast<uint32_t>(X));
    b.U32(static_cast<uint32_t>(Y));
    b.U32(static_cast<uint32_t>(Z));
}

// curveType: 'curv', reserved, count, count uInt16 entries (one entry: u8Fixed8 gamma).
void CurveTag(Bytes& b, const ToneCurve& curve) {
    b.Sig("curv");
    b.U32(0);
    switch (curve.kind) {
        case ToneCurve::kIdentity: b.U32(0); break;
        case ToneCurve::kGamma:
            b.U32(1);
            b.U16(curve.gamma);
            break;
        case ToneCurve::kSampled:
            b.U32(curve.samples);
            for (uint32_t i = 0; i < curve.samples; ++i) {
                const double linear = curve.decode(static_cast<double>(i) / (curve.samples - 1));
                const double clamped = linear < 0 ? 0 : linear > 1 ? 1 : linear;
                b.U16(static_cast<uint16_t>(std::floor(clamped * 65535.0 + 0.5)));
            }
            break;
    }
}

// textType: 'text', reserved, 7-bit ASCII with its terminating zero.
void TextTag(Bytes& b, const char* text) {
    b.Sig("text");
    b.U32(0);
    for (const char* c = text; *c; ++c) b.U8(static_cast<uint8_t>(*c));
    b.U8(0);
}

// textDescriptionType: the ASCII description (count includes the zero), the
// same text in Unicode (UCS-2, language code 0, count in characters including
// the zero) and an empty ScriptCode part (code 0, count 0, 67 bytes of zeros).
void DescriptionTag(Bytes& b, const char* text) {
    const uint32_t length = static_cast<uint32_t>(std::strlen(text));
    b.Sig("desc");
    b.U32(0);
    b.U32(length + 1);
    for (uint32_t i = 0; i < length; ++i) b.U8(static_cast<uint8_t>(text[i]));
    b.U8(0);
    b.U32(0);
    b.U32(length + 1);
    for (uint32_t i = 0; i < length; ++i) b.U16(static_cast<uint8_t>(text[i]));
    b.U16(0);
    b.U16(0);
    b.U8(0);
    b.Zeros(67);
}

// cicpType: 'cicp', reserved, the four code points.
void CodePointsTag(Bytes& b, const uint8_t (&codePoints)[4]) {
    b.Sig("cicp");
    b.U32(0);
    for (uint8_t v : codePoints) b.U8(v);
}

}  // namespace

uint32_t WriteMatrixTrcProfile(const MatrixTrcDefinition& def, unsigned char* out, std::size_t capacity) {
    if (!out || !def.description || !def.copyright) return 0;
    if (def.curve.kind == ToneCurve::kSampled && (!def.curve.decode || def.curve.samples < 2 || def.curve.samples > 4096))
        return 0;
    for (Chromaticity c : {def.red, def.green, def.blue, def.white})
        if (!(c.y > 0) || !(c.x >= 0) || c.x + c.y > 1) return 0;
    if (std::fabs(Determinant(PrimariesMatrix(def.red, def.green, def.blue))) < 1e-9) return 0;

    const Vec3 white = XYZFromChromaticity(def.white);
    const Mat3 adapted = Mul(BradfordAdaptation(white, kD50), RGBToXYZ(def.red, def.green, def.blue, def.white));
    const auto colorants = FixedColorants(adapted);

    enum TagKind { kDesc, kCprt, kWtpt, kRXYZ, kGXYZ, kBXYZ, kRTRC, kGTRC, kBTRC, kCicp };
    struct TagEntry {
        uint32_t signature;
        TagKind kind;
        bool sharesPrevious;  // points at the data of the tag before it
    };
    const TagEntry allTags[] = {
        {SigValue("desc"), kDesc, false}, {SigValue("cprt"), kCprt, false}, {SigValue("wtpt"), kWtpt, false},
        {SigValue("rXYZ"), kRXYZ, false}, {SigValue("gXYZ"), kGXYZ, false}, {SigValue("bXYZ"), kBXYZ, false},
        {SigValue("rTRC"), kRTRC, false}, {SigValue("gTRC"), kGTRC, true},  {SigValue("bTRC"), kBTRC, true},
        {SigValue("cicp"), kCicp, false},
    };
    const std::size_t tagCount = def.hasCodePoints ? 10 : 9;

    Bytes p(out, capacity);
    // Header (128 bytes).
    p.U32(0);           // size, filled in below
    p.U32(0);           // preferred CMM: none
    p.U32(0x02100000);  // version 2.1.0
    p.Sig("mntr");      // display device
    p.Sig("RGB ");      // data colour space
    p.Sig("XYZ ");      // connection space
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
    p.U32(0);     // creator
    p.Zeros(44);  // reserved (no profile ID before version 4)

    // Tag table, then the tag data in the same order, each element starting on
    // a 4-byte boundary.
    p.U32(static_cast<uint32_t>(tagCount));
    const std::size_t tableAt = p.Size();
    p.Zeros(tagCount * 12);
    uint32_t lastOffset = 0, lastSize = 0;
    for (std::size_t i = 0; i < tagCount; ++i) {
        const TagEntry& tag = allTags[i];
        if (!tag.sharesPrevious) {
            p.Align4();
            lastOffset = static_cast<uint32_t>(p.Size());
            switch (tag.kind) {
                case kDesc: DescriptionTag(p, def.description); break;
                case kCprt: TextTag(p, def.copyright); break;
                case kWtpt: XYZTag(p, S15Fixed16(white[0]), S15Fixed16(white[1]), S15Fixed16(white[2])); break;
                case kRXYZ: XYZTag(p, colorants[0][0], colorants[0][1], colorants[0][2]); break;
                case kGXYZ: XYZTag(p, colorants[1][0], colorants[1][1], colorants[1][2]); break;
                case kBXYZ: XYZTag(p, colorants[2][0], colorants[2][1], colorants[2][2]); break;
                case kRTRC:
                case kGTRC:
                case kBTRC: CurveTag(p, def.curve); break;
                case kCicp: CodePointsTag(p, def.codePoints); break;
            }
            lastSize = static_cast<uint32_t>(p.Size() - lastOffset);
        }
        p.PutU32At(tableAt + i * 12, tag.signature);
        p.PutU32At(tableAt + i * 12 + 4, lastOffset);
        p.PutU32At(tableAt + i * 12 + 8, lastSize);
    }
    p.Align4();
    if (p.Overflow()) return 0;
    p.PutU32At(0, static_cast<uint32_t>(p.Size()));
    return static_cast<uint32_t>(p.Size());
}

}  // namespace vyr_internal::icc_writer
