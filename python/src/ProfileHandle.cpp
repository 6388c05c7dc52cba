/*
 * Makes profile handles from a table of built-in profiles, a file or a block of bytes, and reads
 * names, header fields and bytes back from them. A factory opens the profile on Little CMS before
 * it returns a handle and throws when that fails, so m_lcms can be used without a null test. The
 * ICM object is made later, in On, under a lock and from the bytes the Little CMS object holds or
 * by the same create method. Apart from that late step, a finished handle does not change.
 */
#include "python/src/ProfileHandle.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/icc/BuiltinProfiles.h"

namespace vyr_python {

namespace {

// The profiles the library makes, by the tool's names for them.
struct NamedProfile {
    // The spelling kept in m_name and listed by Names.
    const char* name;
    // Accepted on lookup only; a handle found by it still carries `name`.
    const char* otherSpelling;
    const char* label;
    VYRColorManagementProfileID id;
    // A pointer to member, so that Open can run the same creation on either engine's object.
    bool (VYRColorManagementProfile::*create)();
};

// Both Named overloads and Names walk this table, so a new row is all they need to know another
// profile. Row order is the order of names in messages.
const NamedProfile kNamed[] = {
    {"srgb", "sRGB", "built-in sRGB", ProfileID_sRGB, &VYRColorManagementProfile::Create_sRGB},
    {"adobergb", "AdobeRGB", "built-in Adobe RGB (1998)", ProfileID_AdobeRGB, &VYRColorManagementProfile::Create_AdobeRGB},
    {"displayp3", "DisplayP3", "built-in Display P3", ProfileID_DisplayP3, &VYRColorManagementProfile::Create_DisplayP3},
    {"rec2020", "Rec2020", "built-in Rec. ITU-R BT.2020", ProfileID_Rec2020, &VYRColorManagementProfile::Create_Rec2020},
    {"rec709", "Rec709", "built-in Rec. ITU-R BT.709", ProfileID_Rec709, &VYRColorManagementProfile::Create_Rec709},
    {"prophoto", "ProPhoto", "built-in ProPhoto RGB", ProfileID_ProPhoto, &VYRColorManagementProfile::Create_ProPhoto},
    {"linear-srgb", "LinearSRGB", "built-in linear sRGB", ProfileID_LinearSRGB, &VYRColorManagementProfile::Create_LinearSRGB},
};

constexpr std::size_t kNamedCount = sizeof kNamed / sizeof kNamed[0];

}  // namespace

// The match is exact and case-sensitive: "srgb" and "sRGB" are found, "SRGB" gives null.
std::shared_ptr<ProfileHandle> ProfileHandle::Named(const std::string& name) {
    for (std::size_t i = 0; i < kNamedCount; ++i)
        if (name == kNamed[i].name || name == kNamed[i].otherSpelling) return NamedAt(i);
    return nullptr;
}

std::shared_ptr<ProfileHandle> ProfileHandle::Named(VYRColorManagementProfileID id) {
    for (std::size_t i = 0; i < kNamedCount; ++i)
        if (id == kNamed[i].id) return NamedAt(i);
    return nullptr;
}

std::string ProfileHandle::Names() {
    std::string names;
    for (const NamedProfile& named : kNamed) names += std::string(names.empty() ? "" : ", ") + named.name;
    return names;
}

// `index` must be below kNamedCount; it is not checked here, and both callers pass a loop index.
// Plain new is used because the constructor is private, out of reach of make_shared.
std::shared_ptr<ProfileHandle> ProfileHandle::NamedAt(std::size_t index) {
    const NamedProfile& named = kNamed[index];
    std::shared_ptr<ProfileHandle> handle(new ProfileHandle);
    handle->m_source = Source::Named;
    handle->m_name = named.name;
    handle->m_create = named.create;
    handle->m_lcms = std::make_unique<VYRColorManagementProfile>(API_LCMS);
    // Open switches on m_source and calls m_create, so both must be set before this line.
    if (!handle->Open(*handle->m_lcms)) throw ProfileError(std::string(named.label) + ": engine lcms does not open it");
    return handle;
}

std::shared_ptr<ProfileHandle> ProfileHandle::FromFile(const std::string& path) {
    std::shared_ptr<ProfileHandle> handle(new ProfileHandle);
    handle->m_source = Source::File;
    handle->m_path = path;
    handle->m_lcms = std::make_unique<VYRColorManagementProfile>(API_LCMS);
    if (handle->m_lcms->CreateFromFile(path.c_str())) return handle;
    // Why not: the system's error, or bytes that are no profile.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        // Saved at once, because building the message below may allocate and change errno.
        const int cause = errno;
        throw ProfileFileError("profile " + path + ": cannot open (" + std::strerror(cause) + ")", cause);
    }
    std::fclose(f);
    // The file can be opened, so the fault is put down to its contents.
    throw ProfileError("profile " + path + ": not an ICC profile that engine lcms opens");
}

// `path` is only recorded, never opened; it also decides whether the source is File or Bytes.
std::shared_ptr<ProfileHandle> ProfileHandle::FromBytes(const unsigned char* bytes, std::size_t size,
                                                        const char* path) {
    std::shared_ptr<ProfileHandle> handle(new ProfileHandle);
    handle->m_source = path ? Source::File : Source::Bytes;
    if (path) handle->m_path = path;
    // Tested while the size is still a size_t: the cast to uint32_t below would turn 4294967424
    // into 128.
    if (size > kVYRICCProfileMaxBytes)
        throw ProfileError("profile bytes: " + std::to_string(size) + " bytes, more than a profile may hold");
    VYRICCProfile record{uint32_t(size), const_cast<unsigned char*>(bytes)};
    handle->m_lcms = std::make_unique<VYRColorManagementProfile>(API_LCMS);
    if (!handle->m_lcms->CreateFromVYRICCProfile(&record))
        throw ProfileError("profile bytes (" + std::to_string(size) + " bytes): not an ICC profile that engine lcms opens");
    if (path) handle->m_lcms->SetID(ProfileID_File);
    return handle;
}

// Opens this handle's profile on another engine object. For File and Bytes it reads from m_lcms,
// which must already be loaded; that is why only NamedAt uses it for the first opening.
bool ProfileHandle::Open(VYRColorManagementProfile& profile) const {
    switch (m_source) {
        case Source::Named: return (profile.*m_create)();
        case Source::File:
        case Source::Bytes: {
            // The bytes the Little CMS object read, so that both engines hold
            // one profile whatever became of the file since.
            const VYRICCProfile& record = m_lcms->GetVYRICCProfile();
            if (!profile.CreateFromVYRICCProfile(&record)) return false;
            if (m_source == Source::File) profile.SetID(ProfileID_File);
            return true;
        }
    }
    return false;
}

// The returned pointer belongs to the handle and must not outlive it. The lock makes threads that
// ask for ICM together wait for a single attempt.
const VYRColorManagementProfile* ProfileHandle::On(VYRColorManagementAPI_ID engine, std::string& error) const {
    // No lock is needed: m_lcms is not replaced once the factory has returned.
    if (engine == API_LCMS) return m_lcms.get();
    std::lock_guard<std::mutex> once(m_icmOnce);
    if (!m_icmTried) {
        // Set before the attempt, so a refusal is remembered: later calls find m_icm null and
        // report the error again without another try.
        m_icmTried = true;
        auto icm = std::make_unique<VYRColorManagementProfile>(API_ICM);
        if (Open(*icm)) m_icm = std::move(icm);
    }
    if (!m_icm) error = "profile " + Label() + ": engine icm does not open it";
    return m_icm.get();
}

std::vector<unsigned char> ProfileHandle::Bytes() const {
    // The two built-ins keep no copy of their bytes in the object; the other
    // named profiles, files and bytes do.
    if (m_lcms->GetID() == ProfileID_sRGB) return std::vector<unsigned char>(sRGB_ICC, sRGB_ICC + kSRGBProfileBytes);
    if (m_lcms->GetID() == ProfileID_AdobeRGB)
        return std::vector<unsigned char>(AdobeRGB_ICC, AdobeRGB_ICC + kAdobeRGBProfileBytes);
    const VYRICCProfile& record = m_lcms->GetVYRICCProfile();
    return std::vector<unsigned char>(record.data, record.data + record.size);
}

// Returns "" when the bytes end before the field does; offset 16 needs at least 20 bytes. Trailing
// blanks and zeros are cut, so "RGB " becomes "RGB" while "GRAY" stays whole.
std::string ProfileHandle::HeaderSignature(std::size_t offset) const {
    const std::vector<unsigned char> bytes = Bytes();
    if (bytes.size() < offset + 4) return std::string();
    std::string signature(reinterpret_cast<const char*>(bytes.data() + offset), 4);
    while (!signature.empty() && (signature.back() == ' ' || signature.back() == '\0')) signature.pop_back();
    return signature;
}

// In the ICC header the device class takes bytes 12 to 15 and the data colour space bytes 16 to
// 19.
std::string ProfileHandle::ColourSpace() const { return HeaderSignature(16); }
std::string ProfileHandle::DeviceClass() const { return HeaderSignature(12); }

std::string ProfileHandle::Label() const {
    const std::string description = Description();
    if (!description.empty()) return "\"" + description + "\"";
    if (!m_path.empty()) return m_path;
    return m_source == Source::Bytes ? "from bytes" : "built-in " + m_name;
}

}  // namespace vyr_python
