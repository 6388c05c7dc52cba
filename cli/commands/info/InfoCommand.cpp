// info: what a profile file says about itself, and for an image the profile
// it declares, how that was found, and the metadata it holds; as text or,
// with --json, as one JSON document for scripts.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "cli/commands/Commands.h"
#include "cli/source/ProfileFacts.h"
#include "cli/imagefile/ImageBands.h"
#include "cli/metadata/ImageMetadata.h"
#include "host/icc/BuiltinProfiles.h"
#include "host/metadata/VYRColorSpaceFromExif.h"
#include "host/metadata/VYRExifTags.h"
#include "cli/source/HdrMapping.h"
#include "cli/source/SourceMetadata.h"
#include "cli/source/SourceProfiles.h"
#include "host/image/VYRImage.h"
#include "host/metadata/VYRExif.h"

namespace vyr_cli {

namespace {

// JSON text, built by hand: strings escaped, numbers printed as they are.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') out += '\\', out += char(c);
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else out += char(c);
    }
    return out + "\"";
}

std::string Number(double value) {
    char text[32];
    if (value > -1e15 && value < 1e15 && value == std::floor(value))
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    else
        std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// One JSON object, a member per line at the given indent.
class JsonObject {
public:
    explicit JsonObject(int indent) : m_indent(indent) {}
    void Raw(const std::string& key, const std::string& value) {
        m_members.push_back(std::string(std::size_t(m_indent + 2), ' ') + Quoted(key) + ": " + value);
    }
    void Text(const std::string& key, const std::string& value) { Raw(key, Quoted(value)); }
    void Num(const std::string& key, double value) { Raw(key, Number(value)); }
    void Bool(const std::string& key, bool value) { Raw(key, value ? "true" : "false"); }
    void List(const std::string& key, const std::vector<std::string>& values) {
        std::string list = "[";
        for (std::size_t i = 0; i < values.size(); ++i) list += (i ? ", " : "") + Quoted(values[i]);
        Raw(key, list + "]");
    }
    void Triple(const std::string& key, const double* v) {
        Raw(key, "[" + Number(v[0]) + ", " + Number(v[1]) + ", " + Number(v[2]) + "]");
    }
    std::string Close() const {
        std::string out = "{\n";
        for (std::size_t i = 0; i < m_members.size(); ++i) out += m_members[i] + (i + 1 < m_members.size() ? ",\n" : "\n");
        return out + std::string(std::size_t(m_indent), ' ') + "}";
    }

private:
    int m_indent;
    std::vector<std::string> m_members;
};

// The file's bytes, at most `most` of them (an image is told from a profile
// by its first bytes, without reading the image).
bool ReadBytes(const std::string& path, std::vector<unsigned char>& bytes, std::string& error,
               std::size_t most = std::size_t(-1)) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    unsigned char buffer[65536];
    std::size_t n;
    while (bytes.size() < most &&
           (n = std::fread(buffer, 1, std::min(sizeof buffer, most - bytes.size()), f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) error = "read error";
    return ok;
}

bool IsProfileFile(const std::vector<unsigned char>& bytes) {
    return bytes.size() >= 132 && std::memcmp(bytes.data() + 36, "acsp", 4) == 0;
}

// The library's view of the profile on the chosen engine.
struct LibraryView {
    bool opens = false;
    std::string id;
    int hash = -2;
    std::string builtin;  // "sRGB", "Adobe RGB (1998)" when the bytes are the built-in ones
};

LibraryView ViewOf(const VYRColorManagementProfile& p) {
    LibraryView view;
    view.opens = p.IsOk();
    view.id = ProfileIdName(p.GetID());
    view.hash = p.GetHash();
    if (p.Is_sRGB()) view.builtin = "sRGB";
    else if (p.Is_AdobeRGB()) view.builtin = "Adobe RGB (1998)";
    return view;
}

std::string ProfileJson(const ProfileFacts& f, const LibraryView& view, const char* engine, int indent) {
    JsonObject o(indent);
    o.Text("description", f.description);
    o.Text("copyright", f.copyright);
    o.Text("version", f.version);
    o.Text("class", f.deviceClassName);
    o.Text("classSignature", f.deviceClass);
    o.Text("colorSpace", f.colorSpace);
    o.Text("connectionSpace", f.connectionSpace);
    o.Text("intent", f.intentName);
    o.Num("intentNumber", f.intent);
    if (f.hasWhitePoint) o.Triple("whitePoint", f.whitePoint);
    o.Triple("illuminant", f.illuminant);
    o.Text("model", f.model);
    o.List("tables", f.tables);
    o.List("tags", f.tags);
    o.Text("profileId", f.profileId);
    o.Text("created", f.created);
    o.Text("creator", f.creator);
    o.Num("size", double(f.size));
    o.Text("engine", engine);
    o.Bool("opensOnEngine", view.opens);
    o.Text("libraryId", view.id);
    o.Num("hash", view.hash);
    o.Text("builtin", view.builtin);
    return o.Close();
}

void PrintProfile(const ProfileFacts& f, const LibraryView& view, const char* engine, const char* indent) {
    std::printf("%sdescription \"%s\"\n", indent, f.description.c_str());
    std::printf("%sversion %s, class %s (%s), colour space %s, connection space %s\n", indent, f.version.c_str(),
                f.deviceClassName.c_str(), f.deviceClass.c_str(), f.colorSpace.c_str(), f.connectionSpace.c_str());
    std::printf("%srendering intent %s", indent, f.intentName.c_str());
    if (f.hasWhitePoint)
        std::printf(", white point X %.4f Y %.4f Z %.4f", f.whitePoint[0], f.whitePoint[1], f.whitePoint[2]);
    std::printf(", illuminant X %.4f Y %.4f Z %.4f\n", f.illuminant[0], f.illuminant[1], f.illuminant[2]);
    std::printf("%smodel %s", indent, f.model.c_str());
    for (std::size_t i = 0; i < f.tables.size(); ++i) std::printf("%s%s", i ? " " : " (", f.tables[i].c_str());
    std::printf("%s\n%stags", f.tables.empty() ? "" : ")", indent);
    for (const std::string& tag : f.tags) std::printf(" %s", tag.c_str());
    std::printf("\n%sprofile id %s, %zu bytes%s%s\n", indent, f.profileId.empty() ? "none" : f.profileId.c_str(),
                f.size, f.created.empty() ? "" : ", created ", f.created.c_str());
    if (view.opens)
        std::printf("%sengine %s: id %s, hash %d%s%s\n", indent, engine, view.id.c_str(), view.hash,
                    view.builtin.empty() ? "" : ", the built-in ", view.builtin.c_str());
    else
        std::printf("%sengine %s does not open it\n", indent, engine);
}

// How the declared profile of an image was found.
const char* SourceName(int source) {
    switch (source) {
        case 0: return "embedded";
        case 1: return "Exif";
        case 2: return "DCF";
        case 3: return "declared";
        case 5: return "codePoints";
        default: return "fallback";
    }
}

}  // namespace

int DescribeFiles(const Options& options, std::vector<std::string>& documents,
                  const std::function<void(const std::string&)>& report) {
    int status = 0;
    const char* engine = EngineName(options.engine);
    for (const std::string& path : options.positional) {
        std::vector<unsigned char> bytes;
        std::string error;
        if (!ReadBytes(path, bytes, error, 132)) {
            report(path + ": cannot open (" + error + ")");
            status = 1;
            continue;
        }
        if (IsProfileFile(bytes)) {
            bytes.clear();
            if (!ReadBytes(path, bytes, error)) {
                report(path + ": cannot read (" + error + ")");
                status = 1;
                continue;
            }
            ProfileFacts facts;
            if (!ReadProfileFacts(bytes.data(), bytes.size(), facts, error)) {
                report(path + ": not a usable ICC profile (" + error + ")");
                status = 1;
                continue;
            }
            VYRColorManagementProfile profile(options.engine);
            profile.CreateFromFile(path.c_str());
            const LibraryView view = ViewOf(profile);
            if (options.json) {
                JsonObject o(2);
                o.Text("file", path);
                o.Text("kind", "profile");
                o.Raw("profile", ProfileJson(facts, view, engine, 4));
                documents.push_back("  " + o.Close());
            } else {
                std::printf("%s: ICC profile\n", path.c_str());
                PrintProfile(facts, view, engine, "  ");
            }
            continue;
        }

        // The header says all that is described here: no pixels are read.
        VYRImage image;
        vyr_imagefile::ImageFileInfo info;
        std::unique_ptr<vyr_imagefile::BandReader> reader = vyr_imagefile::OpenBandReader(path, options.maxPixels, info, error);
        if (!reader) {
            report(path + ": neither an ICC profile nor an image that reads (" + error + ")");
            status = 1;
            continue;
        }
        ImageMetadata md;
        std::string metadataError;
        const bool haveMetadata = ReadImageMetadata(path, md, metadataError);
        // The codec's profile and Exiv2's are the same bytes, unless the codec
        // left one out (a gray JPEG, a profile libpng refuses).
        const bool profilesDiffer = haveMetadata && md.iccProfile != info.iccProfile;
        VYRExif exif;
        FillExif(info, exif);
        if (haveMetadata) FillExifFromMetadata(md, exif);
        image.SetExif(&exif);

        // The declared profile, found as convert finds it without --from.
        VYRColorManagementProfile declared(options.engine);
        int source = 4;
        bool embeddedRefused = false;
        std::vector<unsigned char> declaredBytes;
        const VYRCodePoints codePoints = {info.codePoints[0], info.codePoints[1], info.codePoints[2], info.codePoints[3]};
        // Code points stand after an embedded profile, before the Exif colour space.
        const bool byCodePoints = info.hasCodePoints && !info.wasGray && !info.cmyk &&
                                  !(!info.iccProfile.empty() && declared.CreateFromEmbedded(&exif)) &&
                                  declared.CreateFromCodePoints(codePoints);
        if (byCodePoints) {
            source = 5;
        } else if (declared.CreateFromVYRImage(&image)) {
            if (declared.GetID() == ProfileID_ICC) {
                source = 0;
            } else {
                uint16_t colorSpace = 0;
                const bool hasColorSpace = VYRExif_GetExifColorSpace(&exif, &colorSpace);
                if (hasColorSpace && (colorSpace == kVYRExifColorSpace_sRGB || colorSpace == kVYRExifColorSpace_AdobeRGB))
                    source = 1;
                else if (hasColorSpace && colorSpace == kVYRExifColorSpace_Uncalibrated &&
                         VYRExif_HasInteropIndex(&exif, kVYRInteropIndex_AdobeRGB))
                    source = 2;
                else
                    source = 3;
            }
        } else {
            // What convert falls back to: --from, else the built-in sRGB.
            if (options.from.empty()) {
                declared.Create_sRGB();
            } else if (!OpenNamedProfile(options.from, declared, error)) {
                report(path + ": --from " + error);
                status = 1;
                continue;
            }
        }
        // Gray pixels take a gray profile only: the embedded one, else a gray
        // --from, else the built-in gray, as convert takes them.
        if (info.wasGray && !(source == 0 && IsGrayProfile(declared))) {
            source = 4;
            if (options.from.empty() || !OpenNamedProfile(options.from, declared, error) || !IsGrayProfile(declared))
                OpenBuiltinGray(declared, error);
        }
        // CMYK pixels take a CMYK profile only: the embedded one, else a CMYK
        // --from, else Ghostscript's SWOP profile, as convert takes them.
        bool cmykWithout = false;
        if (info.cmyk && !(source == 0 && IsCmykProfile(declared))) {
            source = 4;
            const bool fromOpened = !options.from.empty() && OpenNamedProfile(options.from, declared, error) &&
                                    IsCmykProfile(declared);
            if (!fromOpened && !(OpenNamedProfile(kSwopProfile, declared, error) && IsCmykProfile(declared))) {
                cmykWithout = true;
                declared.Create_sRGB();
            }
        }
        embeddedRefused = exif.FindProperty(VYRICCProfilePropertyID()) != nullptr && source != 0;
        const VYRICCProfile& record = declared.GetVYRICCProfile();
        if (record.data && record.size) declaredBytes.assign(record.data, record.data + record.size);
        else if (declared.GetID() == ProfileID_AdobeRGB) declaredBytes.assign(AdobeRGB_ICC, AdobeRGB_ICC + kAdobeRGBProfileBytes);
        else declaredBytes.assign(sRGB_ICC, sRGB_ICC + kSRGBProfileBytes);
        ProfileFacts facts;
        ReadProfileFacts(declaredBytes.data(), declaredBytes.size(), facts, error);
        const LibraryView view = ViewOf(declared);
        const char* format = info.kind == vyr_imagefile::ImageFile_JPEG   ? "JPEG"
                             : info.kind == vyr_imagefile::ImageFile_TIFF ? "TIFF"
                             : info.kind == vyr_imagefile::ImageFile_WebP ? "WebP"
                             : info.kind == vyr_imagefile::ImageFile_HEIF ? "HEIF"
                             : info.kind == vyr_imagefile::ImageFile_AVIF ? "AVIF"
                             : info.kind == vyr_imagefile::ImageFile_JXL  ? "JPEG XL"
                                                                          : "PNG";
        const std::string resolution =
            md.xResolution > 0 ? Number(md.xResolution) + "x" + Number(md.yResolution) +
                                     (md.resolutionUnit == 3 ? " per cm" : " per inch")
                               : std::string();

        if (options.json) {
            JsonObject o(2);
            o.Text("file", path);
            o.Text("kind", "image");
            o.Text("format", format);
            o.Num("width", reader->Width());
            o.Num("height", reader->Height());
            o.Num("bitsPerSample", info.bitsPerSample);
            o.Bool("alpha", info.hasAlpha);
            o.Bool("gray", info.wasGray);
            o.Bool("cmyk", info.cmyk);
            o.Bool("premultipliedAlpha", info.premultipliedAlpha);
            o.Num("pages", info.pages);
            o.Text("profileSource", SourceName(source));
            if (info.hasCodePoints) o.Text("codePoints", CodePointsText(codePoints));
            if (!info.note.empty()) o.Text("note", info.note);
            o.Text("hdr", HdrEncodingOf(declared) ? HdrEncodingOf(declared) : "");
            o.Bool("embeddedProfileRefused", embeddedRefused);
            o.Bool("readersDisagreeOnProfile", profilesDiffer);
            o.Raw("profile", ProfileJson(facts, view, engine, 4));
            JsonObject m(4);
            if (!haveMetadata) m.Text("error", metadataError);
            if (!md.profileProblem.empty()) m.Text("profileRefusedByExiv2", md.profileProblem);
            m.Num("exifColorSpace", md.exifColorSpace);
            m.Text("interopIndex", md.interopIndex);
            m.Num("orientation", md.orientation);
            m.Text("resolution", resolution);
            m.Num("exifTags", double(md.exifTags));
            m.Num("xmpProperties", double(md.xmpProperties));
            m.Num("iptcDatasets", double(md.iptcDatasets));
            m.Bool("thumbnail", md.hadThumbnail);
            JsonObject summary(6);
            for (const auto& entry : md.summary) summary.Text(entry.first, entry.second);
            m.Raw("summary", summary.Close());
            o.Raw("metadata", m.Close());
            documents.push_back("  " + o.Close());
            continue;
        }
        std::printf("%s: %s image %dx%d, %d bit%s%s\n", path.c_str(), format, reader->Width(), reader->Height(),
                    info.bitsPerSample, info.hasAlpha ? (info.premultipliedAlpha ? ", premultiplied alpha" : ", alpha") : "",
                    info.wasGray ? ", gray" : info.cmyk ? ", CMYK" : "");
        if (info.pages > 1)
            std::printf("  %d pages; this is page 1, convert writes every page into a TIFF (or --page N)\n", info.pages);
        static const char* const how[] = {
            "embedded in the file", "from the Exif ColorSpace",
            "from the camera file system rule (Exif ColorSpace 0xFFFF, InteroperabilityIndex R03)",
            "from the colour space the file declares", "none declared: convert assumes",
            "from the code points the file declares"};
        if (info.cmyk && source == 4) {
            std::printf("  profile none declared: convert %s\n",
                        cmykWithout ? "refuses it without --from P (a CMYK printer profile)"
                                    : ("assumes \"" + Label(declared) + "\"").c_str());
        } else {
            std::printf("  profile %s%s%s\n", how[source],
                        source == 4 ? (declared.GetID() == ProfileID_sRGB ? " the built-in sRGB"
                                       : Label(declared) == kBuiltinGrayDescription ? " the built-in gray (gamma 2.2)"
                                                                                    : " the --from profile")
                                    : "",
                        embeddedRefused ? " (the embedded profile does not open on this engine)" : "");
        }
        if (!info.note.empty()) std::printf("  %s\n", info.note.c_str());
        if (info.hasCodePoints)
            std::printf("  code points %s (colour primaries, transfer, matrix, full range)%s%s%s\n",
                        CodePointsText(codePoints).c_str(), HdrEncodingOf(declared) ? ": HDR, " : "",
                        HdrEncodingOf(declared) ? HdrEncodingOf(declared) : "",
                        source == 5 ? "" : ", not used: the embedded profile comes first");
        if (!md.profileProblem.empty())
            std::printf("  (Exiv2 refuses the embedded profile: %s)\n", md.profileProblem.c_str());
        else if (profilesDiffer)
            std::printf("  %s\n", info.iccProfile.empty() ? "(the image reader leaves this profile out; Exiv2 found it)"
                                   : md.iccProfile.empty() ? "(Exiv2 finds no embedded profile)"
                                                           : "(Exiv2 finds other profile bytes than the image reader)");
        PrintProfile(facts, view, engine, "    ");
        if (!haveMetadata) {
            std::printf("  metadata: %s\n", metadataError.c_str());
            continue;
        }
        std::printf("  metadata: %zu Exif tags, %zu XMP properties, %zu IPTC datasets%s\n", md.exifTags,
                    md.xmpProperties, md.iptcDatasets, md.hadThumbnail ? ", a thumbnail (dropped by convert)" : "");
        if (md.exifColorSpace >= 0)
            std::printf("    Exif colour space %d%s%s\n", md.exifColorSpace,
                        md.interopIndex.empty() ? "" : ", interoperability index ", md.interopIndex.c_str());
        if (!resolution.empty()) std::printf("    resolution %s\n", resolution.c_str());
        for (const auto& entry : md.summary) std::printf("    %s: %s\n", entry.first.c_str(), entry.second.c_str());
    }
    return status;
}

int RunInfo(const Options& options) {
    std::vector<std::string> documents;
    const int status = DescribeFiles(options, documents, [](const std::string& message) {
        std::fprintf(stderr, "vyrcolor-cli: %s\n", message.c_str());
    });
    if (options.json) {
        std::printf("[\n");
        for (std::size_t i = 0; i < documents.size(); ++i)
            std::printf("%s%s\n", documents[i].c_str(), i + 1 < documents.size() ? "," : "");
        std::printf("]\n");
    }
    return status;
}

}  // namespace vyr_cli
