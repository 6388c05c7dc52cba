// The colour library's binding to the host's image-I/O library
// (host/imageio/VYRImageIO.h), which it never links: the library is opened and
// its four functions looked up the first time one of them is called, once
// per binding, safely from several threads at once. When it cannot be bound
// every call answers as for a record without a profile: no bytes, false.
//
// Where the library is looked for: a binding made with a path opens that
// file alone; the default binding first opens VYR_IMAGEIO_SONAME in the
// folder of the object that holds this code (libvyrcolor, found through
// dladdr), then the soname alone, through the loader's search path.
#pragma once

#include <cstdint>
#include <mutex>

#include "host/icc/VYRICCProfile.h"


class VYRExif;

namespace vyr_internal::imageio {

using GetICCProfileNoCopyFn = VYRICCProfile (*)(const VYRExif*);
using SetICCProfileWellKnownFn = bool (*)(VYRExif*);
using SetICCProfileFn = bool (*)(VYRExif*, const void*, uint32_t);

struct Functions {
    GetICCProfileNoCopyFn getICCProfileNoCopy;
    SetICCProfileWellKnownFn setICCProfile_sRGB;
    SetICCProfileWellKnownFn setICCProfile_adobeRGB;
    SetICCProfileFn setICCProfile;
};

class Binding {
public:
    // `path` (kept, not copied) names the library file; null means the
    // default search above. Constructing binds nothing.
    constexpr explicit Binding(const char* path = nullptr) : m_path(path) {}
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

    // The bound functions, binding at the first call; null when the library
    // or one of its functions cannot be found (and on every later call then).
    const Functions* Get();

    // Test support: closes the library this binding opened. Only once no
    // call through it runs or will run.
    void CloseForTesting();

private:
    void Bind();

    const char* m_path;
    std::once_flag m_once;
    void* m_handle = nullptr;
    Functions m_functions = {};
    bool m_bound = false;
};

// Test seam: calls go through `binding` instead of the default one until the
// previous binding (returned) is put back; null puts back the default.
// Not for use while other threads call the image-I/O functions.
Binding* SetBindingForTesting(Binding* binding);

// The four calls through the current binding.
VYRICCProfile GetICCProfileNoCopy(const VYRExif* exif);
bool SetICCProfile_sRGB(VYRExif* exif);
bool SetICCProfile_adobeRGB(VYRExif* exif);
bool SetICCProfile(VYRExif* exif, const void* data, uint32_t size);

}  // namespace vyr_internal::imageio
