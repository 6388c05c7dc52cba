#include "cli/commands/convert/ConvertFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "cli/commands/convert/GamutWarningOutput.h"
#include "cli/commands/convert/FinishedOutput.h"
#include "cli/metadata/GainMapXmp.h"
#include "cli/source/ProfileChain.h"
#include "cli/source/DestinationCodePoints.h"
#include "cli/source/HdrMapping.h"
#include "cli/report/TerminalText.h"
#include "cli/source/SourceMetadata.h"
#include "cli/imagefile/ImageBands.h"
#include "cli/imagefile/ImagePages.h"
#include "cli/imagefile/StoredBits.h"
#include "cli/output/SafeOutputFile.h"
#include "cli/pipeline/BandConverter.h"
#include "cli/pipeline/ConversionKey.h"
#include "cli/pipeline/BandPipeline.h"
#include "cli/source/SourceProfiles.h"
#include "cli/imagefile/ImageFile.h"
#include "host/image/VYRImage.h"
#include "cli/commands/Commands.h"

namespace vyr_cli {
namespace {

// Bands of about this many output bytes when the writer has no band height of its own.
constexpr std::size_t kBandBytes = 256 * 1024;

// The written output is sent on to disk every time this much more was written.
constexpr std::size_t kWritebackBytes = 8 << 20;

// Profiles and transforms are made one file at a time: making them sets
// process-wide engine state.
std::mutex g_makingTransforms;

// A FIFO, a device or a folder is refused before it is opened, so that
// nothing waits on it.
bool CheckTarget(const std::string& output, std::string& error) {
    struct stat st;
    if (::stat(output.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = output + ": not a regular file; the output must be a file";
        return false;
    }
    return true;
}

vyr_imagefile::WriteOptions EncodingFor(const Options& options, const vyr_imagefile::ImageFileInfo& source) {
    vyr_imagefile::WriteOptions encoding;
    encoding.pngLevel = options.pngLevel;
    encoding.jpegQuality = options.jpegQuality;
    encoding.lossless = options.lossless;
    encoding.heifBits = options.heifBits;
    encoding.jpegSubsampling = options.jpegSubsampling ? options.jpegSubsampling
                               : source.jpegSubsampling ? source.jpegSubsampling
                                                        : 420;
    encoding.tiffCompression = options.tiffCompression;
    if (encoding.tiffCompression < 0) {
        // A TIFF keeps its compression where it can be written; other inputs
        // (compressed files themselves) become Deflate TIFFs.
        switch (source.tiffCompression) {
            case 1: case 5: case 8: case 32773: case 50000: encoding.tiffCompression = source.tiffCompression; break;
            default: encoding.tiffCompression = 8;
        }
    }
    return encoding;
}

struct Profiles {
    explicit Profiles(VYRColorManagementAPI_ID engine) : from(engine), to(engine) {}
    VYRColorManagementProfile from, to;
    bool fromGray = false, toGray = false;
    SourceChoice choice;  // which source profile the chain took, and why
    int toColours = 3;  // 1 gray, 3 RGB, 4 CMYK
    std::string hdrNote;  // how an HDR source was brought to SDR, or the image to HDR, for the output line
    bool hdrOutput = false;  // the destination is HDR: the image is written in its encoding, 16-bit
    DestinationCodePoints toCodePoints;  // what the destination's code points are, where known
    std::string proofLabel;  // the printer a soft proof simulates; empty for a conversion
};

// Why a format cannot hold an HDR image, or empty when it can: an HDR
// encoding is told by code points, which a 16-bit PNG (cICP), a 10- or
// 12-bit HEIF or AVIF (nclx) and a JPEG XL (its own colour encoding) hold.
std::string NoHdrIn(vyr_imagefile::ImageFileKind kind) {
    switch (kind) {
        case vyr_imagefile::ImageFile_PNG:
        case vyr_imagefile::ImageFile_HEIF:
        case vyr_imagefile::ImageFile_AVIF:
        case vyr_imagefile::ImageFile_JXL: return "";
        case vyr_imagefile::ImageFile_TIFF:
            return "a TIFF has no field for code points, and an ICC profile's curves end at the SDR white, so "
                   "nothing in it can say PQ or HLG";
        case vyr_imagefile::ImageFile_JPEG:
            return "a JPEG has no field for code points, and an ICC profile's curves end at the SDR white, so "
                   "nothing in it can say PQ or HLG";
        default: return "a WebP holds 8-bit samples and an ICC profile alone, so nothing in it can say PQ or HLG";
    }
}

// An HDR destination is written in its encoding where the format holds it
// (and refused where not); an HDR source into SDR is mapped by the method
// --hdr names, never taken for SDR as it stands.
bool SettleHdr(const Options& options, const SourceMetadata& source, vyr_imagefile::ImageFileKind kind,
               Profiles& profiles, std::string& error) {
    if (const char* encoding = HdrEncodingOf(profiles.to)) {
        const std::string why = NoHdrIn(kind);
        const std::string named = source.path + ": destination profile \"" + Label(profiles.to) + "\" is HDR (" + encoding + ")";
        if (!why.empty()) return (error = named + "; " + why + ": write a .png, .avif, .heic or .jxl", false);
        if (!options.printer.empty() || !options.gamutWarning.empty())
            return (error = named + "; soft proofs and gamut warnings are made for SDR displays", false);
        profiles.hdrOutput = true;
        return true;
    }
    if (!HdrEncodingOf(profiles.from)) return true;
    HdrMapping mapping;
    mapping.method = options.hdr;
    mapping.whiteNits = options.hdrWhite;
    mapping.peakNits = options.hdrPeak;
    VYRColorManagementProfile mapped(profiles.from.GetAPI_ID());
    if (!MapHdrToSdr(profiles.from, mapping, mapped, profiles.hdrNote, error))
        return (error = source.path + ": " + error, false);
    profiles.from = mapped;
    return true;
}

// A gray source without --to keeps its gray: it is written with its own
// profile (the built-in gray when it declares none). Any other source, or
// an explicit --to, takes the destination profile and its colour space.
bool PrepareConversion(const Options& options, const SourceMetadata& source, const vyr_imagefile::BandReader& reader,
                       bool alpha, bool cmykSource, vyr_imagefile::ImageFileKind kind, Profiles& profiles,
                       BandConverter& converter, TransformCache& transforms, std::string& error) {
    std::lock_guard<std::mutex> lock(g_makingTransforms);
    const bool cmykPixels = cmykSource;
    const bool grayPixels = !cmykPixels && !source.lab && reader.Channels() <= 2;
    if (!OpenSourceProfile(source, SourceRequestOf(options), profiles.from, profiles.choice, error)) return false;
    int fromColours = 3;
    if (cmykPixels) {
        fromColours = 4;
    } else if (source.lab) {
        profiles.fromGray = false;
    } else {
        const std::string problem = ConversionProblem(profiles.from, "source", profiles.fromGray);
        if (!problem.empty()) return (error = source.path + ": " + problem, false);
        fromColours = profiles.fromGray ? 1 : 3;
    }
    if (grayPixels && !options.toGiven) {
        profiles.to = profiles.from;
    } else if (!OpenNamedProfile(options.to, profiles.to, error)) {
        return (error = source.path + ": destination " + error, false);
    }
    const std::string destinationProblem = PrintConversionProblem(profiles.to, "destination", profiles.toColours);
    if (!destinationProblem.empty()) return (error = source.path + ": " + destinationProblem, false);
    profiles.toGray = profiles.toColours == 1;
    if (profiles.toColours == 4 && kind == vyr_imagefile::ImageFile_PNG)
        return (error = source.path + ": destination profile \"" + Label(profiles.to) +
                        "\" is CMYK, and PNG cannot hold CMYK pixels; write a .tif or .jpg",
                false);
    if (options.inkLimit && profiles.toColours != 4)
        return (error = source.path + ": --ink-limit limits the inks of CMYK output; destination profile \"" +
                        Label(profiles.to) + "\" is not CMYK",
                false);
    if (!cmykPixels && profiles.fromGray != grayPixels)
        return (error = source.path + ": source profile \"" + Label(profiles.from) + "\" is " +
                        (profiles.fromGray ? "gray" : "RGB") + " and the pixels are " + (grayPixels ? "gray" : "RGB"),
                false);
    if (source.lab && (options.inkLimit || !options.printer.empty() || !options.gamutWarning.empty()))
        return (error = source.path + ": a CIELab image is converted without --ink-limit, --printer or "
                                      "--gamut-warning (convert it to RGB or CMYK first)",
                false);
    if (!options.gamutWarning.empty() && (fromColours != 3 || profiles.toColours != 3))
        return (error = source.path + ": --gamut-warning judges RGB to RGB conversions only", false);
    if (!SettleHdr(options, source, kind, profiles, error)) return false;
    // Looked up only for a format that can hold them: a match costs a few transforms.
    if (FormatHoldsCodePoints(kind)) profiles.toCodePoints = CodePointsOfDestination(profiles.to);
    if (profiles.hdrOutput) {
        if (source.lab)
            return (error = source.path + ": a CIELab image is not converted into HDR (convert it to RGB first)", false);
        if (converter.CreateHdr(profiles.from, profiles.to, options.intent, options.blackPoint, reader.Width(),
                                reader.Bits(), fromColours, alpha, options.hdrWhite, profiles.hdrNote, error))
            return true;
        return (error = source.path + ": " + error + " (from \"" + Label(profiles.from) + "\" to \"" + Label(profiles.to) +
                        "\")",
                false);
    }
    if (source.lab) {
        if (converter.CreateFromLab(ProfileBytes(profiles.to), options.intent, reader.Width(), reader.Bits(),
                                    profiles.toColours, alpha, options.blackPoint, error, &transforms))
            return true;
        return (error = source.path + ": " + error + " (to \"" + Label(profiles.to) + "\")", false);
    }
    // The transform is keyed on the bytes of its profiles, whatever their
    // names: two files that embed the same profile share it.
    ConversionProfiles digests;
    digests.source = DigestOf(ProfileBytes(profiles.from));
    digests.destination = DigestOf(ProfileBytes(profiles.to));
    VYRTransformOptions transformOptions;
    transformOptions.blackPointCompensation = options.blackPoint;
    transformOptions.inkLimit = options.inkLimit;
    // A soft proof: the printer in the middle of the chain, on the same
    // engine; the transform keeps what it needs of it.
    VYRColorManagementProfile printer(profiles.from.GetAPI_ID());
    if (!options.printer.empty()) {
        if (!OpenNamedProfile(options.printer, printer, error))
            return (error = source.path + ": printer " + error, false);
        int printerColours = 0;
        const std::string problem = PrintConversionProblem(printer, "printer", printerColours);
        if (!problem.empty()) return (error = source.path + ": " + problem, false);
        transformOptions.proofingProfile = &printer;
        digests.proof = DigestOf(ProfileBytes(printer));
        transformOptions.proofingIntent = options.displayIntent;
        transformOptions.gamutCheck = options.proofGamutCheck;
        profiles.proofLabel = Label(printer);
    }
    const bool withOptions = options.blackPoint || options.inkLimit || !options.printer.empty();
    if (converter.Create(profiles.from, profiles.to, options.intent, reader.Width(), reader.Bits(),
                         fromColours, profiles.toColours, alpha,
                         withOptions ? &transformOptions : nullptr, error, &transforms, digests))
        return true;
    error = source.path + ": " + error + " (from \"" + Label(profiles.from) + "\" to \"" + Label(profiles.to) + "\")";
    return false;
}

// One page of the source, opened, with its profiles and its converter, and
// the output page it becomes.
struct SourcePage {
    SourcePage(VYRColorManagementAPI_ID engine, TransformCache& cache) : profiles(engine), transforms(cache) {}
    std::unique_ptr<vyr_imagefile::BandReader> reader;
    vyr_imagefile::ImageFileInfo info;
    SourceMetadata source;
    Profiles profiles;
    BandConverter converter;
    TransformCache& transforms;  // where the converter takes its transform from
    vyr_imagefile::OutputGeometry geometry;
    std::vector<unsigned char> icc;
};

// Opens page `page` (from 0) of `input` and prepares its conversion. The
// first page read takes the file's Exif, XMP and IPTC; a later page only
// what its own directory declares (its profile). A later page is read on
// the reader of the page before it (`carried`), which is one step from it.
// A codec that decodes the whole page as it opens decodes it on `threads`.
bool OpenPage(const std::string& input, const Options& options, int page, unsigned threads, const SourceMetadata* first,
              vyr_imagefile::ImageFileKind kind, SourcePage& p, std::string& error,
              std::unique_ptr<vyr_imagefile::BandReader> carried = nullptr, bool asStored = false) {
    if (carried && first) {
        vyr_imagefile::ImageFileInfo info;
        if (!(asStored ? carried->ReadFrame(page, options.maxPixels, info, error)
                       : carried->ReadPage(page, options.maxPixels, info, error)))
            return (error = input + ": " + error, false);
        p.reader = std::move(carried);
        DeclarePage(*first, info, p.source);
    } else {
        p.reader = first ? OpenSourcePage(*first, options.maxPixels, page, p.source, error, int(threads))
                         : OpenSource(input, options.maxPixels, page, true, p.source, error, int(threads));
        if (!p.reader) return false;
    }
    p.info = p.source.info;
    if (!PrepareConversion(options, p.source, *p.reader, p.info.hasAlpha, p.info.cmyk, kind, p.profiles, p.converter,
                           p.transforms, error)) {
        if (p.info.pages > 1) error += " (page " + std::to_string(page + 1) + ")";
        return false;
    }
    p.geometry.width = p.reader->Width();
    p.geometry.height = p.reader->Height();
    p.geometry.channels = p.converter.OutputChannels();
    p.geometry.bits = p.converter.OutputBits();
    p.geometry.cmyk = p.profiles.toColours == 4;
    p.geometry.overview = p.info.overview && kind == vyr_imagefile::ImageFile_TIFF;
    p.geometry.frame = p.info.frame;
    // Premultiplied colour is converted straight; a TIFF keeps it
    // premultiplied (and says so), the other formats hold straight alpha.
    p.geometry.premultiplied = p.info.premultipliedAlpha && kind == vyr_imagefile::ImageFile_TIFF;
    p.converter.SetPremultiplied(p.info.premultipliedAlpha, p.geometry.premultiplied);
    p.icc = ProfileBytes(p.profiles.to);
    return true;
}

// Whether a page whose header `reader` has just read (into `info`) is
// converted exactly as `before` was: the same declared profile and colour
// space, the same samples and the same width.
bool SameConversion(const SourcePage& before, const vyr_imagefile::ImageFileInfo& info,
                    const vyr_imagefile::BandReader& reader) {
    const vyr_imagefile::ImageFileInfo& was = before.info;
    return info.iccProfile == was.iccProfile && info.exifColorSpace == was.exifColorSpace &&
           info.hasAlpha == was.hasAlpha && info.premultipliedAlpha == was.premultipliedAlpha &&
           info.wasGray == was.wasGray && info.cmyk == was.cmyk && info.lab == was.lab &&
           info.bitsPerSample == was.bitsPerSample &&
           info.hasCodePoints == was.hasCodePoints &&
           std::equal(info.codePoints, info.codePoints + 4, was.codePoints) &&
           (reader.Width() == before.geometry.width || info.animation.frames > 0) &&
           reader.Bits() == before.geometry.bits;
}

int BandRowsFor(const vyr_imagefile::BandWriter& writer, const vyr_imagefile::OutputGeometry& geometry) {
    if (writer.BandRows() > 0) return writer.BandRows();
    return int(std::min<std::size_t>(std::size_t(geometry.height),
                                     std::max<std::size_t>(1, kBandBytes / geometry.RowBytes())));
}

// What the output is to be and where it goes.
struct OutputPlan {
    std::string input, output;
    vyr_imagefile::ImageFileKind kind = vyr_imagefile::ImageFile_Unknown;
    vyr_imagefile::WriteOptions encoding;
    unsigned threads = 1;
    std::vector<int> pages;  // the source's pages to convert, from 0, in order
    bool frames = false;     // the pages are an animation's, read and written as stored
    const SourceMetadata* first = nullptr;  // what the first page read declares, on the one open file
    std::vector<std::string> notes;         // what of the source is left out of the output
    ConvertBatch* batch = nullptr;          // the command's transforms and folders to sync
};

// Writes the converted rows of every page of the plan (`first` is page 0,
// the others are opened when their turn comes) into the temporary file,
// `metadata` with the first, and finishes and closes it. What the writer
// could not hold of the metadata is added to `notes`. The first page's rows
// also go to `side` when given.
bool WriteOutput(SourcePage& first, const Options& options, const OutputPlan& plan,
                 const vyr_imagefile::MetadataToWrite& metadata, SafeOutputFile& file, Progress& progress,
                 std::vector<std::string>& notes, const SideOutput* side, std::string& error) {
    std::unique_ptr<vyr_imagefile::BandWriter> writer;
    std::size_t unsent = 0;
    std::unique_ptr<vyr_imagefile::BandReader> carried;  // the reader of the page before
    std::unique_ptr<SourcePage> before;                   // the later page before, done
    vyr_imagefile::ContentLightLevel light;               // of every page, for HDR output
    for (std::size_t index = 0; index < plan.pages.size(); ++index) {
        std::unique_ptr<SourcePage> later;
        if (index > 0 && before && carried) {
            // Pages of one file mostly declare the same: the page before's
            // profiles and transform then serve this one as they are.
            vyr_imagefile::ImageFileInfo info;
            if (!(plan.frames ? carried->ReadFrame(plan.pages[index], options.maxPixels, info, error)
                              : carried->ReadPage(plan.pages[index], options.maxPixels, info, error)))
                return (error = plan.input + ": " + error, false);
            if (SameConversion(*before, info, *carried)) {
                later = std::move(before);
                later->info = std::move(info);
                later->reader = std::move(carried);
                later->geometry.width = later->reader->Width();
                later->geometry.height = later->reader->Height();
                later->geometry.overview = later->info.overview && plan.kind == vyr_imagefile::ImageFile_TIFF;
                later->geometry.frame = later->info.frame;
                later->converter.SetWidth(later->geometry.width);
            }
        }
        if (index > 0 && !later) {
            later.reset(new SourcePage(options.engine, plan.batch->transforms));
            if (!OpenPage(plan.input, options, plan.pages[index], plan.threads, plan.first, plan.kind, *later, error,
                          std::move(carried), plan.frames))
                return false;
        }
        SourcePage& page = later ? *later : first;
        progress.AddRows(page.geometry.height);
        if (!writer) {
            // The destination's code points go beside its profile where the
            // format holds them; a PNG in sRGB needs none.
            vyr_imagefile::WriteOptions encoding = plan.encoding;
            encoding.writeCodePoints = WritesCodePoints(plan.kind, page.profiles.toCodePoints);
            encoding.writeContentLight = page.profiles.hdrOutput;
            std::memcpy(encoding.codePoints, page.profiles.toCodePoints.codePoints, sizeof encoding.codePoints);
            writer = vyr_imagefile::CreateBandWriter(file.TemporaryPath(), plan.kind, page.geometry, page.icc, metadata,
                                                     encoding, error);
            if (!writer) return (error = plan.output + ": " + error, false);
        } else if (!writer->NextPage(page.geometry, page.icc, error)) {
            return (error = plan.output + ": " + error, false);
        }
        PipelineSettings settings;
        settings.sourceName = plan.pages.size() > 1 ? plan.input + (plan.frames ? " (image " : " (page ") +
                                                          std::to_string(plan.pages[index] + 1) + ")"
                                                    : plan.input;
        settings.outputName = plan.output;
        settings.threads = int(plan.threads);
        settings.bandRows = BandRowsFor(*writer, page.geometry);
        if (index == 0 && side) {
            settings.side = side;
            // A writer that takes bands of any height takes the side's.
            if (writer->BandRows() <= 0 && side->writer->BandRows() > 0)
                settings.bandRows = std::min(side->writer->BandRows(), page.geometry.height);
        }
        const std::size_t rowBytes = page.geometry.RowBytes();
        settings.onRowsWritten = [&](int rows) {
            progress.RowsWritten(rows);
            unsent += rowBytes * std::size_t(rows);
            if (unsent < kWritebackBytes) return;
            file.StartWriteback();
            unsent = 0;
        };
        if (!RunBandPipeline(*page.reader, page.converter, *writer, page.geometry, settings, error)) return false;
        // Each page (an animation's frame) is a frame of CTA-861.3: the
        // brightest pixel of all of them, the brightest frame average.
        const vyr_imagefile::ContentLightLevel pageLight = page.converter.TakeContentLightLevel();
        light.maxCll = std::max(light.maxCll, pageLight.maxCll);
        light.maxFall = std::max(light.maxFall, pageLight.maxFall);
        carried = std::move(page.reader);
        before = std::move(later);
    }
    if (first.profiles.hdrOutput) writer->SetContentLightLevel(light);
    if (!writer->Finish(error)) return (error = plan.output + ": " + error, false);
    notes.insert(notes.end(), writer->LeftOut().begin(), writer->LeftOut().end());
    return true;
}

OutputColorSpace ColorSpaceOf(const VYRColorManagementProfile& profile) {
    if (profile.Is_sRGB()) return OutputColorSpace::sRGB;
    if (profile.Is_AdobeRGB()) return OutputColorSpace::AdobeRGB;
    return OutputColorSpace::Other;
}

// Writes the output beside the target, its metadata with its pixels, and
// only once it is complete and closed puts it in the target's place. What
// was left out of the metadata is said on standard error. With `warning`
// the gamut warning is written in the same pass, and both targets are
// replaced or neither.
bool WriteSafely(SourcePage& first, const Options& options, const OutputPlan& plan, const SourceMetadata& source,
                 OutputColorSpace colorSpace, Progress& progress, GamutWarningOutput* warning, std::string& error) {
    vyr_imagefile::MetadataToWrite metadata;
    std::vector<std::string> notes = plan.notes;
    if (!OutputMetadataFor(source, colorSpace, metadata, notes, error)) {
        error = plan.input + ": " + error;
        return false;
    }
    SafeOutputFile file;
    if (!file.Create(plan.output, error)) return false;
    if (!WriteOutput(first, options, plan, metadata, file, progress, notes, warning ? &warning->Side() : nullptr,
                     error)) {
        // A writer's message names the temporary file it writes: the user
        // asked for the target.
        error = file.NamingTarget(error);
        if (warning) error = warning->File().NamingTarget(error);
        return false;
    }
    if (warning && !warning->Finish(error)) return false;
    // CommitTogether's messages name the target that failed.
    if (warning && !SafeOutputFile::CommitTogether(file, warning->File(), error, &plan.batch->folders)) return false;
    if (!warning && !file.Commit(error, &plan.batch->folders)) {
        error = plan.output + ": " + error;
        return false;
    }
    for (const std::string& note : notes)
        std::fprintf(stderr, "vyrcolor-cli: %s\n", TerminalText(plan.input + ": " + note).c_str());
    return true;
}


}  // namespace

bool ConvertFile(const std::string& input, const std::string& output, const Options& options, unsigned threads,
                 ConvertBatch& batch, Progress& progress, std::string& summary, std::string& error, ConvertedFile* facts) {
    if (!CheckTarget(output, error)) return false;
    const vyr_imagefile::ImageFileKind kind = vyr_imagefile::ImageFileKindOf(output, true);
    if (kind == vyr_imagefile::ImageFile_Unknown) {
        error = output + ": the file name must end in .png, .tif, .tiff, .jpg, .jpeg, .webp, .heic, .heif, .avif or .jxl";
        return false;
    }
    // The one place where what the source declares (its metadata) is read:
    // the first page read.
    int firstPage = options.page > 0 ? options.page - 1 : 0;
    std::unique_ptr<SourcePage> opened(new SourcePage(options.engine, batch.transforms));
    if (!OpenPage(input, options, firstPage, threads, nullptr, kind, *opened, error)) return false;
    // Overviews are not pages: --page N is the file's Nth image, and an
    // output of one image takes the file's one image, wherever it lies in
    // the directory chain. Either may be another page than the one opened.
    const std::vector<int> images = vyr_imagefile::ImagePages(opened->info);
    const vyr_imagefile::ImageFileInfo opening = opened->info;
    int wanted = firstPage;
    if (options.page > 0 && !opening.overviews.empty()) {
        if (std::size_t(options.page) > images.size()) {
            error = input + ": no page " + std::to_string(options.page) + " (the file has " +
                    vyr_imagefile::PagesText(opening) + ")";
            return false;
        }
        wanted = images[std::size_t(options.page - 1)];
    } else if (options.page == 0 && kind != vyr_imagefile::ImageFile_TIFF && images.size() == 1) {
        wanted = images[0];
    }
    if (wanted != firstPage) {
        firstPage = wanted;
        opened.reset(new SourcePage(options.engine, batch.transforms));
        if (!OpenPage(input, options, firstPage, threads, nullptr, kind, *opened, error)) return false;
    }
    SourcePage& first = *opened;
    OutputPlan plan;
    plan.input = input;
    plan.output = output;
    plan.kind = kind;
    plan.encoding = EncodingFor(options, first.info);
    plan.encoding.threads = int(threads);
    plan.threads = threads;
    plan.pages.push_back(firstPage);
    plan.first = &first.source;
    plan.batch = &batch;
    if (!options.gamutWarning.empty() && first.info.pages > 1) {
        error = input + ": --gamut-warning judges images of one page only";
        return false;
    }
    const vyr_imagefile::Animation& animation = first.info.animation;
    if (options.page == 0 && animation.frames > 0) {
        // Every frame into an animation of the same format (PNG, WebP), or
        // one page asked for: a frame is never left out unasked.
        const bool webp = first.info.kind == vyr_imagefile::ImageFile_WebP;
        if (kind != first.info.kind) {
            error = input + (webp ? ": an animated WebP of " : ": an animated PNG of ") +
                    std::to_string(animation.frames) + " frames" +
                    (animation.defaultImageIsFrame ? "" : " after a default image") + ": give --page N (from 1 to " +
                    std::to_string(first.info.pages) + "), or write a " + (webp ? ".webp" : ".png");
            return false;
        }
        plan.frames = true;
        plan.encoding.animation = animation;
        for (int p = 1; p < first.info.pages; ++p) plan.pages.push_back(p);
    } else if (options.page == 0 && first.info.pages > 1) {
        // Every page, or none: a page is never left out unasked. A TIFF
        // keeps the overviews as overviews; a format of one image takes the
        // image alone, and says so.
        if (kind != vyr_imagefile::ImageFile_TIFF) {
            if (images.size() > 1) {
                error = input + ": a TIFF of " + vyr_imagefile::PagesText(first.info) +
                        "; a PNG or JPEG holds one: pick it with --page N, or write a TIFF of every page";
                return false;
            }
            plan.notes.push_back(vyr_imagefile::OverviewsLeftOut(first.info) + ": only a TIFF holds them");
        } else {
            for (int p = 1; p < first.info.pages; ++p) plan.pages.push_back(p);
        }
    } else if (options.page > 0 && !first.info.overviews.empty()) {
        plan.notes.push_back(vyr_imagefile::OverviewsLeftOut(first.info) + " with --page");
    }
    // Only the primary image of a gain-map JPEG is read: the output is an
    // SDR image without the map, and says so.
    const std::string gainMap = GainMapAnnouncement(first.source.info, first.source.metadata);
    if (!gainMap.empty())
        plan.notes.push_back("the gain map (Ultra HDR) is left out: " + gainMap + "; only the primary image is converted");
    // The gamut warning is a picture of the whole source, marked from the
    // rows the conversion reads; its source profile is the conversion's.
    std::unique_ptr<GamutWarningOutput> warning;
    if (!options.gamutWarning.empty()) {
        warning.reset(new GamutWarningOutput);
        std::lock_guard<std::mutex> lock(g_makingTransforms);
        if (!warning->Open(options.gamutWarning, input, first.profiles.from, options.to, *first.reader, error))
            return false;
    }
    if (!WriteSafely(first, options, plan, first.source, ColorSpaceOf(first.profiles.to), progress, warning.get(), error))
        return false;
    std::string gamutNote;  // its own line, before the summary
    if (warning)
        gamutNote = options.gamutWarning + ": " + std::to_string(warning->Marker().Outside()) + " of " +
                    std::to_string(warning->Pixels()) + " pixels outside " + warning->DestinationLabel() +
                    ", in magenta; " + SourceLine(input, first.profiles.from, first.profiles.choice) + "\n";
    summary = gamutNote;
    // The depth the output file holds: a JPEG or WebP written from 16-bit
    // samples stores 8, a HEIF or AVIF 10 or 12.
    const int storedBits = vyr_imagefile::StoredBits(kind, first.geometry.bits, plan.encoding);
    summary += input + (options.page > 0 ? " page " + std::to_string(options.page) : std::string()) + " (" +
               Label(first.profiles.from) + ") -> " + output + " (" + Label(first.profiles.to) + "), " +
               std::to_string(first.geometry.width) + "x" + std::to_string(first.geometry.height) + ", " +
               std::to_string(storedBits) + " bit, engine " + EngineName(options.engine);
    if (plan.frames) {
        summary += ", an animation of " + std::to_string(animation.frames) + " frames" +
                   (animation.defaultImageIsFrame ? "" : " after a default image");
    } else if (plan.pages.size() > 1) {
        vyr_imagefile::ImageFileInfo written = first.info;
        written.pages = int(plan.pages.size());
        summary += ", " + vyr_imagefile::PagesText(written);
    }
    if (!first.profiles.hdrNote.empty()) summary += ", " + first.profiles.hdrNote;
    if (first.profiles.toCodePoints.inferred && WritesCodePoints(kind, first.profiles.toCodePoints))
        summary += ", code points " + CodePointsText(first.profiles.toCodePoints.Points()) +
                   " written for the destination profile (its colorimetry matches them)";
    if (!first.profiles.proofLabel.empty())
        summary += ", a proof of printer \"" + first.profiles.proofLabel + "\"" +
                   (options.proofGamutCheck ? " with what it cannot print in gray" : "");
    summary += ", source: " + first.profiles.choice.why;
    if (facts) {
        facts->sourceProfile = Label(first.profiles.from);
        facts->profileSource = SourceKindKey(first.profiles.choice.kind);
        facts->profileSourceReason = first.profiles.choice.why;
        facts->destinationProfile = Label(first.profiles.to);
        facts->width = first.geometry.width;
        facts->height = first.geometry.height;
        facts->bits = storedBits;
        facts->pages = int(plan.pages.size());
        facts->hdr = first.profiles.hdrNote;
        facts->printer = first.profiles.proofLabel;
        if (!gamutNote.empty()) facts->gamutWarning = gamutNote.substr(0, gamutNote.size() - 1);
    }
    return true;
}

}  // namespace vyr_cli
