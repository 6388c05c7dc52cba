// Watches the platform calls of the ICM-engine transform through its table of
// platform calls: records each call with its arguments, forwards it to the
// platform, and can make a call fail instead. One recorder at a time, on the
// test's own thread.
#pragma once

#include <string>
#include <vector>

#include "transform/icm/IcmPlatformCalls.h"

namespace vyr_test {

class PlatformCallRecorder {
public:
    struct Create {
        std::vector<HPROFILE> profiles;
        std::vector<DWORD> intents;
        DWORD flags, preferredCmm;
        HTRANSFORM result;
    };
    struct Bitmap {
        HTRANSFORM transform;
        const void* source;
        BMFORMAT sourceFormat;
        DWORD width, height, sourceStride;
        void* destination;
        BMFORMAT destinationFormat;
        DWORD destinationStride;
        bool hasCallback;
        LPARAM callbackData;
        BOOL result;
    };
    struct Colors {
        HTRANSFORM transform;
        std::vector<COLOR> input;
        COLORTYPE inputType, outputType;
        DWORD count;
        BOOL result;
    };

    PlatformCallRecorder() : m_previous(SetIcmPlatformCallsForTesting(Recording())) { Current() = this; }
    ~PlatformCallRecorder() {
        SetIcmPlatformCallsForTesting(m_previous);
        Current() = nullptr;
    }
    PlatformCallRecorder(const PlatformCallRecorder&) = delete;
    PlatformCallRecorder& operator=(const PlatformCallRecorder&) = delete;

    // The names of the calls in the order they came.
    std::vector<std::string> order;
    std::vector<Create> creates;
    std::vector<HTRANSFORM> deletes;
    std::vector<Bitmap> bitmaps;
    std::vector<Colors> colors;

    // When set, the call is recorded and fails without reaching the platform.
    bool failCreate = false;
    bool failBitmap = false;
    bool failColors = false;

    void Clear() {
        order.clear();
        creates.clear();
        deletes.clear();
        bitmaps.clear();
        colors.clear();
    }

private:
    static PlatformCallRecorder*& Current() {
        static PlatformCallRecorder* current = nullptr;
        return current;
    }

    static IcmPlatformCalls Recording() {
        IcmPlatformCalls calls;
        calls.createMultiProfileTransform = [](const HPROFILE* profiles, DWORD profileCount,
                                               const DWORD* intents, DWORD intentCount, DWORD flags,
                                               DWORD cmm) -> HTRANSFORM {
            PlatformCallRecorder& r = *Current();
            r.order.push_back("CreateMultiProfileTransform");
            Create call{{profiles, profiles + profileCount}, {intents, intents + intentCount}, flags, cmm, nullptr};
            if (!r.failCreate)
                call.result = IcmPlatformDefaults().createMultiProfileTransform(profiles, profileCount, intents,
                                                                                intentCount, flags, cmm);
            r.creates.push_back(call);
            return call.result;
        };
        calls.deleteColorTransform = [](HTRANSFORM transform) -> BOOL {
            PlatformCallRecorder& r = *Current();
            r.order.push_back("DeleteColorTransform");
            r.deletes.push_back(transform);
            return IcmPlatformDefaults().deleteColorTransform(transform);
        };
        calls.translateBitmapBits = [](HTRANSFORM transform, const void* source, BMFORMAT sourceFormat,
                                       DWORD width, DWORD height, DWORD sourceStride, void* destination,
                                       BMFORMAT destinationFormat, DWORD destinationStride,
                                       PBMCALLBACKFN callback, LPARAM data) -> BOOL {
            PlatformCallRecorder& r = *Current();
            r.order.push_back("TranslateBitmapBits");
            Bitmap call{transform, source, sourceFormat, width, height, sourceStride, destination,
                        destinationFormat, destinationStride, callback != nullptr, data, 0};
            if (!r.failBitmap)
                call.result = IcmPlatformDefaults().translateBitmapBits(
                    transform, source, sourceFormat, width, height, sourceStride, destination,
                    destinationFormat, destinationStride, callback, data);
            r.bitmaps.push_back(call);
            return call.result;
        };
        calls.translateColors = [](HTRANSFORM transform, const COLOR* input, DWORD count, COLORTYPE inputType,
                                   COLOR* output, COLORTYPE outputType) -> BOOL {
            PlatformCallRecorder& r = *Current();
            r.order.push_back("TranslateColors");
            Colors call{transform, {input, input + count}, inputType, outputType, count, 0};
            if (!r.failColors)
                call.result = IcmPlatformDefaults().translateColors(transform, input, count, inputType,
                                                                    output, outputType);
            r.colors.push_back(call);
            return call.result;
        };
        // The layer's own creation with extras is recorded as a creation.
        calls.createMultiProfileTransformWithExtras =
            [](const HPROFILE* profiles, DWORD profileCount, const DWORD* intents, DWORD intentCount,
               DWORD flags, DWORD cmm, const ICMTRANSFORMEXTRAS* extras) -> HTRANSFORM {
            PlatformCallRecorder& r = *Current();
            r.order.push_back("CreateMultiProfileTransformWithExtras");
            Create call{{profiles, profiles + profileCount}, {intents, intents + intentCount}, flags, cmm, nullptr};
            if (!r.failCreate)
                call.result = IcmPlatformDefaults().createMultiProfileTransformWithExtras(
                    profiles, profileCount, intents, intentCount, flags, cmm, extras);
            r.creates.push_back(call);
            return call.result;
        };
        return calls;
    }

    IcmPlatformCalls m_previous;
};

}  // namespace vyr_test
