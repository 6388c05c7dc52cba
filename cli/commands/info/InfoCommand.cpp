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
#include "cli/imagefile/ImagePages.h"
#include "cli/imagefile/InputFile.h"
#include "cli/source/ProfileChain.h"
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

}  // namespace

int DescribeFiles(const Options& options, std::vector<std::string>& documents,
                  const std::function<void(const std::string&)>& report) {
    int status = 0;
    const char* engine = EngineName(options.engine);
    for (const std::string& path : options.positional) {
        std::string error;
        // One open file for everything said about it.
        vyr_imagefile::InputFile file;
        unsigned char head[132] = {};
        if (!file.Open(path, error)) {
            report(path + ": " + error);
            status = 1;
            continue;
        }
        if (IsProfileFile(std::vector<unsigned char>(head, head + file.ReadAt(0, head, sizeof head)))) {
            std::vector<unsigned char> bytes;
            if (!file.ReadAll(vyr_imagefile::kMaxProfileBytes, bytes, error)) {
                report(path + ": " + error);
                status = 1;
                continue;
            }
            ProfileFacts facts;
            if (!ReadProfileFacts(bytes.data(), bytes.size(), facts, error)) {
                report(path + ": not a usable ICC profile (" + error + ")");
                status = 1;
                continue;
            }
            // The engine's view of the bytes read, as CreateFromFile opens them.
            VYRColorManagementProfile profile(options.engine);
            VYRICCProfile record{uint32_t(bytes.size()), bytes.data()};
            if (profile.CreateFromVYRICCProfile(&record)) profile.SetID(ProfileID_File);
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
        SourceMetadata source;
        std::unique_ptr<vyr_imagefile::BandReader> reader = OpenSource(path, options.maxPixels, 0, true, source, error);
        if (!reader) {
            report(error + " (neither an ICC profile nor an image that reads)");
            status = 1;
            continue;
        }
        const vyr_imagefile::ImageFileInfo& info = source.info;
        const ImageMetadata& md = source.metadata;
        const bool haveMetadata = source.haveMetadata;
        const std::string& metadataError = source.metadataProblem;
        // The codec's profile and Exiv2's are the same bytes, unless the codec
        // left one out (a gray JPEG, a profile libpng refuses).
        const bool profilesDiffer = haveMetadata && md.iccProfile != info.iccProfile;

        // The declared profile, found as every command finds it.
        VYRColorManagementProfile declared(options.engine);
        SourceChoice choice;
        if (!OpenSourceProfile(source, SourceRequestOf(options), declared, choice, error)) {
            // A CMYK image without a CMYK profile is described all the same;
            // convert refuses it until --from names one.
            if (!source.cmyk || !options.from.empty() || !options.assign.empty() || !declared.Create_sRGB()) {
                report(error);
                status = 1;
                continue;
            }
            choice.why = "none declared: convert refuses it without --from P (a CMYK printer profile)";
        }
        const bool embeddedRefused = (source.embedsProfile || !source.embeddedProblem.empty()) &&
                                     choice.kind != SourceKind::Embedded && choice.kind != SourceKind::Assigned &&
                                     !options.ignoreEmbedded;
        const std::vector<unsigned char> declaredBytes = ProfileBytes(declared);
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
            o.Bool("lab", info.lab);
            o.Bool("premultipliedAlpha", info.premultipliedAlpha);
            o.Num("pages", double(vyr_imagefile::ImagePages(info).size()));
            o.Num("overviews", double(info.overviews.size()));
            if (info.animation.frames > 0) {
                o.Num("frames", info.animation.frames);
                o.Num("loops", info.animation.loops);
                o.Bool("defaultImageIsFrame", info.animation.defaultImageIsFrame);
            }
            o.Text("profileSource", SourceKindKey(choice.kind));
            o.Text("profileSourceReason", choice.why);
            o.List("profileSourceWarnings", choice.warnings);
            if (source.hasCodePoints) o.Text("codePoints", CodePointsText(source.codePoints));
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
            m.List("warnings", md.warnings);
            JsonObject summary(6);
            for (const auto& entry : md.summary) summary.Text(entry.first, entry.second);
            m.Raw("summary", summary.Close());
            o.Raw("metadata", m.Close());
            documents.push_back("  " + o.Close());
            continue;
        }
        std::printf("%s: %s image %dx%d, %d bit%s%s\n", path.c_str(), format, reader->Width(), reader->Height(),
                    info.bitsPerSample, info.hasAlpha ? (info.premultipliedAlpha ? ", premultiplied alpha" : ", alpha") : "",
                    info.wasGray ? ", gray" : info.cmyk ? ", CMYK" : info.lab ? ", CIELab" : "");
        if (info.animation.frames > 0)
            std::printf("  an animated %s of %d frames%s, played %s; this is page 1 of %d, convert writes every "
                        "frame into a .%s (or --page N, one page as shown)\n",
                        format, info.animation.frames, info.animation.defaultImageIsFrame ? "" : " after a default image",
                        info.animation.loops ? (std::to_string(info.animation.loops) + " times").c_str() : "for ever",
                        info.pages, info.kind == vyr_imagefile::ImageFile_WebP ? "webp" : "png");
        else if (vyr_imagefile::ImagePages(info).size() > 1)
            std::printf("  %s; this is page 1, convert writes every page into a TIFF (or --page N)\n",
                        vyr_imagefile::PagesText(info).c_str());
        else if (!info.overviews.empty())
            std::printf("  %s: reduced-resolution versions of the image, which convert keeps in a TIFF and leaves "
                        "out of other formats\n",
                        vyr_imagefile::PagesText(info).c_str());
        std::printf("  source \"%s\" (%s)\n", Label(declared).c_str(), choice.why.c_str());
        if (!info.note.empty()) std::printf("  %s\n", info.note.c_str());
        if (info.hasCodePoints)
            std::printf("  code points %s (colour primaries, transfer, matrix, full range)%s%s%s\n",
                        CodePointsText(source.codePoints).c_str(), HdrEncodingOf(declared) ? ": HDR, " : "",
                        HdrEncodingOf(declared) ? HdrEncodingOf(declared) : "",
                        choice.kind == SourceKind::CodePoints ? "" : ", not used: a source before them comes first");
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
        for (const std::string& warning : md.warnings) std::printf("    (%s)\n", warning.c_str());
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
