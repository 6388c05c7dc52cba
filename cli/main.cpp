// vyrcolor-cli: the library from the command line.
//
//   vyrcolor-cli                 show the built-in profiles (the built-in sample)
//   vyrcolor-cli info FILE...    show the identity of profile files
#include <cstdio>
#include <cstring>
#include <string>

#include "profile/VYRColorManagementProfile.h"

namespace {

const char* ClassName(const VYRColorManagementProfile& p) {
    if (p.IsDisplayClassProfile()) return "display";
    if (p.IsInputClassProfile()) return "input";
    if (p.IsOutputClassProfile()) return "output";
    return "other";
}

const char* IdName(VYRColorManagementProfileID id) {
    switch (id) {
        case ProfileID_sRGB: return "sRGB";
        case ProfileID_AdobeRGB: return "AdobeRGB";
        case ProfileID_File: return "file";
        case ProfileID_ICC: return "icc";
        default: return "none";
    }
}

void Show(const char* label, const VYRColorManagementProfile& p) {
    std::printf("%-24s description \"%s\", class %s, colour space %s, id %s, hash %d\n", label,
                p.GetDescription().c_str(), ClassName(p), p.IsRGBColorSpaceProfile() ? "RGB" : "other",
                IdName(p.GetID()), p.GetHash());
}

int ShowBuiltins() {
    VYRColorManagementProfile srgb(API_LCMS), adobe(API_LCMS);
    if (!srgb.Create_sRGB() || !adobe.Create_AdobeRGB()) {
        std::fprintf(stderr, "vyrcolor-cli: the built-in profiles did not open\n");
        return 1;
    }
    Show("built-in sRGB", srgb);
    Show("built-in Adobe RGB", adobe);
    return 0;
}

int Info(int argc, char** argv) {
    int status = 0;
    for (int i = 0; i < argc; ++i) {
        VYRColorManagementProfile p(API_LCMS);
        if (!p.CreateFromFile(argv[i])) {
            std::fprintf(stderr, "vyrcolor-cli: %s: not a profile that opens\n", argv[i]);
            status = 1;
            continue;
        }
        Show(argv[i], p);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return ShowBuiltins();
    if (std::strcmp(argv[1], "info") == 0 && argc > 2) return Info(argc - 2, argv + 2);
    std::fprintf(stderr, "usage: vyrcolor-cli [info PROFILE...]\n");
    return 2;
}
