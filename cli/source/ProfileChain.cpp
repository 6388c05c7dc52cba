/*
 * Decides which colour profile an image's pixels are in and opens it on the caller's profile
 * object. OpenSourceProfile makes a Chain for one image, and Run tries the sources in rank order
 * until one opens and suits the pixels, noting the kind and reason in the choice. A source that is
 * passed over can leave a pending warning, which has to wait until the next source is known. The
 * untagged and CMYK paths flush those warnings themselves; for the others OpenSourceProfile does
 * it after Run. CMYK and CIELab pixels branch off first and follow rules of their own.
 */
#include "cli/source/ProfileChain.h"

#include <cstdio>

#include "cli/imagefile/InputFile.h"
#include "cli/source/PngColourProfiles.h"
#include "cli/source/ProfileFacts.h"
#include "cli/source/SourceProfiles.h"
#include "host/metadata/VYRExif.h"
#include "host/metadata/VYRExifTags.h"

namespace vyr_cli {

namespace {

// "gray" or "RGB" when `profile` is the other colour space than the pixels'
// (gray or not); null when it suits them, or is refused later for a reason
// of its own (CMYK, Lab, a device link: the command's checks name it).
const char* Mismatch(const VYRColorManagementProfile& profile, bool gray) {
    // ConversionProblem fills profileGray, so it has to run before the comparison. For gray pixels
    // and an RGB profile it leaves false, which differs from gray, and the result is "RGB".
    bool profileGray = false;
    if (!ConversionProblem(profile, "", profileGray).empty() || profileGray == gray) return nullptr;
    return profileGray ? "gray" : "RGB";
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Raw profile bytes on the profile's engine.
bool OpenBytes(const std::vector<unsigned char>& bytes, VYRColorManagementProfile& profile) {
    if (bytes.empty()) return false;
    // The record borrows the vector's buffer and copies nothing, so the bytes must live through
    // the call. The cast only satisfies the record's non-const pointer.
    VYRICCProfile record{uint32_t(bytes.size()), const_cast<unsigned char*>(bytes.data())};
    return profile.CreateFromVYRICCProfile(&record);
}

// One walk down the chain for one image.
class Chain {
public:
    // Everything but the gray flag is held by reference, so the arguments must outlive the Chain.
    Chain(const SourceMetadata& source, const SourceRequest& request, VYRColorManagementProfile& profile,
          SourceChoice& choice)
        : m_source(source), m_request(request), m_profile(profile), m_choice(choice), m_gray(source.gray) {}

    bool Run(std::string& error) {
        // A choice used for an earlier image would otherwise carry its warnings into this one.
        m_choice = SourceChoice();
        // CMYK and Lab come before the --assign test because each treats --assign in its own way:
        // Cmyk wants a CMYK profile there and Lab refuses the option.
        if (m_source.cmyk) return Cmyk(error);
        if (m_source.lab) return Lab(error);
        if (!m_request.assign.empty()) return Assign(error);
        // The order of the calls is the ranking. Each step returns true only with the profile open
        // and the choice filled; false hands on to the next, which opens its own profile over
        // whatever a refused one left in m_profile.
        if (Embedded() || CodePoints() || PngSrgb() || PngGamma() || ExifColorSpace() || CameraRule()) return true;
        if (!m_request.from.empty()) {
            // A --from that does not open ends the run with an error, while one of the other
            // colour space is only passed over by Take and the chain ends at the built-in profile.
            if (!OpenNamedProfile(m_request.from, m_profile, error)) return false;
            if (Take(SourceKind::From, "--from", "--from profile " + Quoted(Label(m_profile)))) return true;
        }
        return Untagged(error);
    }

    // The warnings pending when a source was taken name it as the next.
    void FlushFor(const std::string& next) { Flush(next); }

private:
    // Keeps the profile just opened when it suits the pixels; else warns that
    // `what` is passed over and leaves the chain to go on.
    bool Take(SourceKind kind, const std::string& why, const std::string& what) {
        // Needs m_profile already open. A gray profile on RGB pixels leaves a warning such as: the
        // embedded profile "X" is gray and the pixels are RGB.
        if (const char* other = Mismatch(m_profile, m_gray)) {
            PassOver(what, std::string("is ") + other + " and the pixels are " + (m_gray ? "gray" : "RGB"));
            return false;
        }
        m_choice.kind = kind;
        m_choice.why = why;
        return true;
    }

    // Warnings name the next source, so each is printed once that is known.
    void PassOver(const std::string& what, const std::string& cause) { m_pending.push_back(what + " " + cause); }

    // Adds the path and the next source to each pending warning, giving for instance: a.png: the
    // embedded profile "X" is gray and the pixels are RGB; trying --from's name. The choice keeps
    // the line even when quiet stops the printing.
    void Flush(const std::string& next) {
        for (const std::string& warning : m_pending) {
            m_choice.warnings.push_back(m_source.path + ": " + warning + "; trying " + next);
            if (!m_request.quiet) std::fprintf(stderr, "vyrcolor-cli: %s\n", m_choice.warnings.back().c_str());
        }
        // Emptying the list makes a second flush do nothing, which matters for CMYK: Cmyk flushes,
        // and OpenSourceProfile may flush again.
        m_pending.clear();
    }

    // Returns true so that a step can end with it. Unlike Take it does not compare colour spaces,
    // so callers use it where that has been checked or follows from the way the profile was made.
    bool Done(SourceKind kind, const std::string& why) {
        m_choice.kind = kind;
        m_choice.why = why;
        return true;
    }

    bool Assign(std::string& error) {
        // The comma expression sets the error and yields false in one statement; the same form is
        // used further down.
        if (!OpenNamedProfile(m_request.assign, m_profile, error)) return (error = "--assign " + error, false);
        if (const char* other = Mismatch(m_profile, m_gray)) {
            error = "--assign profile " + Quoted(Label(m_profile)) + " is " + other + " and the pixels are " +
                    (m_gray ? "gray" : "RGB");
            return false;
        }
        return Done(SourceKind::Assigned, "--assign");
    }

    // CMYK pixels: --assign, the embedded profile, --from, each of them
    // CMYK; else Ghostscript's SWOP profile when it is installed.
    bool Cmyk(std::string& error) {
        // With neither option given this is the empty --from, which the code below reads as no
        // named profile.
        const std::string& named = !m_request.assign.empty() ? m_request.assign : m_request.from;
        const char* option = !m_request.assign.empty() ? "--assign" : "--from";
        // --assign returns before the embedded profile is looked at, so no warning about that
        // profile is made.
        if (!m_request.assign.empty()) return CmykNamed(named, option, SourceKind::Assigned, error);
        const std::string next = named.empty() ? std::string("Ghostscript's SWOP profile") : named;
        // SettleDeclaration sets a problem only when it leaves the embedded bytes empty, so at
        // most one of this test and the next holds.
        if (!m_request.ignoreEmbedded && !m_source.embeddedProblem.empty())
            PassOver("the embedded profile", "is left out (" + m_source.embeddedProblem + ")");
        if (!m_request.ignoreEmbedded && !m_source.embedded.empty()) {
            VYRExif exif;
            exif.SetBytes(VYRICCProfilePropertyID(), m_source.embedded.data(), uint32_t(m_source.embedded.size()));
            if (!m_profile.CreateFromEmbedded(&exif))
                PassOver("the embedded profile", std::string("does not open on engine ") + EngineName(m_profile.GetAPI_ID()));
            else if (IsCmykProfile(m_profile))
                return Done(SourceKind::Embedded, "embedded profile");
            else
                PassOver("the embedded profile " + Quoted(Label(m_profile)), "is not CMYK and the pixels are CMYK");
        }
        // Flushed before the next source is opened, so the warnings come out even if that source
        // then fails. OpenSourceProfile does not flush for an Untagged result, which is what the
        // SWOP profile gives.
        Flush(next);
        if (!named.empty()) return CmykNamed(named, option, SourceKind::From, error);
        vyr_imagefile::InputFile swop;
        std::string ignored;
        // The plain file open comes first as a test that the profile is installed. Its message is
        // dropped, and one from OpenNamedProfile is overwritten by the fuller error below.
        if (swop.Open(kSwopProfile, ignored) && OpenNamedProfile(kSwopProfile, m_profile, error) && IsCmykProfile(m_profile))
            return Done(SourceKind::Untagged, "untagged: assumed Ghostscript's SWOP profile");
        error = "a CMYK image without a CMYK profile of its own: name its printer's profile with --from P "
                "(Ghostscript's SWOP profile, " + std::string(kSwopProfile) +
                " from Debian's libgs-common, is taken when it is installed)";
        return false;
    }

    // CIELab samples are Lab D50 whatever else the file declares: --from
    // (for what declares nothing) does not apply, --assign is refused.
    bool Lab(std::string& error) {
        if (!m_request.assign.empty()) {
            error = "--assign: the pixels are CIELab (D50), which is what they are converted from";
            return false;
        }
        // Neither the embedded profile nor --from is looked at on this path, so nothing is pending
        // when it ends.
        if (!OpenLabProfile(m_profile, error)) return false;
        return Done(SourceKind::Lab, "CIELab samples: Little CMS's Lab profile, D50");
    }

    // Serves both options: the option's text starts the error messages and is also the reason kept
    // in the choice.
    bool CmykNamed(const std::string& name, const char* option, SourceKind kind, std::string& error) {
        if (!OpenNamedProfile(name, m_profile, error)) return (error = std::string(option) + " " + error, false);
        if (!IsCmykProfile(m_profile))
            return (error = std::string(option) + " profile " + Quoted(Label(m_profile)) +
                            " is not CMYK and the pixels are CMYK",
                    false);
        return Done(kind, option);
    }

    bool Embedded() {
        // Tested first, so --ignore-embedded also silences the warning about a profile that was
        // left out.
        if (m_request.ignoreEmbedded) return false;
        if (!m_source.embeddedProblem.empty()) {
            PassOver("the embedded profile", "is left out (" + m_source.embeddedProblem + ")");
            return false;
        }
        if (m_source.embedded.empty()) return false;
        std::string name = "the embedded profile";
        // The name is read from the bytes with Little CMS before the engine tries them, so the
        // warning can still name a profile the engine does not open.
        const std::string description = DescriptionOf(m_source.embedded);
        if (!description.empty()) name += " " + Quoted(description);
        // Through the library's reading of metadata, as a host reads it.
        VYRExif exif;
        exif.SetBytes(VYRICCProfilePropertyID(), m_source.embedded.data(), uint32_t(m_source.embedded.size()));
        if (!m_profile.CreateFromEmbedded(&exif)) {
            PassOver(name, std::string("does not open on engine ") + EngineName(m_profile.GetAPI_ID()));
            return false;
        }
        // Take rather than Done, because an embedded profile may be of either colour space and a
        // mismatch has to go on down the chain.
        return Take(SourceKind::Embedded, "embedded profile", name);
    }

    // Colour code points (a PNG cICP chunk) rank below an embedded profile
    // and above an Exif colour space; they describe RGB.
    bool CodePoints() {
        // Gray pixels skip the code points without a warning.
        if (m_gray || !m_source.hasCodePoints) return false;
        const std::string text = CodePointsText(m_source.codePoints);
        if (m_profile.CreateFromCodePoints(m_source.codePoints)) return Done(SourceKind::CodePoints, "code points " + text);
        PassOver("the code points " + text, "are none the library makes a profile of");
        return false;
    }

    bool PngSrgb() {
        if (!m_source.info.pngSrgb) return false;
        // Create_sRGB makes an RGB profile, so gray pixels need the separate one below. In both
        // cases Done runs only if the open succeeded.
        if (!m_gray) return m_profile.Create_sRGB() && Done(SourceKind::PngSrgb, "PNG sRGB chunk");
        std::string description;
        return OpenBytes(PngSrgbGrayProfile(description), m_profile) &&
               Done(SourceKind::PngSrgb, "PNG sRGB chunk (gray on the sRGB curve)");
    }

    bool PngGamma() {
        std::string description;
        // Empty bytes mean there is nothing to use, and the chain goes on silently. The
        // description filled here serves the warning and the reason alike, as in "PNG gAMA
        // 0.45455, cHRM chunks".
        const std::vector<unsigned char> bytes = PngChunkProfile(m_source.info, m_gray, description);
        if (bytes.empty()) return false;
        if (!OpenBytes(bytes, m_profile)) {
            PassOver(Quoted(description), std::string("does not open on engine ") + EngineName(m_profile.GetAPI_ID()));
            return false;
        }
        return Done(SourceKind::PngGamma, description + " chunks");
    }

    // The Exif steps go through the library's reading of metadata with a
    // record that holds only what the step reads.
    bool ExifColorSpace() {
        // Any value but the two tested, the uncalibrated one included, falls through to the later
        // steps.
        const int value = m_source.exifColorSpace;
        if (m_gray || (value != kVYRExifColorSpace_sRGB && value != kVYRExifColorSpace_AdobeRGB)) return false;
        VYRExif exif;
        exif.SetShort(VYRExifColorSpacePropertyID(), uint16_t(value));
        if (!m_profile.CreateFromVYRExif(&exif)) return false;
        return Done(SourceKind::ExifColorSpace, value == kVYRExifColorSpace_sRGB ? "Exif ColorSpace 1 (sRGB)"
                                                                                 : "Exif ColorSpace 2 (Adobe RGB (1998))");
    }

    bool CameraRule() {
        // The uncalibrated value alone does not name a space; only together with the
        // interoperability index does it stand for Adobe RGB.
        if (m_gray || m_source.exifColorSpace != kVYRExifColorSpace_Uncalibrated ||
            m_source.interopIndex != kVYRInteropIndex_AdobeRGB)
            return false;
        VYRExif exif;
        // The conclusion is handed to the library as a declared colour space, since the Exif value
        // itself names none.
        exif.SetLong(VYRDeclaredColorSpacePropertyID(), kVYRDeclaredColorSpace_AdobeRGB);
        if (!m_profile.CreateFromVYRExif(&exif)) return false;
        return Done(SourceKind::CameraRule, "the camera rule (Exif ColorSpace 0xFFFF, InteroperabilityIndex R03)");
    }

    bool Untagged(std::string& error) {
        if (m_gray) {
            // Flushed here, before the open, because OpenSourceProfile skips the flush for
            // Untagged.
            Flush(std::string("the ") + kBuiltinGrayDescription);
            return OpenBuiltinGray(m_profile, error) &&
                   Done(SourceKind::Untagged, std::string("untagged: assumed the ") + kBuiltinGrayDescription);
        }
        Flush("the built-in sRGB");
        if (!m_profile.Create_sRGB()) return (error = "built-in sRGB did not open", false);
        return Done(SourceKind::Untagged, "untagged: assumed sRGB");
    }

    const SourceMetadata& m_source;
    const SourceRequest& m_request;
    VYRColorManagementProfile& m_profile;
    SourceChoice& m_choice;
    const bool m_gray;
    // Warnings without path or next source, in the order the sources were passed over.
    std::vector<std::string> m_pending;
};

}  // namespace

const char* SourceKindKey(SourceKind kind) {
    switch (kind) {
        case SourceKind::Assigned: return "assigned";
        case SourceKind::Embedded: return "embedded";
        case SourceKind::CodePoints: return "codePoints";
        case SourceKind::PngSrgb: return "PNG-sRGB";
        case SourceKind::PngGamma: return "PNG-gAMA";
        case SourceKind::ExifColorSpace: return "Exif";
        case SourceKind::CameraRule: return "DCF";
        case SourceKind::From: return "fallback";
        case SourceKind::Untagged: return "fallback";
        case SourceKind::Lab: return "CIELab";
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new kind is not handled above.
    return "fallback";
}

bool OpenSourceProfile(const SourceMetadata& source, const SourceRequest& request, VYRColorManagementProfile& profile,
                       SourceChoice& choice, std::string& error) {
    Chain chain(source, request, profile, choice);
    if (!chain.Run(error)) return (error = source.path + ": " + error, false);
    // For --from the next source is named by what the user typed, as the reason would only say
    // "--from"; the other kinds are named by their reason.
    if (choice.kind != SourceKind::Untagged) chain.FlushFor(choice.kind == SourceKind::From ? request.from : choice.why);
    return true;
}

std::string SourceLine(const std::string& path, const VYRColorManagementProfile& profile, const SourceChoice& choice) {
    return path + ": source \"" + Label(profile) + "\" (" + choice.why + ")";
}

}  // namespace vyr_cli
