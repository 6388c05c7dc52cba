#include "python/src/ProfileHandle.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/icc/BuiltinProfiles.h"

namespace vyr_python {

std::shared_ptr<ProfileHandle> ProfileHandle::Builtin(Source which) {
    std::shared_ptr<ProfileHandle> handle(new ProfileHandle);
    handle->m_source = which;
    handle->m_lcms = std::make_unique<VYRColorManagementProfile>(API_LCMS);
    if (!handle->Open(*handle->m_lcms))
        throw ProfileError(std::string("built-in ") + (which == Source::BuiltinSRGB ? "sRGB" : "Adobe RGB (1998)") +
                           ": engine lcms does not open it");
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
        const int cause = errno;
        throw ProfileFileError("profile " + path + ": cannot open (" + std::strerror(cause) + ")", cause);
    }
    std::fclose(f);
    throw ProfileError("profile " + path + ": not an ICC profile that engine lcms opens");
}

std::shared_ptr<ProfileHandle> ProfileHandle::FromBytes(const unsigned char* bytes, std::size_t size,
                                                        const char* path) {
    std::shared_ptr<ProfileHandle> handle(new ProfileHandle);
    handle->m_source = path ? Source::File : Source::Bytes;
    if (path) handle->m_path = path;
    if (size > kVYRICCProfileMaxBytes)
        throw ProfileError("profile bytes: " + std::to_string(size) + " bytes, more than a profile may hold");
    VYRICCProfile record{uint32_t(size), const_cast<unsigned char*>(bytes)};
    handle->m_lcms = std::make_unique<VYRColorManagementProfile>(API_LCMS);
    if (!handle->m_lcms->CreateFromVYRICCProfile(&record))
        throw ProfileError("profile bytes (" + std::to_string(size) + " bytes): not an ICC profile that engine lcms opens");
    if (path) handle->m_lcms->SetID(ProfileID_File);
    return handle;
}

bool ProfileHandle::Open(VYRColorManagementProfile& profile) const {
    switch (m_source) {
        case Source::BuiltinSRGB: return profile.Create_sRGB();
        case Source::BuiltinAdobeRGB: return profile.Create_AdobeRGB();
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

const VYRColorManagementProfile* ProfileHandle::On(VYRColorManagementAPI_ID engine, std::string& error) const {
    if (engine == API_LCMS) return m_lcms.get();
    std::lock_guard<std::mutex> once(m_icmOnce);
    if (!m_icmTried) {
        m_icmTried = true;
        auto icm = std::make_unique<VYRColorManagementProfile>(API_ICM);
        if (Open(*icm)) m_icm = std::move(icm);
    }
    if (!m_icm) error = "profile " + Label() + ": engine icm does not open it";
    return m_icm.get();
}

std::vector<unsigned char> ProfileHandle::Bytes() const {
    switch (m_source) {
        case Source::BuiltinSRGB: return std::vector<unsigned char>(sRGB_ICC, sRGB_ICC + kSRGBProfileBytes);
        case Source::BuiltinAdobeRGB:
            return std::vector<unsigned char>(AdobeRGB_ICC, AdobeRGB_ICC + kAdobeRGBProfileBytes);
        default: {
            const VYRICCProfile& record = m_lcms->GetVYRICCProfile();
            return std::vector<unsigned char>(record.data, record.data + record.size);
        }
    }
}

std::string ProfileHandle::HeaderSignature(std::size_t offset) const {
    const std::vector<unsigned char> bytes = Bytes();
    if (bytes.size() < offset + 4) return std::string();
    std::string signature(reinterpret_cast<const char*>(bytes.data() + offset), 4);
    while (!signature.empty() && (signature.back() == ' ' || signature.back() == '\0')) signature.pop_back();
    return signature;
}

std::string ProfileHandle::ColourSpace() const { return HeaderSignature(16); }
std::string ProfileHandle::DeviceClass() const { return HeaderSignature(12); }

std::string ProfileHandle::Label() const {
    const std::string description = Description();
    if (!description.empty()) return "\"" + description + "\"";
    if (!m_path.empty()) return m_path;
    return m_source == Source::Bytes ? "from bytes" : "built-in";
}

}  // namespace vyr_python
