// Every profile that Debian's colord-data, icc-profiles-free and argyll
// packages install, opened from its file on both engines: what the library
// reports (IsOk, id, hash, device class, RGB colour space, sRGB / Adobe RGB
// recognition and description) is compared line by line with the golden
// dumps in tests/data/golden/. Opening a profile traces nothing, which the
// harness checks.
//
// After a deliberate change of what the library reports (or a new package
// version), rewrite the dumps and review their diff:
//
//     VYR_REGEN_GOLDEN=1 ./tests/vyr_tests --gtest_filter='*InstalledProfiles*'
//
// (from the build folder; the dumps are written into the source tree).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "profile/VYRColorManagementProfile.h"
#include "support/TestSupport.h"

using namespace vyr_test;

namespace {

struct Package {
    const char* name;    // the golden file's name
    const char* owner;   // the Debian package whose file list names the profiles
    const char* folder;  // where it installs them
};

// The profiles are those each package's own file list names, so that
// profiles other packages install beside them (Ghostscript's, say, in the
// shared /usr/share/color/icc) never enter a package's dump.
const Package kPackages[] = {
    {"colord-data", "colord-data", "/usr/share/color/icc/colord"},
    {"icc-profiles-free", "icc-profiles-free", "/usr/share/color/icc"},
    {"argyll", "argyll-ref", "/usr/share/color/argyll/ref"},
};

void PrintTo(const Package& p, std::ostream* os) { *os << p.name; }

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsProfileName(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const auto endsWith = [&](const char* tail) {
        const std::string t(tail);
        return name.size() > t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
    };
    return endsWith(".icc") || endsWith(".icm");
}

// The profile files the package's file list (dpkg-query -L) names under its
// folder, as paths relative to that folder, sorted; empty when the package
// is not installed.
std::vector<std::string> ListProfiles(const Package& package) {
    std::vector<std::string> out;
    const std::string command = std::string("dpkg-query -L ") + package.owner + " 2>/dev/null";
    FILE* list = popen(command.c_str(), "r");
    if (!list) return out;
    const std::string prefix = std::string(package.folder) + "/";
    char line[4096];
    while (std::fgets(line, sizeof line, list)) {
        std::string path(line);
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
        if (path.compare(0, prefix.size(), prefix) != 0 || !IsProfileName(path) || IsDirectory(path)) continue;
        out.push_back(path.substr(prefix.size()));
    }
    pclose(list);
    std::sort(out.begin(), out.end());
    return out;
}

// Printable ASCII as it is; quotes, backslashes and every other byte escaped.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        }
    }
    return out + "\"";
}

const char* ClassOf(const VYRColorManagementProfile& p) {
    if (p.IsInputClassProfile()) return "input";
    if (p.IsDisplayClassProfile()) return "display";
    if (p.IsOutputClassProfile()) return "output";
    return "other";
}

// One line: what the library reports for the file on one engine.
std::string Dump(const std::string& relative, const std::string& path, VYRColorManagementAPI_ID api) {
    VYRColorManagementProfile p(api);
    const bool created = p.CreateFromFile(path.c_str());
    std::ostringstream line;
    line << relative << " engine=" << (api == API_LCMS ? "lcms" : "icm") << " created=" << created
         << " ok=" << p.IsOk() << " id=" << p.GetID() << " hash=" << p.GetHash() << " class=" << ClassOf(p)
         << " rgb=" << p.IsRGBColorSpaceProfile() << " srgb=" << p.Is_sRGB() << " adobe=" << p.Is_AdobeRGB()
         << " description=" << Quoted(p.GetDescription());
    return line.str();
}

std::vector<std::string> ReadLines(const std::string& path, bool* found) {
    std::ifstream in(path);
    *found = bool(in);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

class InstalledProfiles : public ::testing::TestWithParam<Package> {};

TEST_P(InstalledProfiles, ReportMatchesGoldenDump) {
    const Package& package = GetParam();
    if (!IsDirectory(package.folder))
        GTEST_SKIP() << package.name << " is not installed (" << package.folder << " is missing)";
    const std::vector<std::string> files = ListProfiles(package);
    if (files.empty()) GTEST_SKIP() << package.owner << "'s file list names no profiles under " << package.folder;

    std::vector<std::string> actual;
    for (const std::string& file : files)
        for (VYRColorManagementAPI_ID api : {API_LCMS, API_ICM})
            actual.push_back(Dump(file, std::string(package.folder) + "/" + file, api));

    const std::string golden = std::string(VYR_TEST_DATA_DIR) + "/golden/" + package.name + ".txt";
    const char* regen = std::getenv("VYR_REGEN_GOLDEN");
    if (regen && *regen && std::string(regen) != "0") {
        std::ofstream out(golden, std::ios::trunc);
        ASSERT_TRUE(out) << "cannot write " << golden;
        out << "# What the library reports for each profile of " << package.name << " under " << package.folder
            << ",\n# one line per file and engine. Rewritten by VYR_REGEN_GOLDEN=1 (see "
               "tests/profile/installed_profiles_test.cpp).\n";
        for (const std::string& line : actual) out << line << "\n";
        std::printf("rewrote %s (%zu lines)\n", golden.c_str(), actual.size());
        return;
    }

    bool found = false;
    const std::vector<std::string> expected = ReadLines(golden, &found);
    ASSERT_TRUE(found) << golden << " is missing; run with VYR_REGEN_GOLDEN=1 to write it";
    // Lines are keyed by file and engine, so that a profile added to or
    // removed from the package is named rather than shifting every line.
    const auto key = [](const std::string& line) { return line.substr(0, line.find(" created=")); };
    std::map<std::string, std::string> want, got;
    for (const std::string& line : expected) want[key(line)] = line;
    for (const std::string& line : actual) got[key(line)] = line;
    for (const auto& [k, goldenLine] : want) {
        auto it = got.find(k);
        if (it == got.end()) {
            ADD_FAILURE() << "in the golden dump but not installed: " << k;
            continue;
        }
        const std::string& reported = it->second;
        EXPECT_EQ(reported, goldenLine);
    }
    for (const auto& [k, line] : got)
        if (!want.count(k)) ADD_FAILURE() << "installed but not in the golden dump: " << line;
    EXPECT_EQ(expected.size(), want.size()) << "the golden dump repeats a file and engine";
}

INSTANTIATE_TEST_SUITE_P(DebianPackages, InstalledProfiles, ::testing::ValuesIn(kPackages),
                         [](const ::testing::TestParamInfo<Package>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
