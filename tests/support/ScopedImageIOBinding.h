// Points the colour library's image-I/O binding at one library file for the
// lifetime of the object (null or a missing file: a binding that fails).
#pragma once

#include "profile/ImageIOBinding.h"

namespace vyr_test {

class ScopedImageIOBinding {
public:
    explicit ScopedImageIOBinding(const char* path)
        : m_binding(path), m_previous(vyr_internal::imageio::SetBindingForTesting(&m_binding)) {}
    ~ScopedImageIOBinding() {
        vyr_internal::imageio::SetBindingForTesting(m_previous);
        m_binding.CloseForTesting();
    }
    ScopedImageIOBinding(const ScopedImageIOBinding&) = delete;
    ScopedImageIOBinding& operator=(const ScopedImageIOBinding&) = delete;
    vyr_internal::imageio::Binding& binding() { return m_binding; }

private:
    vyr_internal::imageio::Binding m_binding;
    vyr_internal::imageio::Binding* m_previous;
};

// The image-I/O library this build made.
constexpr const char* kImageIOPath = VYR_IMAGEIO_PATH;
// A file that is no library at all.
constexpr const char* kMissingImageIOPath = "/nonexistent/libvyrimageio.so.0";

}  // namespace vyr_test
