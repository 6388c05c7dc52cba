// One ICC profile for Python: its bytes (or which built-in profile it is),
// opened on the Little CMS engine at once and on the ICM engine when a
// transform first asks for it there. Immutable once made, so several
// threads may read it.
#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "profile/VYRColorManagementProfile.h"

namespace vyr_python {

class ProfileHandle {
public:
    enum class Source { BuiltinSRGB, BuiltinAdobeRGB, File, Bytes };

    // The built-in profiles; the ones from a file or bytes. Each throws
    // ProfileError (or std::bad_alloc) when the profile does not open.
    static std::shared_ptr<ProfileHandle> Builtin(Source which);
    static std::shared_ptr<ProfileHandle> FromFile(const std::string& path);
    // With `path`, bytes once read from that file (a profile unpickled).
    static std::shared_ptr<ProfileHandle> FromBytes(const unsigned char* bytes, std::size_t size,
                                                    const char* path = nullptr);

    Source source() const { return m_source; }
    const std::string& path() const { return m_path; }
    // The profile's bytes (the built-in ones too).
    std::vector<unsigned char> Bytes() const;
    // The profile on an engine (API_LCMS or API_ICM); null with the cause in
    // `error` when that engine does not open it.
    const VYRColorManagementProfile* On(VYRColorManagementAPI_ID engine, std::string& error) const;
    // The Little CMS object, always open.
    const VYRColorManagementProfile& Lcms() const { return *m_lcms; }

    std::string Description() const { return m_lcms->GetDescription(); }
    // The header's signatures without trailing blanks: "RGB", "GRAY", ...;
    // "mntr", "scnr", ...
    std::string ColourSpace() const;
    std::string DeviceClass() const;
    int32_t Hash() const { return m_lcms->GetHash(); }
    bool IsSameAs(const ProfileHandle& other) const { return m_lcms->IsSameAs(*other.m_lcms); }
    // What a message names it by: the description, else the path, else the source.
    std::string Label() const;

private:
    ProfileHandle() = default;
    bool Open(VYRColorManagementProfile& profile) const;
    std::string HeaderSignature(std::size_t offset) const;

    Source m_source = Source::Bytes;
    std::string m_path;
    std::unique_ptr<VYRColorManagementProfile> m_lcms;
    mutable std::mutex m_icmOnce;
    mutable std::unique_ptr<VYRColorManagementProfile> m_icm;
    mutable bool m_icmTried = false;
};

// A profile that does not open; what() says which and why.
class ProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A profile file that cannot be read at all: `errnum` is the system's cause.
class ProfileFileError : public ProfileError {
public:
    ProfileFileError(const std::string& what, int errnum) : ProfileError(what), m_errnum(errnum) {}
    int errnum() const { return m_errnum; }

private:
    int m_errnum;
};

}  // namespace vyr_python
