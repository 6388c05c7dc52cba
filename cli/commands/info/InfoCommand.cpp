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
#include "cli/report/Report.h"
#include "cli/report/TerminalText.h"
#include "cli/commands/CommonOptions.h"
#include "cli/source/ProfileFacts.h"
#include "cli/imagefile/ImageBands.h"
#include "cli/imagefile/ImagePages.h"
#include "cli/imagefile/InputFile.h"
#include "cli/source/ProfileChain.h"
#include "cli/metadata/GainMapXmp.h"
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

// Describes each path on the command line, first testing its opening bytes for a profile header
// and otherwise opening it as an image. RunInfo hands the paths to DescribeFiles, where both
// routes gather ProfileFacts and a LibraryView, turn them into a Report through ProfileReport and
// pass that to Tell. A report entry holds a key and value for JSON and often a text template, so
// one pass serves both outputs. Text is printed file by file, while JSON documents collect in a
// vector that RunInfo prints once at the end. A file that fails sets the status to 1 and the loop
// goes on to the next.
std::string XyzText(const double* v) {
    char text[80];
    std::snprintf(text, sizeof text, "X %.4f Y %.4f Z %.4f", v[0], v[1], v[2]);
    return text;
}

Json Triple(const double* v) { return Json::array({v[0], v[1], v[2]}); }

// An ICC header takes 128 bytes and the tag count 4 more, so nothing under 132 bytes can be a
// profile. The size is tested first, which also keeps the comparison at offset 36 within the
// buffer.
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

// Takes a profile that the caller has already tried to open. sRGB is asked about first, and
// builtin stays empty when neither built-in profile matches.
LibraryView ViewOf(const VYRColorManagementProfile& p) {
    LibraryView view;
    view.opens = p.IsOk();
    view.id = ProfileIdName(p.GetID());
    view.hash = p.GetHash();
    if (p.Is_sRGB()) view.builtin = "sRGB";
    else if (p.Is_AdobeRGB()) view.builtin = "Adobe RGB (1998)";
    return view;
}

// What a profile says of itself and the engine's view of it, its lines
// `indent` deep.
Report ProfileReport(const ProfileFacts& f, const LibraryView& view, const char* engine, const std::string& indent) {
    // The newline stands at the start of a line and not at its end, so that later entries can go
    // on adding to the same line and the caller decides what comes before the first one.
    const std::string line = "\n" + indent;
    Report r;
    r.Add("description", f.description, line + "description \"{}\"");
    r.Add("copyright", f.copyright);
    r.Add("version", f.version, line + "version {}");
    r.Add("class", f.deviceClassName, ", class {}");
    r.Add("classSignature", f.deviceClass, " ({})");
    r.Add("colorSpace", f.colorSpace, ", colour space {}");
    r.Add("connectionSpace", f.connectionSpace, ", connection space {}");
    r.Add("intent", f.intentName, line + "rendering intent {}");
    r.Add("intentNumber", f.intent);
    // The key is left out altogether when the profile has no white point, unlike the illuminant
    // below, which is added for every profile.
    if (f.hasWhitePoint) r.Add("whitePoint", Triple(f.whitePoint), ", white point " + XyzText(f.whitePoint));
    r.Add("illuminant", Triple(f.illuminant), ", illuminant " + XyzText(f.illuminant));
    r.Add("model", f.model, line + "model {}");
    // An empty value gets an empty template here, so the text shows no bare brackets while the
    // JSON still has the key. The creation date below works the same way.
    r.Add("tables", f.tables, f.tables.empty() ? "" : " ({})");
    r.Add("tags", f.tags, line + "tags {}");
    // Without an id the template has no placeholder, so the text reads "profile id none" and the
    // value under the key stays empty.
    r.Add("profileId", f.profileId, line + "profile id " + (f.profileId.empty() ? "none" : "{}"));
    r.Add("size", f.size, ", {} bytes");
    r.Add("created", f.created, f.created.empty() ? "" : ", created {}");
    r.Add("creator", f.creator);
    r.Add("engine", engine, line + "engine {}");
    // This finishes the engine line: nothing more when the profile opens, "does not open it"
    // otherwise. The id, hash and built-in name after it drop their text when it does not open, as
    // they would contradict that.
    r.Flag("opensOnEngine", view.opens, "", " does not open it");
    r.Add("libraryId", view.id, view.opens ? ": id {}" : "");
    r.Add("hash", view.hash, view.opens ? ", hash {}" : "");
    r.Add("builtin", view.builtin, view.opens && !view.builtin.empty() ? ", the built-in {}" : "");
    return r;
}

// A file's report: kept for the JSON output, or printed as text at once.
void Tell(const Options& options, const Report& report, std::vector<Json>& documents) {
    if (options.json) documents.push_back(report.ToJson());
    else std::fputs(report.Text().c_str(), stdout);
}

}  // namespace

// Returns 0 when every file was described and 1 as soon as one was not. Messages go to the
// callback and finished reports to Tell, so the caller decides how failures are shown.
int DescribeFiles(const Options& options, std::vector<Json>& documents,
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
        // The vector is as long as the count ReadAt returns, so a file shorter than 132 bytes
        // yields a shorter vector and fails the size test instead of being judged on the zeros
        // left in head.
        if (IsProfileFile(std::vector<unsigned char>(head, head + file.ReadAt(0, head, sizeof head)))) {
            std::vector<unsigned char> bytes;
            // Only a file that passed the header test is read whole, with kMaxProfileBytes as the
            // limit; an image goes on to its own reader further down.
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
            // The record does not own the bytes, it points into the vector. That vector is
            // declared before the profile and so outlives it.
            VYRICCProfile record{uint32_t(bytes.size()), bytes.data()};
            // A refusal by the engine is no failure of the command. The facts were read without
            // the engine, and the view then tells whether the profile opened.
            if (profile.CreateFromVYRICCProfile(&record)) profile.SetID(ProfileID_File);
            const LibraryView view = ViewOf(profile);
            Report r;
            r.Add("file", path, "{}: ");
            r.Add("kind", "profile", "ICC profile");
            r.Nest("profile", ProfileReport(facts, view, engine, "  "));
            Tell(options, r, documents);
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
        // True when the image holds a profile, or had trouble with one, and the choice still fell
        // on something else. Assigning a profile or ignoring the embedded one is the user's own
        // wish and does not count as a refusal.
        const bool embeddedRefused = (source.embedsProfile || !source.embeddedProblem.empty()) &&
                                     choice.kind != SourceKind::Embedded && choice.kind != SourceKind::Assigned &&
                                     !options.ignoreEmbedded;
        const std::vector<unsigned char> declaredBytes = ProfileBytes(declared);
        ProfileFacts facts;
        ReadProfileFacts(declaredBytes.data(), declaredBytes.size(), facts, error);
        const LibraryView view = ViewOf(declared);
        // PNG is what remains when no other kind matches, so a new image kind needs its own test
        // here or it will be called PNG.
        const char* format = info.kind == vyr_imagefile::ImageFile_JPEG   ? "JPEG"
                             : info.kind == vyr_imagefile::ImageFile_TIFF ? "TIFF"
                             : info.kind == vyr_imagefile::ImageFile_WebP ? "WebP"
                             : info.kind == vyr_imagefile::ImageFile_HEIF ? "HEIF"
                             : info.kind == vyr_imagefile::ImageFile_AVIF ? "AVIF"
                             : info.kind == vyr_imagefile::ImageFile_JXL  ? "JPEG XL"
                                                                          : "PNG";
        // Exif unit 3 means centimetres, and any other value is worded as inches. The horizontal
        // figure alone decides whether there is a resolution; 300 by 300 with unit 2 becomes
        // "300x300 per inch".
        const std::string resolution =
            md.xResolution > 0 ? ValueText(Json(md.xResolution)) + "x" + ValueText(Json(md.yResolution)) +
                                     (md.resolutionUnit == 3 ? " per cm" : " per inch")
                               : std::string();

        const bool hdr = HdrEncodingOf(declared) != nullptr;
        const bool exifLine = md.exifColorSpace >= 0;
        Report r;
        // The templates up to the flags join into one line, such as "a.png: PNG image 800x600, 8
        // bit, alpha", so their order is the wording of the text as well as the order of the keys.
        r.Add("file", path, "{}: ");
        r.Add("kind", "image");
        r.Add("format", format, "{} image ");
        r.Add("width", reader->Width(), "{}x");
        r.Add("height", reader->Height(), "{}");
        r.Add("bitsPerSample", info.bitsPerSample, ", {} bit");
        // With premultiplied alpha this text stays empty, because the flag further down names the
        // alpha itself; the key is added either way.
        r.Flag("alpha", info.hasAlpha, info.premultipliedAlpha ? "" : ", alpha");
        r.Flag("gray", info.wasGray, ", gray");
        r.Flag("cmyk", info.cmyk, ", CMYK");
        r.Flag("lab", info.lab, info.wasGray || info.cmyk ? "" : ", CIELab");
        r.Flag("premultipliedAlpha", info.premultipliedAlpha, ", premultiplied alpha");
        const std::size_t pages = vyr_imagefile::ImagePages(info).size();
        const std::string pagesText = TerminalText(vyr_imagefile::PagesText(info));
        const vyr_imagefile::Animation& animation = info.animation;
        // The page line is for files of several still pages. An animation has its own wording
        // below, and for a single page the text is empty though the count is still added.
        r.Add("pages", pages,
              animation.frames == 0 && pages > 1
                  ? "\n  " + pagesText + "; this is page 1, convert writes every page into a TIFF (or --page N)"
                  : "");
        if (animation.frames > 0) {
            r.Add("frames", animation.frames,
                  "\n  an animated " + std::string(format) + " of {} frames" +
                      (animation.defaultImageIsFrame ? "" : " after a default image"));
            // A loop count of 0 means endless play, so its template is "for ever" without a
            // placeholder; a count of 3 reads "played 3 times".
            r.Add("loops", animation.loops,
                  std::string(", played ") + (animation.loops ? "{} times" : "for ever") + "; this is page 1 of " +
                      std::to_string(info.pages) + ", convert writes every frame into a ." +
                      (info.kind == vyr_imagefile::ImageFile_WebP ? "webp" : "png") + " (or --page N, one page as shown)");
            r.Add("defaultImageIsFrame", animation.defaultImageIsFrame);
        }
        // The page text is shared with the pages entry above, so it is printed here only when that
        // entry printed nothing: no animation, at most one page, and at least one overview.
        r.Add("overviews", info.overviews.size(),
              animation.frames == 0 && pages <= 1 && !info.overviews.empty()
                  ? "\n  " + pagesText +
                        ": reduced-resolution versions of the image, which convert keeps in a TIFF and leaves out of "
                        "other formats"
                  : "");
        r.Add("sourceProfile", Label(declared), "\n  source \"{}\"");
        r.Add("profileSource", SourceKindKey(choice.kind));
        r.Add("profileSourceReason", choice.why, " ({})");
        r.Add("profileSourceWarnings", choice.warnings);
        if (!info.note.empty()) r.Add("note", info.note, "\n  {}");
        // The key follows the code points of the source as a whole, the text only those the image
        // reader found itself.
        if (source.hasCodePoints)
            r.Add("codePoints", CodePointsText(source.codePoints),
                  info.hasCodePoints ? "\n  code points {} (colour primaries, transfer, matrix, full range)" : "");
        // The HDR wording is a continuation of the code point line, so it needs that line to be
        // there. The JSON names the encoding even without it, and the test on hdr keeps a null
        // pointer from being added.
        r.Add("hdr", hdr ? HdrEncodingOf(declared) : "", info.hasCodePoints && hdr ? ": HDR, {}" : "");
        if (info.hasCodePoints && choice.kind != SourceKind::CodePoints)
            r.Say(", not used: a source before them comes first");
        r.Add("embeddedProfileRefused", embeddedRefused);
        // The first matching case picks the text. A profile Exiv2 refused gets none here, as the
        // metadata part prints that problem; then come a profile missing from the image reader,
        // one missing from Exiv2, and last two that differ in their bytes.
        r.Flag("readersDisagreeOnProfile", profilesDiffer,
               !md.profileProblem.empty() ? ""
               : info.iccProfile.empty()  ? "\n  (the image reader leaves this profile out; Exiv2 found it)"
               : md.iccProfile.empty()    ? "\n  (Exiv2 finds no embedded profile)"
                                          : "\n  (Exiv2 finds other profile bytes than the image reader)");
        r.Nest("profile", ProfileReport(facts, view, engine, "    "));
        // The metadata has its own report, nested at the end. If reading it failed, the text has
        // the error while the counts go in without wording, so JSON keeps the same keys.
        Report m;
        if (!haveMetadata) m.Add("error", metadataError, "\n  metadata: {}");
        if (!md.profileProblem.empty())
            m.Add("profileRefusedByExiv2", md.profileProblem, "\n  (Exiv2 refuses the embedded profile: {})");
        const bool shown = haveMetadata;
        m.Add("exifTags", md.exifTags, shown ? "\n  metadata: {} Exif tags" : "");
        m.Add("xmpProperties", md.xmpProperties, shown ? ", {} XMP properties" : "");
        m.Add("iptcDatasets", md.iptcDatasets, shown ? ", {} IPTC datasets" : "");
        m.Flag("thumbnail", md.hadThumbnail, shown ? ", a thumbnail (dropped by convert)" : "");
        const std::string gainMap = GainMapAnnouncement(info, md);
        m.Add("gainMap", gainMap,
              gainMap.empty() ? "" : "\n  a gain map (Ultra HDR) after the primary image, announced by {} (dropped by convert)");
        // A negative colour space means that Exif gives none. The number still goes under its key,
        // and the interoperability index keeps its text only when this line is there to carry it.
        m.Add("exifColorSpace", md.exifColorSpace, shown && exifLine ? "\n    Exif colour space {}" : "");
        m.Add("interopIndex", md.interopIndex,
              shown && exifLine && !md.interopIndex.empty() ? ", interoperability index {}" : "");
        m.Add("orientation", md.orientation);
        m.Add("resolution", resolution, shown && !resolution.empty() ? "\n    resolution {}" : "");
        m.Add("warnings", md.warnings);
        Report summary;
        for (const auto& entry : md.summary) summary.Add(entry.first, entry.second, shown ? "\n    " + entry.first + ": {}" : "");
        m.Nest("summary", summary);
        // The warnings were added above as a list without wording; here each one becomes a text
        // line of its own, indented below the metadata.
        if (shown)
            for (const std::string& warning : md.warnings) m.Say("\n    (" + TerminalText(warning) + ")");
        r.Nest("metadata", m);
        Tell(options, r, documents);
    }
    return status;
}

// Each failure is told through Fail as it happens, and the exit status is the one DescribeFiles
// returns. In JSON mode the files that could be described are still printed when others failed,
// and nothing is printed when none could.
int RunInfo(const Options& options) {
    std::vector<Json> documents;
    const int status = DescribeFiles(options, documents, [](const std::string& message) { Fail(message); });
    if (options.json && !documents.empty()) std::fputs(JsonDocuments(documents).c_str(), stdout);
    return status;
}

CommandRow InfoCommandRow() {
    CommandRow c;
    c.name = "info";
    c.forms = {"FILE... [options]"};
    c.summary = "describe ICC profiles, or the profile and metadata of images";
    c.options = {JsonOption(), FromOption(), AssignOption(), IgnoreEmbeddedOption(),
                 EngineOption().WithHelp("the engine whose view of the profiles is told (default lcms)")};
    // An empty answer accepts the words. Without this check an empty list would run through
    // DescribeFiles without a turn of the loop and end with status 0.
    c.checkWords = [](const Options& o) { return o.positional.empty() ? "give one file or more" : ""; };
    c.run = RunInfo;
    c.notes = kProfileNotes;
    return c;
}

}  // namespace vyr_cli
