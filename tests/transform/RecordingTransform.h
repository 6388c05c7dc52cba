// A transform that converts nothing and records what reaches it through the
// virtual table: the base's own operations (Fill3DLut, copies) are observed
// with it.
#pragma once

#include <vector>

#include "transform/VYRColorManagementTransform.h"

namespace vyr_test {

// Lets a test see what a base-class operation passes to the virtual Transform. Each call counts
// itself, notes the context and whether both pointers name the same image, and copies the source's
// geometry and first plane address into public fields. A test sets result beforehand to choose
// whether the base sees success or failure, then reads the fields; they describe the latest call,
// while the counter adds up.
class RecordingTransform : public VYRColorManagementTransform {
public:
    RecordingTransform() = default;
    // Only the base part is copied: the recording fields take their initialisers again, so a copy
    // starts with no calls and result true.
    RecordingTransform(const RecordingTransform& other) : VYRColorManagementTransform(other) {}

    VYRColorManagementAPI_ID GetAPI_ID() const override { return API_LCMS; }
    bool Create(const VYRColorManagementProfile*, const VYRPixelType*, const VYRColorManagementProfile*,
                const VYRPixelType*, uint32_t) override {
        return false;
    }
    bool TransformColor16(int16_t*, int16_t*, int16_t*) override { return false; }
    bool TransformColor8(uint8_t*, uint8_t*, uint8_t*) override { return false; }
    bool Transform(const VYRImage* source, VYRImage* destination, void* context) override {
        ++transformCalls;
        sameImage = source == destination;
        lastContext = context;
        // A null source leaves the geometry of the call before, or the initial values.
        if (source) {
            width = source->GetWidth();
            height = source->GetHeight();
            planes = source->GetNbChannels();
            size = source->GetPixelSize();
            format = source->GetPixelFormat();
            plane0 = source->GetChannelBufferAddress(0);
            rowBytes = source->GetRowByteSize();
        }
        return result;
    }
    bool IsOk() const override { return true; }
    bool Destroy() override { return true; }
    bool SetPixelTypes(const VYRPixelType*, const VYRPixelType*) override { return true; }
    bool Init() override { return true; }
    bool Done() override { return true; }
    bool DoTransform(const VYRImage*, VYRImage*, void*) override { return false; }

    bool result = true;
    int transformCalls = 0;
    bool sameImage = false;
    // Starts non-null, so that a recorded null context differs from no call.
    void* lastContext = reinterpret_cast<void*>(1);
    int width = -1, height = -1, planes = -1, rowBytes = -1;
    VYRPixelSize size = PixelSize_None;
    VYRPixelFormat format = PixelFormat_None;
    void* plane0 = nullptr;
};

}  // namespace vyr_test
