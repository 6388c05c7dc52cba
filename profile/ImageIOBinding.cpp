/*
 * Forwards four ICC profile calls to functions found in a library opened at run time. Each call
 * takes the binding from Current(), whose Get() runs Bind() once and then returns the function
 * table or null. The handle and the bound flag are set only after all four lookups succeed, so a
 * half-filled table is never handed out.
 */
#include "profile/ImageIOBinding.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>

#include "host/imageio/VYRImageIO.h"

namespace vyr_internal::imageio {
namespace {

// Constant-initialised: nothing runs at load.
Binding g_default;
// Null stands for g_default.
std::atomic<Binding*> g_current{nullptr};

Binding& Current() {
    Binding* binding = g_current.load(std::memory_order_acquire);
    return binding ? *binding : g_default;
}

// RTLD_NOW makes unresolved symbols fail here, where Bind can still fall back, and not at a later
// call. RTLD_LOCAL keeps the library's symbols out of other objects' lookups.
void* OpenLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

// The soname in the folder of the object that holds this function.
void* OpenBesideThisLibrary() {
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&OpenBesideThisLibrary), &info) || !info.dli_fname)
        return nullptr;
    const char* slash = std::strrchr(info.dli_fname, '/');
    if (!slash) return nullptr;
    char path[4096];
    // The count includes the slash: "/opt/lib/x.so" gives 9, and the soname is copied straight
    // after it with its terminating zero.
    const std::size_t folder = std::size_t(slash - info.dli_fname) + 1;
    const std::size_t name = std::strlen(VYR_IMAGEIO_SONAME);
    if (folder + name + 1 > sizeof path) return nullptr;
    std::memcpy(path, info.dli_fname, folder);
    std::memcpy(path + folder, VYR_IMAGEIO_SONAME, name + 1);
    return OpenLibrary(path);
}

template <class Fn>
bool Lookup(void* handle, const char* name, Fn* out) {
    void* symbol = dlsym(handle, name);
    *out = reinterpret_cast<Fn>(symbol);
    return symbol != nullptr;
}

}  // namespace

// Opens one candidate and looks up all four functions; false, nothing kept,
// when the file cannot be opened or lacks one of them.
static bool BindFile(void* handle, Functions* functions) {
    if (!handle) return false;
    // Lookup writes its output even when it fails, so the results gather in a local first.
    Functions f = {};
    if (Lookup(handle, "VYRExif_GetICCProfileNoCopy", &f.getICCProfileNoCopy) &&
        Lookup(handle, "VYRExif_SetICCProfile_sRGB", &f.setICCProfile_sRGB) &&
        Lookup(handle, "VYRExif_SetICCProfile_adobeRGB", &f.setICCProfile_adobeRGB) &&
        Lookup(handle, "VYRExif_SetICCProfile", &f.setICCProfile)) {
        *functions = f;
        return true;
    }
    // The handle is closed here on failure, so Bind must not keep or close it.
    dlclose(handle);
    return false;
}

void Binding::Bind() {
    void* handle = nullptr;
    if (m_path) {
        handle = OpenLibrary(m_path);
        if (!BindFile(handle, &m_functions)) return;
    } else {
        handle = OpenBesideThisLibrary();
        // The search also goes on when the neighbouring file opens but lacks a function.
        if (!BindFile(handle, &m_functions)) {
            handle = OpenLibrary(VYR_IMAGEIO_SONAME);
            if (!BindFile(handle, &m_functions)) return;
        }
    }
    m_handle = handle;
    m_bound = true;
}

const Functions* Binding::Get() {
    // A failed Bind returns normally, which uses up the flag, so it is not retried. call_once also
    // makes the plain members visible to waiting threads.
    std::call_once(m_once, [this] { Bind(); });
    return m_bound ? &m_functions : nullptr;
}

// m_once stays used, so Get() returns null afterwards and does not open the library again.
void Binding::CloseForTesting() {
    if (m_handle) dlclose(m_handle);
    m_handle = nullptr;
    m_bound = false;
}

Binding* SetBindingForTesting(Binding* binding) {
    Binding* previous = g_current.exchange(binding, std::memory_order_acq_rel);
    return previous ? previous : &g_default;
}

VYRICCProfile GetICCProfileNoCopy(const VYRExif* exif) {
    const Functions* f = Current().Get();
    if (!f) return VYRICCProfile{0, nullptr};
    return f->getICCProfileNoCopy(exif);
}

bool SetICCProfile_sRGB(VYRExif* exif) {
    const Functions* f = Current().Get();
    return f && f->setICCProfile_sRGB(exif);
}

bool SetICCProfile_adobeRGB(VYRExif* exif) {
    const Functions* f = Current().Get();
    return f && f->setICCProfile_adobeRGB(exif);
}

bool SetICCProfile(VYRExif* exif, const void* data, uint32_t size) {
    const Functions* f = Current().Get();
    return f && f->setICCProfile(exif, data, size);
}

}  // namespace vyr_internal::imageio
