// Watches the platform calls of the ICM-engine transform through its table of
// platform calls: records each call with its arguments, forwards it to the
// platform, and can make a call fail instead. One recorder at a time, on the
// test's own thread.
#pragma once

#include <string>
#include <vector>

#include "transform/icm/IcmPlatformCalls.h"

namespace vyr_test {

// Swaps the library's table of platform calls for one made of recording lambdas, for as long as
// the object lives. The lambdas capture nothing, so each finds the live recorder through
// Current(), notes the call's name in order, copies the arguments into a record and, unless the
// matching fail flag is set, forwards to IcmPlatformDefaults(). Tests then read the public
// vectors. Recorders must not overlap: the end of an inner one would put the outer one's table
// back but leave Current() null for its lambdas to follow.
class PlatformCallRecorder {
public:
    // Profiles and intents are copied out of the caller's arrays, so the record can be read after
    // the call has returned. A null result means that the creation failed, whether forced or real.
    struct Create {
        std::vector<vyr_internal::HPROFILE> profiles;
        std::vector<vyr_internal::DWORD> intents;
        vyr_internal::DWORD flags, preferredCmm;
        vyr_internal::HTRANSFORM result;
    };
    // Holds the buffer addresses, not the pixels: tests can compare where a conversion read and
    // wrote, but must look at the image itself for its content.
    struct Bitmap {
        vyr_internal::HTRANSFORM transform;
        const void* source;
        vyr_internal::BMFORMAT sourceFormat;
        vyr_internal::DWORD width, height, sourceStride;
        void* destination;
        vyr_internal::BMFORMAT destinationFormat;
        vyr_internal::DWORD destinationStride;
        bool hasCallback;
        vyr_internal::LPARAM callbackData;
        vyr_internal::BOOL result;
    };
    // The input is a copy taken before the call is forwarded, so it keeps the colours as they were
    // sent even when the caller converts in place. The output colours are not recorded.
    struct Colors {
        vyr_internal::HTRANSFORM transform;
        std::vector<vyr_internal::COLOR> input;
        vyr_internal::COLORTYPE inputType, outputType;
        vyr_internal::DWORD count;
        vyr_internal::BOOL result;
    };

    // Installing the table hands back the former one, kept for the destructor. Current() is set
    // only afterwards, so no platform call may run between the two steps.
    PlatformCallRecorder() : m_previous(vyr_internal::SetIcmPlatformCallsForTesting(Recording())) { Current() = this; }
    // The former table goes back first; with the pointer cleared first, a recording lambda could
    // still be reached while Current() is null.
    ~PlatformCallRecorder() {
        vyr_internal::SetIcmPlatformCallsForTesting(m_previous);
        Current() = nullptr;
    }
    // A copy would put the former table back a second time, and Current() would still point at the
    // first object.
    PlatformCallRecorder(const PlatformCallRecorder&) = delete;
    PlatformCallRecorder& operator=(const PlatformCallRecorder&) = delete;

    // The names of the calls in the order they came.
    std::vector<std::string> order;
    // Both kinds of creation land here; only their names in order tell them apart.
    std::vector<Create> creates;
    std::vector<vyr_internal::HTRANSFORM> deletes;
    std::vector<Bitmap> bitmaps;
    std::vector<Colors> colors;

    // When set, the call is recorded and fails without reaching the platform.
    bool failCreate = false;
    bool failBitmap = false;
    bool failColors = false;

    // Empties the records only. The fail flags and the installed table stay as they are.
    void Clear() {
        order.clear();
        creates.clear();
        deletes.clear();
        bitmaps.clear();
        colors.clear();
    }

private:
    // A function-local static gives the header one shared pointer without a separate definition in
    // a source file.
    static PlatformCallRecorder*& Current() {
        static PlatformCallRecorder* current = nullptr;
        return current;
    }

    static vyr_internal::IcmPlatformCalls Recording() {
        vyr_internal::IcmPlatformCalls calls;
        calls.createMultiProfileTransform = [](const vyr_internal::HPROFILE* profiles, vyr_internal::DWORD profileCount,
                                               const vyr_internal::DWORD* intents, vyr_internal::DWORD intentCount, vyr_internal::DWORD flags,
                                               vyr_internal::DWORD cmm) -> vyr_internal::HTRANSFORM {
            PlatformCallRecorder& r = *Current();
            r.order.push_back("CreateMultiProfileTransform");
            // Each pointer pair is a begin and end range, so a count of 2 gives a vector of two
            // handles. The result starts as null and stays so on a forced failure.
            Create call{{profiles, profiles + profileCount}, {intents, intents + intentCount}, flags, cmm, nullptr};
            if (!r.failCreate)
                call.result = vyr_internal::IcmPlatformDefaults().createMultiProfileTransform(profiles, profileCount, intents,
                                                                                intentCount, flags, cmm);
            // Stored after forwarding, so that the record includes the result.
            r.creates.push_back(call);
            return call.result;
        };
        // Has no fail flag: a release is always forwarded, so handles made under the recorder do
        // not leak.
        calls.deleteColorTransform = [](vyr_internal::HTRANSFORM transform) -> vyr_internal::BOOL {
            PlatformCallRecorder& r = *Current();
            r.order.push_back("DeleteColorTransform");
            r.deletes.push_back(transform);
            return vyr_internal::IcmPlatformDefaults().deleteColorTransform(transform);
        };
        calls.translateBitmapBits = [](vyr_internal::HTRANSFORM transform, const void* source, vyr_internal::BMFORMAT sourceFormat,
                                       vyr_internal::DWORD width, vyr_internal::DWORD height, vyr_internal::DWORD sourceStride, void* destination,
                                       vyr_internal::BMFORMAT destinationFormat, vyr_internal::DWORD destinationStride,
                                       vyr_internal::PBMCALLBACKFN callback, vyr_internal::LPARAM data) -> vyr_internal::BOOL {
            PlatformCallRecorder& r = *Current();
            r.order.push_back("TranslateBitmapBits");
            Bitmap call{transform, source, sourceFormat, width, height, sourceStride, destination,
                        destinationFormat, destinationStride, callback != nullptr, data, 0};
            if (!r.failBitmap)
                call.result = vyr_internal::IcmPlatformDefaults().translateBitmapBits(
                    transform, source, sourceFormat, width, height, sourceStride, destination,
                    destinationFormat, destinationStride, callback, data);
            r.bitmaps.push_back(call);
            return call.result;
        };
        calls.translateColors = [](vyr_internal::HTRANSFORM transform, const vyr_internal::COLOR* input, vyr_internal::DWORD count, vyr_internal::COLORTYPE inputType,
                                   vyr_internal::COLOR* output, vyr_internal::COLORTYPE outputType) -> vyr_internal::BOOL {
            PlatformCallRecorder& r = *Current();
            r.order.push_back("TranslateColors");
            Colors call{transform, {input, input + count}, inputType, outputType, count, 0};
            if (!r.failColors)
                call.result = vyr_internal::IcmPlatformDefaults().translateColors(transform, input, count, inputType,
                                                                    output, outputType);
            r.colors.push_back(call);
            return call.result;
        };
        // The layer's own creation with extras is recorded as a creation.
        calls.createMultiProfileTransformWithExtras =
            [](const vyr_internal::HPROFILE* profiles, vyr_internal::DWORD profileCount, const vyr_internal::DWORD* intents, vyr_internal::DWORD intentCount,
               vyr_internal::DWORD flags, vyr_internal::DWORD cmm, const vyr_internal::ICMTRANSFORMEXTRAS* extras) -> vyr_internal::HTRANSFORM {
            PlatformCallRecorder& r = *Current();
            r.order.push_back("CreateMultiProfileTransformWithExtras");
            // The extras are passed on but not kept in the record.
            Create call{{profiles, profiles + profileCount}, {intents, intents + intentCount}, flags, cmm, nullptr};
            if (!r.failCreate)
                call.result = vyr_internal::IcmPlatformDefaults().createMultiProfileTransformWithExtras(
                    profiles, profileCount, intents, intentCount, flags, cmm, extras);
            r.creates.push_back(call);
            return call.result;
        };
        return calls;
    }

    vyr_internal::IcmPlatformCalls m_previous;
};

}  // namespace vyr_test
