#include "support/CommandOutput.h"

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "support/TestSupport.h"

namespace vyr_test {

namespace {

int Status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

int RunCommand(const std::string& command, std::string* output) {
    const std::string log = TempDir() + "/command-output.txt";
    const int status = std::system(("(" + command + ") > '" + log + "' 2>&1").c_str());
    if (output) *output = ReadText(log);
    return Status(status);
}

int RunCommand(const std::string& command, std::string* out, std::string* err) {
    const std::string outLog = TempDir() + "/command-stdout.txt", errLog = TempDir() + "/command-stderr.txt";
    const int status = std::system(("(" + command + ") > '" + outLog + "' 2> '" + errLog + "'").c_str());
    if (out) *out = ReadText(outLog);
    if (err) *err = ReadText(errLog);
    return Status(status);
}

bool Succeeds(const std::string& command) { return RunCommand(command) == 0; }

std::string OutputOf(const std::string& command) {
    std::string output;
    RunCommand(command, &output);
    return output;
}

std::string JsonMember(const std::string& json, const std::string& key, std::size_t from) {
    const std::string needle = "\"" + key + "\": ";
    const std::size_t at = json.find(needle, from);
    if (at == std::string::npos) return std::string();
    std::size_t start = at + needle.size();
    if (start < json.size() && json[start] == '"') {
        std::size_t end = ++start;
        while (end < json.size() && json[end] != '"') end += json[end] == '\\' ? 2 : 1;
        return json.substr(start, end - start);
    }
    std::size_t end = json.find('\n', start);
    if (end == std::string::npos) end = json.size();
    std::string value = json.substr(start, end - start);
    while (!value.empty() && (value.back() == ',' || value.back() == ' ' || value.back() == '\r')) value.pop_back();
    return value;
}

std::vector<std::string> JsonStrings(const std::string& json, const std::string& key, std::size_t from) {
    const std::string list = JsonMember(json, key, from);
    std::vector<std::string> values;
    std::size_t pos = 0;
    while ((pos = list.find('"', pos)) != std::string::npos) {
        const std::size_t end = list.find('"', pos + 1);
        if (end == std::string::npos) break;
        values.push_back(list.substr(pos + 1, end - pos - 1));
        pos = end + 1;
    }
    return values;
}

std::vector<double> Numbers(const std::string& text) {
    std::string spaced = text;
    for (char& c : spaced)
        if (c == '[' || c == ']' || c == ',') c = ' ';
    std::istringstream in(spaced);
    std::vector<double> values;
    double v;
    while (in >> v) values.push_back(v);
    return values;
}

bool HavePillowAndExiftool() {
    static const bool have =
        RunCommand("/usr/bin/python3 -c 'import PIL'") == 0 && RunCommand("exiftool -ver") == 0;
    return have;
}

std::string MakeCameraFile(const std::string& extension, const std::string& name, const std::string& changes) {
    const std::string dir = TempDir();
    const std::string path = dir + "/" + name + "." + extension, thumb = dir + "/thumb.jpg";
    const std::string pillow =
        "/usr/bin/python3 -c \"from PIL import Image; "
        "im = Image.new('RGB', (64, 48)); "
        "im.putdata([(x * 4, y * 5, (x * y) % 256) for y in range(48) for x in range(64)]); "
        "im.save('" + path + "'); Image.new('RGB', (16, 12), (9, 9, 9)).save('" + thumb + "')\"";
    if (RunCommand(pillow) != 0) return std::string();
    const std::string exiftool =
        "exiftool -q -overwrite_original -Make=Canon '-Model=EOS 5D' '-DateTimeOriginal=2024:05:06 07:08:09' "
        "-ExposureTime=1/125 -FNumber=8 -ISO=200 -Orientation#=6 -ColorSpace#=65535 -InteropIndex=R03 "
        "-GPSLatitude=48.8584 -GPSLatitudeRef=N -GPSLongitude=2.2945 -GPSLongitudeRef=E "
        "'-Artist=Ann Example' '-Copyright=(c) Ann Example' -XResolution=300 -YResolution=300 "
        "-ResolutionUnit=inches '-XMP-dc:Title=Tower at noon' -XMP-exif:ColorSpace#=65535 "
        "-IPTC:Keywords=colour -IPTC:City=Paris " +
        std::string(extension == "jpg" ? "'-ThumbnailImage<=" + thumb + "' " : "") + changes + " '" + path + "'";
    if (RunCommand(exiftool) != 0) return std::string();
    return path;
}

}  // namespace vyr_test
