// Image files through the tool's core, the same code as vyrcolor-cli: convert
// one file into another (its temporary file and rename, its limits, the
// metadata kept), describe files as info --json does, and read and write
// whole images as numpy arrays with their profile and metadata. The package's
// vyrcolor/files.py gives them their Python shape.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstring>

#include "cli/commands/Commands.h"
#include "cli/commands/convert/ConvertFile.h"
#include "cli/commands/convert/FinishedOutput.h"
#include "cli/commands/convert/Progress.h"
#include "cli/pipeline/ProcessorCount.h"
#include "cli/imagefile/ImageBands.h"
#include "cli/imagefile/ImageFile.h"
#include "cli/output/SafeOutputFile.h"
#include "cli/source/ProfileChain.h"
#include "cli/source/SourceMetadata.h"
#include "cli/source/SourceProfiles.h"
#include "python/src/Bindings.h"
#include "python/src/ConversionError.h"
#include "python/src/ProfileHandle.h"

namespace py = pybind11;

namespace vyr_python {
namespace {

// The words of a command line after the command's name, parsed against the
// command's table as the tool parses them; ValueError with the tool's
// message when it refuses them.
vyr_cli::Options ParseWords(const char* command, const std::vector<std::string>& words) {
    // `command` must be a name in the tool's table, since the lookup's result is dereferenced at
    // once; the callers here pass fixed names.
    vyr_cli::Options options;
    bool help = false;
    std::string error;
    if (!vyr_cli::ParseCommandWords(*vyr_cli::FindCommand(command), words, options, help, error))
        throw py::value_error(error);
    return options;
}

// Runs one conversion with the interpreter unlocked, then reports it: the summary line on success,
// ConversionError with the tool's message otherwise. The strings are declared outside the unlocked
// block so that they outlive it.
py::str ConvertWords(const std::vector<std::string>& words) {
    const vyr_cli::Options options = ParseWords("convert", words);
    if (options.positional.size() != 2) throw py::value_error("one input and one output are wanted");
    // Zero threads means that none were asked for.
    const unsigned threads = options.threads ? options.threads : vyr_cli::UsableProcessors();
    std::string summary, error;
    bool ok;
    {
        // Other Python threads run during the conversion, so nothing in this block may create or
        // touch a Python object.
        py::gil_scoped_release unlocked;
        vyr_cli::Progress progress(1, false);
        vyr_cli::ConvertBatch batch;
        ok = vyr_cli::ConvertFile(options.positional[0], options.positional[1], options, threads, batch, progress,
                                  summary, error);
        // The rename is durable once the output's folder is synced.
        std::vector<vyr_cli::FolderSyncs::Failure> unsynced;
        // Syncing is tried just after a successful conversion, so its message cannot replace the
        // conversion's. A folder that does not sync turns success into failure, and the first such
        // message is the one reported.
        if (ok && !batch.folders.SyncAll(unsynced)) {
            ok = false;
            error = unsynced.front().message;
        }
    }
    if (!ok) throw ConversionError(error);
    return py::str(summary);
}

// Returns two lists, the JSON texts and the messages. A file that cannot be described adds to the
// second list instead of raising, so one bad file does not hide the results of the others.
py::tuple DescribeWords(const std::vector<std::string>& words) {
    vyr_cli::Options options = ParseWords("info", words);
    // Set whatever the words said, as the caller wants documents and not the text form.
    options.json = true;
    std::vector<vyr_cli::Json> described;
    std::vector<std::string> documents, problems;
    {
        py::gil_scoped_release unlocked;
        // The callback runs without the GIL, which is why it collects std::string and leaves the
        // conversion to Python lists to the return below.
        vyr_cli::DescribeFiles(options, described, [&](const std::string& m) { problems.push_back(m); });
        for (const vyr_cli::Json& document : described) documents.push_back(vyr_cli::JsonText(document));
    }
    return py::make_tuple(documents, problems);
}

// MetadataOf reads back "exif", "xmp", "iptc", "orientation" and "resolution" from such a dict, so
// those keys and their forms must change in both places. The other entries inform the caller and
// are not read when writing.
py::dict MetadataDict(const vyr_cli::SourceMetadata& source) {
    const vyr_cli::ImageMetadata& md = source.metadata;
    py::dict d;
    d["format"] = md.format;
    d["exif"] = py::bytes(reinterpret_cast<const char*>(md.exif.data()), md.exif.size());
    d["xmp"] = md.xmp;
    d["iptc"] = py::bytes(reinterpret_cast<const char*>(md.iptc.data()), md.iptc.size());
    d["exif_colour_space"] = md.exifColorSpace;
    d["interop_index"] = md.interopIndex;
    d["orientation"] = md.orientation;
    // Both branches are made py::object because the conditional needs one type. A horizontal
    // resolution of zero or less becomes None, not a tuple of zeros.
    d["resolution"] = md.xResolution > 0 ? py::object(py::make_tuple(md.xResolution, md.yResolution,
                                                                     md.resolutionUnit == 3 ? "cm" : "inch"))
                                         : py::object(py::none());
    py::dict summary;
    for (const auto& entry : md.summary) summary[py::str(entry.first)] = entry.second;
    d["summary"] = summary;
    // The key is present just when the metadata could not be had, so its presence is the signal.
    if (!source.haveMetadata) d["error"] = source.metadataProblem;
    return d;
}

// A profile whose ID belongs to a named handle gets that handle. For the rest a new handle is
// opened from the profile's serialized bytes, which makes it independent of `profile`, a local of
// the caller.
std::shared_ptr<ProfileHandle> HandleOf(const VYRColorManagementProfile& profile) {
    if (std::shared_ptr<ProfileHandle> named = ProfileHandle::Named(profile.GetID())) return named;
    const std::vector<unsigned char> bytes = vyr_cli::ProfileBytes(profile);
    return ProfileHandle::FromBytes(bytes.data(), bytes.size());
}

// Opens the source, allocates the numpy array from the reader's geometry, and lets the reader
// decode straight into it, so no second copy of the pixels is made. The profile is opened from the
// same source after the rows, and the Python objects for the result are built once the GIL is held
// again.
py::tuple ReadImage(const std::string& path, long long maxPixels) {
    // One open file for the header, the metadata and the pixels.
    vyr_cli::SourceMetadata source;
    std::string error;
    std::unique_ptr<vyr_imagefile::BandReader> reader = vyr_cli::OpenSource(path, maxPixels, 0, true, source, error);
    if (!reader) throw ConversionError(error);
    const vyr_imagefile::ImageFileInfo& info = source.info;
    const int channels = reader->Channels();
    std::vector<py::ssize_t> shape{reader->Height(), reader->Width()};
    // A single channel gives an H x W array, not H x W x 1; WriteImage takes a two-dimensional
    // array as one channel in return.
    if (channels > 1) shape.push_back(channels);
    py::array pixels(reader->Bits() == 16 ? py::dtype::of<uint16_t>() : py::dtype::of<uint8_t>(), shape);
    VYRColorManagementProfile profile(API_LCMS);
    // The address is taken before the GIL is released; the local `pixels` keeps the memory alive
    // while the reader fills it.
    unsigned char* rows = static_cast<unsigned char*>(pixels.mutable_data());
    bool ok;
    {
        py::gil_scoped_release unlocked;
        ok = reader->ReadRows(rows, reader->Height(), error);
        if (!ok) error = path + ": " + error;
        vyr_cli::SourceChoice choice;
        // Skipped when the rows failed, so that the read error, already prefixed with the path, is
        // the one raised.
        if (ok) ok = vyr_cli::OpenSourceProfile(source, vyr_cli::SourceRequest(), profile, choice, error);
    }
    if (!ok) throw ConversionError(error);
    py::dict metadata = MetadataDict(source);
    metadata["bits"] = reader->Bits();
    metadata["alpha"] = info.hasAlpha;
    metadata["premultiplied_alpha"] = info.premultipliedAlpha;
    metadata["pages"] = info.pages;
    return py::make_tuple(pixels, HandleOf(profile), metadata);
}

// The reverse of MetadataDict for the entries a writer uses. A key that is absent or None leaves
// the field at its default, so a caller can drop one item by setting it to None.
vyr_cli::ImageMetadata MetadataOf(const py::dict& d) {
    vyr_cli::ImageMetadata md;
    auto bytesOf = [&](const char* key) {
        std::vector<unsigned char> out;
        if (d.contains(key) && !d[key].is_none()) {
            // A value that is not bytes raises TypeError here. The string carries its length, so
            // zero bytes inside the block are kept.
            const std::string b = py::bytes(d[key]);
            out.assign(b.begin(), b.end());
        }
        return out;
    };
    md.exif = bytesOf("exif");
    md.iptc = bytesOf("iptc");
    if (d.contains("xmp") && !d["xmp"].is_none()) md.xmp = d["xmp"].cast<std::string>();
    // What the writer goes by to tell that there is something to write.
    md.exifTags = md.exif.empty() ? 0 : 1;
    md.xmpProperties = md.xmp.empty() ? 0 : 1;
    md.iptcDatasets = md.iptc.empty() ? 0 : 1;
    if (d.contains("orientation") && !d["orientation"].is_none()) md.orientation = d["orientation"].cast<int>();
    if (d.contains("resolution") && !d["resolution"].is_none()) {
        const py::tuple r = d["resolution"].cast<py::tuple>();
        if (r.size() != 3) throw py::value_error("metadata['resolution']: (x, y, 'inch' or 'cm')");
        md.xResolution = r[0].cast<double>();
        md.yResolution = r[1].cast<double>();
        // The same codes as in MetadataDict, 3 for centimetres and 2 for inches, so a resolution
        // that was read keeps its unit when written back.
        md.resolutionUnit = r[2].cast<std::string>() == "cm" ? 3 : 2;
    }
    return md;
}

// `pixels` is C-contiguous H x W (gray) or H x W x C, uint8 or uint16 (the
// package's writer makes it so).
void WriteImage(const std::string& path, const py::array& pixels, const ProfileHandle& profile,
                const py::object& metadata, const py::dict& encoding) {
    // The file's geometry comes from the array alone: shape (480, 640, 3) with 2-byte samples
    // gives height 480, width 640, 3 channels and 16 bits.
    vyr_imagefile::OutputGeometry geometry;
    geometry.height = int(pixels.shape(0));
    geometry.width = int(pixels.shape(1));
    geometry.channels = pixels.ndim() == 3 ? int(pixels.shape(2)) : 1;
    geometry.bits = int(pixels.itemsize()) * 8;
    const vyr_imagefile::ImageFileKind kind = vyr_imagefile::ImageFileKindOf(path, true);
    if (kind == vyr_imagefile::ImageFile_Unknown) {
        // The writers' own refusal names the endings they take.
        std::string error;
        vyr_imagefile::CreateBandWriter(path, kind, geometry, {}, vyr_imagefile::WriteOptions{}, error);
        throw py::value_error(path + ": " + error);
    }
    vyr_imagefile::WriteOptions options;
    // Keys that are absent leave the defaults of WriteOptions; a value of the wrong type fails in
    // its cast, before a file is created.
    if (encoding.contains("png_level")) options.pngLevel = encoding["png_level"].cast<int>();
    if (encoding.contains("quality")) options.jpegQuality = encoding["quality"].cast<int>();
    if (encoding.contains("subsampling")) options.jpegSubsampling = encoding["subsampling"].cast<int>();
    if (encoding.contains("compression")) options.tiffCompression = encoding["compression"].cast<int>();
    vyr_cli::SourceMetadata source;
    const bool withMetadata = !metadata.is_none();
    if (withMetadata) {
        source.metadata = MetadataOf(metadata.cast<py::dict>());
        source.haveMetadata = true;
        source.path = path;
    }
    // The profile's bytes, its colour space and the pixel address are fetched while the GIL is
    // held; the unlocked block below works on C++ data alone.
    const std::vector<unsigned char> icc = profile.Bytes();
    const VYRColorManagementProfile& library = profile.Lcms();
    const vyr_cli::OutputColorSpace space = library.Is_sRGB()       ? vyr_cli::OutputColorSpace::sRGB
                                            : library.Is_AdobeRGB() ? vyr_cli::OutputColorSpace::AdobeRGB
                                                                    : vyr_cli::OutputColorSpace::Other;
    const unsigned char* rows = static_cast<const unsigned char*>(pixels.data());
    std::string error;
    bool ok = false;
    std::vector<std::string> notes;
    {
        py::gil_scoped_release unlocked;
        vyr_cli::SafeOutputFile file;
        std::unique_ptr<vyr_imagefile::BandWriter> writer;
        // The metadata is made before the writer opens and written by it
        // with the pixels.
        vyr_imagefile::MetadataToWrite record;
        // The order matters: metadata that cannot be made stops the chain before a temporary file
        // is created, and the writer needs that file's path. The first step to fail leaves its
        // message in `error`, and `ok` stays false.
        if (vyr_cli::OutputMetadataFor(source, space, record, notes, error) && file.Create(path, error) &&
            (writer = vyr_imagefile::CreateBandWriter(file.TemporaryPath(), kind, geometry, icc, record, options,
                                                      error))) {
            const std::size_t rowBytes = geometry.RowBytes();
            // 64 rows serve when the writer states no band height of its own. An image of 150 rows
            // then goes out as bands of 64, 64 and 22.
            const int bandRows = writer->BandRows() > 0 ? writer->BandRows() : 64;
            ok = true;
            for (int y = 0; ok && y < geometry.height; y += bandRows) {
                vyr_imagefile::Band band;
                band.firstRow = y;
                band.rows = std::min(bandRows, geometry.height - y);
                // The band gets its own copy of the rows, so encoding it does not work on the
                // caller's array. The offset arithmetic holds because the array is C-contiguous.
                band.pixels.assign(rows + rowBytes * std::size_t(y), rows + rowBytes * std::size_t(y + band.rows));
                ok = writer->EncodeBand(band, error) && writer->WriteBand(band, error);
            }
            // Finish runs after the last band and is skipped once a band has failed.
            ok = ok && writer->Finish(error);
            if (ok) notes.insert(notes.end(), writer->LeftOut().begin(), writer->LeftOut().end());
            // The writer is destroyed before the commit, so that it has let go of the temporary
            // file when that file takes its final name.
            writer.reset();
            ok = ok && file.Commit(error);
        }
    }
    // Warnings are Python calls and so wait until the GIL is held again. They are issued before
    // the error is raised, so notes gathered ahead of a failure still reach the caller.
    for (const std::string& note : notes) py::module_::import("warnings").attr("warn")(path + ": " + note);
    if (!ok) throw ConversionError(path + ": " + error);
}

}  // namespace

// Registers the functions under underscore names for the package's Python code to wrap. Lists of
// str arrive as vectors through pybind11/stl.h, and C++ exceptions thrown by the functions reach
// Python through the translators, ConversionError through the one BindErrors registers.
void BindFiles(py::module_& m) {
    m.def("_convert_words", &ConvertWords, py::arg("words"),
          "vyrcolor-cli convert's work on the words of its command line (one input, one output); the "
          "tool's summary line. vyrcolor.convert_file is the way in.");
    m.def("_describe_words", &DescribeWords, py::arg("words"),
          "info --json's documents of the files among the words, and the messages of those it cannot "
          "describe. vyrcolor.info is the way in.");
    m.def("_usable_processors", [] { return vyr_cli::UsableProcessors(); },
          "The processors this process may run on: its affinity mask, no more than its cgroup v2 CPU quota. "
          "The threads of convert_file and Transform.apply when none are given.");
    m.def("_read_image", &ReadImage, py::arg("path"), py::arg("max_pixels"));
    // `metadata` may be None, while `encoding` must be a dict, if need be an empty one.
    m.def("_write_image", &WriteImage, py::arg("path"), py::arg("pixels"), py::arg("profile"), py::arg("metadata"),
          py::arg("encoding"));
}

}  // namespace vyr_python
