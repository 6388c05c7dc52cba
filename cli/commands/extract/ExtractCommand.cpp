// extract: the ICC profile an image embeds, saved as a profile file. The
// bytes are the ones the profile chain reads (the codec's, else Exiv2's),
// written whole through the output room.
#include <cstdio>

#include "cli/commands/Commands.h"
#include "cli/commands/CommonOptions.h"
#include "cli/output/SafeOutputFile.h"
#include "cli/output/TemporaryFiles.h"
#include "cli/report/Report.h"
#include "cli/source/ProfileFacts.h"
#include "cli/source/SourceMetadata.h"

namespace vyr_cli {

namespace {

// Succeeds only when the full count was written and the close went well too, since buffered bytes
// may fail to be written until then.
bool WriteWhole(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return (error = "cannot write", false);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first in the test so that the file is closed after a short write as well.
    if (std::fclose(f) != 0 || !written) return (error = "cannot write", false);
    return true;
}

}  // namespace

int RunExtract(const Options& options) {
    const std::string& image = options.positional[0];
    const std::string& out = options.positional[1];
    std::string error;
    SourceMetadata source;
    if (!OpenSource(image, options.maxPixels, 0, true, source, error)) return Fail(error);
    if (source.embedded.empty()) {
        // An embedded profile that was left out gets its reason; an image without one gets the
        // plain message. Both end before any output is created.
        if (!source.embeddedProblem.empty())
            return Fail(image + ": the embedded profile is left out (" + source.embeddedProblem + "); nothing written");
        return Fail(image + ": no embedded profile; nothing written");
    }
    RemoveTemporaryFilesOnSignal();
    SafeOutputFile file;
    // The chain stops at the first failure, so Commit runs only after the temporary file was
    // written in full.
    if (!file.Create(out, error) || !WriteWhole(file.TemporaryPath(), source.embedded, error) || !file.Commit(error))
        return Fail(out + ": " + error);
    const std::string description = DescriptionOf(source.embedded);
    Report r;
    r.Add("output", out, "{}: ");
    r.Add("image", image, "wrote the embedded profile of {} (");
    // An empty description gets an empty template, which leaves out the quotes and the comma: the
    // line then ends in, say, `(560 bytes)`.
    r.Add("description", description, description.empty() ? "" : "\"{}\", ");
    r.Add("size", source.embedded.size(), "{} bytes)");
    std::fputs(options.json ? JsonDocuments({r.ToJson()}).c_str() : r.Text().c_str(), stdout);
    return 0;
}

CommandRow ExtractCommandRow() {
    CommandRow c;
    c.name = "extract";
    c.forms = {"IMAGE OUT.icc"};
    c.summary = "save the profile an image embeds";
    c.options = {JsonOption()};
    // RunExtract reads positional[0] and positional[1] without testing the count, so it depends on
    // this check.
    c.checkWords = [](const Options& o) {
        return o.positional.size() != 2 ? "give the image and the profile file to write" : "";
    };
    c.run = RunExtract;
    return c;
}

}  // namespace vyr_cli
