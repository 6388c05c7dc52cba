// The transform of engine 0: conversions done by Little CMS 2.
//
// Images are converted row by row through one scratch row per side. The
// scratch rows hold the row interleaved, in the packing Little CMS converts
// fastest, and the engine transform is built for those packings; the format
// numbers that the object reports and compares are those of GetCMSFormat.
// A conversion writes nothing into the object or the engine transform, so
// several threads may convert through one Ready transform at once.
#pragma once

#include <cstdint>

#include <lcms2.h>

#include "transform/TransformWithOptions.h"
#include "transform/VYRColorManagementTransform.h"

namespace vyr_internal {

class VYRColorManagementTransformLCMS : public VYRColorManagementTransform,
                                        public TransformWithOptions {
public:
    VYRColorManagementTransformLCMS();
    ~VYRColorManagementTransformLCMS() override;
    VYRColorManagementTransformLCMS(const VYRColorManagementTransformLCMS&) = delete;
    VYRColorManagementTransformLCMS& operator=(const VYRColorManagementTransformLCMS&) = delete;

    // The Little CMS format number of a pixel type (0 for none or a pixel
    // type that this engine does not convert).
    static uint32_t GetCMSFormat(const VYRPixelType* pixelType);

    // 15-bit samples to and from the engine's 16-bit samples; `bytes` / 2
    // samples each. Both return `destination`.
    static void* Copy15To16(void* destination, const void* source, std::size_t bytes);
    static void* Copy16To15(void* destination, const void* source, std::size_t bytes);

    VYRColorManagementAPI_ID GetAPI_ID() const override;
    bool Create(const VYRColorManagementProfile* sourceProfile, const VYRPixelType* sourceType,
                const VYRColorManagementProfile* destinationProfile,
                const VYRPixelType* destinationType, uint32_t intent) override;
    bool TransformColor16(int16_t* first, int16_t* second, int16_t* third) override;
    bool TransformColor8(uint8_t* first, uint8_t* second, uint8_t* third) override;
    bool Transform(const VYRImage* source, VYRImage* destination, void* context) override;
    bool IsOk() const override;
    bool Destroy() override;
    bool SetPixelTypes(const VYRPixelType* sourceType, const VYRPixelType* destinationType) override;
    bool Init() override;
    bool Done() override;
    bool DoTransform(const VYRImage* source, VYRImage* destination, void* context) override;

    // Create with options (transform/lcms/LittleCmsCreateWithOptions.cpp).
    bool CreateWithOptionsOnEngine(const VYRColorManagementProfile* sourceProfile,
                                   const VYRPixelType* sourceType,
                                   const VYRColorManagementProfile* destinationProfile,
                                   const VYRPixelType* destinationType, uint32_t intent,
                                   const VYRTransformOptions& options) override;

    // What the object holds, for inspection.
    cmsHTRANSFORM GetEngineTransform() const { return cmsTransform; }
    const VYRPixelType* GetSourceType() const { return sourceType; }
    const VYRPixelType* GetDestinationType() const { return destinationType; }
    uint32_t GetSourceFormat() const { return sourceFormat; }
    uint32_t GetDestinationFormat() const { return destinationFormat; }
    // The Little CMS context of the engine transform's own (a gamut check's
    // alarm colour lives in its context), or null when it lives in the
    // library's.
    cmsContext GetOwnContext() const { return ownContext; }

private:
    // Deletes the engine transform and then its own context, if any.
    void ReleaseEngineTransform();

    cmsHTRANSFORM cmsTransform;
    const VYRPixelType* sourceType;
    uint32_t sourceFormat;
    const VYRPixelType* destinationType;
    uint32_t destinationFormat;
    // The format numbers the engine transform was built for. SetPixelTypes
    // may change the defaults' numbers afterwards; DoTransform converts only
    // images of these, so that the scratch rows always match what the engine
    // reads and writes.
    uint32_t builtSourceFormat;
    uint32_t builtDestinationFormat;
    // A copy of the library's context made for this transform alone, when
    // its options need settings of their own there; released with it.
    cmsContext ownContext;
};

}  // namespace vyr_internal
