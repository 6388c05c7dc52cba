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
    enum class Source { Named, File, Bytes };

    // The profiles the library makes, by the names the tool knows them by
    // ("srgb" or "sRGB", "adobergb", "displayp3", "rec2020", "rec709",
    // "prophoto", "linear-srgb"); null for a name it does not know. The ones
    // from a file or bytes. Each throws ProfileError (or std::bad_alloc) when
    // the profile does not open.
    static std::shared_ptr<ProfileHandle> Named(const std::string& name);
    // The same by the library's profile id; null for an id of no named profile.
    static std::shared_ptr<ProfileHandle> Named(VYRColorManagementProfileID id);
    // The names Named knows, for messages: "srgb, adobergb, ...".
    static std::string Names();
    static std::shared_ptr<ProfileHandle> FromFile(const std::string& path);
    // With `path`, bytes once read from that file (a profile unpickled).
    static std::shared_ptr<ProfileHandle> FromBytes(const unsigned char* bytes, std::size_t size,
                                                    const char* path = nullptr);

    Source source() const { return m_source; }
    // The name Named knows it by ("srgb", "displayp3" ...); "" for others.
    const std::string& name() const { return m_name; }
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
    // The named profile at `index` of the table beside Named.
    static std::shared_ptr<ProfileHandle> NamedAt(std::size_t index);
    bool Open(VYRColorManagementProfile& profile) const;
    std::string HeaderSignature(std::size_t offset) const;

    Source m_source = Source::Bytes;
    std::string m_path, m_name;
    bool (VYRColorManagementProfile::*m_create)() = nullptr;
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
