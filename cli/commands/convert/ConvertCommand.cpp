// The convert command: one input into one output, or many inputs into a
// folder, several files at once when there are more files than threads
// each file can use.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "cli/commands/Commands.h"
#include "cli/commands/convert/ConvertFile.h"
#include "cli/commands/convert/Progress.h"
#include "cli/pipeline/ProcessorCount.h"
#include "cli/output/TemporaryFiles.h"
#include "cli/report/Report.h"
#include "cli/report/TerminalText.h"
#include "cli/source/SourceProfiles.h"

namespace vyr_cli {
namespace {

// A file keeps a few threads busy before the next file is worth starting.
constexpr unsigned kThreadsPerFile = 4;
struct Job {
    std::string input, output;
};

// A file this small is converted in one band or a few, on the thread that
// takes it: its time goes to opening, building its transform and making its
// output durable, which other files' work overlaps.
constexpr long long kSmallFileBytes = 64 * 1024;

// How many of the inputs are small files.
unsigned SmallInputs(const std::vector<Job>& jobs) {
    unsigned small = 0;
    for (const Job& job : jobs) {
        struct stat st;
        if (::stat(job.input.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size < kSmallFileBytes) ++small;
    }
    return small;
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The jobs the command line asks for; false with a message when two inputs
// would write the same file.
bool ListJobs(const Options& options, std::vector<Job>& jobs, std::string& error) {
    if (options.convertDir.empty()) {
        jobs.push_back({options.positional[0], options.positional[1]});
        return true;
    }
    std::set<std::string> outputs;
    for (const std::string& input : options.positional) {
        Job job{input, options.convertDir + "/" + NameOf(input)};
        if (!outputs.insert(job.output).second) {
            error = "two inputs would both be written to " + job.output;
            return false;
        }
        jobs.push_back(job);
    }
    return true;
}

// The summary as the terminal shows it: the gamut warning's line (when
// there is one) and the conversion's, each escaped.
std::string SummaryText(const std::string& summary, const ConvertedFile& facts) {
    if (facts.gamutWarning.empty()) return TerminalText(summary);
    return TerminalText(facts.gamutWarning) + "\n" + TerminalText(summary.substr(facts.gamutWarning.size() + 1));
}

// A file's JSON object: what was done, or why not.
Json FileJson(const Job& job, const Options& options, bool converted, const ConvertedFile& facts,
              const std::string& message) {
    Report r;
    r.Add("input", job.input);
    r.Add("output", job.output);
    r.Add("converted", converted);
    if (!converted) {
        r.Add("error", message);
        return r.ToJson();
    }
    r.Add("sourceProfile", facts.sourceProfile);
    r.Add("profileSource", facts.profileSource);
    r.Add("profileSourceReason", facts.profileSourceReason);
    r.Add("destinationProfile", facts.destinationProfile);
    r.Add("width", facts.width);
    r.Add("height", facts.height);
    r.Add("bits", facts.bits);
    r.Add("pages", facts.pages);
    r.Add("engine", EngineName(options.engine));
    if (!facts.hdr.empty()) r.Add("hdr", facts.hdr);
    if (!facts.printer.empty()) {
        r.Add("printer", facts.printer);
        r.Add("printerGamutInGray", options.proofGamutCheck);
    }
    if (!facts.gamutWarning.empty()) {
        r.Add("gamutWarning", options.gamutWarning);
        r.Add("gamutWarningSummary", facts.gamutWarning);
    }
    return r.ToJson();
}

}  // namespace

int RunConvert(const Options& options) {
    std::vector<Job> jobs;
    std::string error;
    if (!ListJobs(options, jobs, error)) return Fail(error);
    if (!options.gamutWarning.empty() && jobs.size() > 1) {
        std::fprintf(stderr, "vyrcolor-cli convert: --gamut-warning takes one input file\n");
        return 2;
    }
    RemoveTemporaryFilesOnSignal();
    const unsigned threads = options.threads ? options.threads : UsableProcessors();
    // Each file has a few threads; small files, which keep one thread busy
    // each, are as many at once as there are threads.
    const unsigned shared = std::max(1u, std::min<unsigned>(unsigned(jobs.size()), threads / kThreadsPerFile));
    const unsigned threadsPerFile = std::max(1u, threads / shared);
    const unsigned atOnce =
        jobs.size() > 1 ? std::max(shared, std::min<unsigned>(threads, SmallInputs(jobs))) : 1u;
    Progress progress(int(jobs.size()), !options.quiet && ::isatty(STDERR_FILENO));
    std::atomic<std::size_t> next{0};
    std::atomic<int> failed{0};
    std::vector<Json> documents(jobs.size());
    std::vector<char> done(jobs.size(), 0);
    ConvertBatch batch;
    auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            std::string summary, message;
            ConvertedFile facts;
            const bool converted =
                ConvertFile(jobs[i].input, jobs[i].output, options, threadsPerFile, batch, progress, summary, message,
                            &facts);
            done[i] = converted;
            if (converted) {
                if (!options.json) progress.Print(SummaryText(summary, facts), false);
            } else {
                ++failed;
                progress.Print("vyrcolor-cli: " + TerminalText(message), true);
            }
            if (options.json) documents[i] = FileJson(jobs[i], options, converted, facts, message);
            progress.FileDone();
        }
    };
    std::vector<std::thread> others;
    for (unsigned t = 1; t < atOnce; ++t) others.emplace_back(work);
    work();
    for (std::thread& t : others) t.join();
    // The renames are durable once their folders are synced: once each,
    // before anything says the files are converted. A file in a folder that
    // cannot be synced is not reported converted.
    std::vector<FolderSyncs::Failure> unsynced;
    batch.folders.SyncAll(unsynced);
    for (const FolderSyncs::Failure& failure : unsynced) {
        progress.Print("vyrcolor-cli: " + TerminalText(failure.message), true);
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            if (!done[i] || FolderOfPath(jobs[i].output) != failure.folder) continue;
            done[i] = 0;
            ++failed;
            if (options.json) documents[i] = FileJson(jobs[i], options, false, ConvertedFile(), failure.message);
        }
    }
    progress.Finish();
    if (options.json)
        std::fputs(JsonDocuments(documents).c_str(), stdout);
    else if (jobs.size() > 1)
        std::printf("%zu of %zu files converted%s\n", jobs.size() - std::size_t(failed.load()), jobs.size(),
                    failed ? ", see the messages above" : "");
    return failed ? 1 : 0;
}

}  // namespace vyr_cli
