// The transform of the ICM engine: conversions done by the Windows colour system
// (our platform/ layer).
//
// Interleaved images go to the platform in one TranslateBitmapBits call each,
// in the bitmap format that GetBMFormat gives for their pixel type; planar
// images are brought to and from interleaved RGB temporaries through the
// image tools. Every failure of Create, GetBMFormat and DoTransform is traced.
// With the base's stepTrace switch on, Transform logs one line per step.
//
// Conversions read the object and never write it, and the platform converts
// through one transform on several threads at once, so several threads may
// convert through one Ready transform.
#pragma once

#include <cstdint>

#include "platform/IcmTypes.h"
#include "transform/TransformWithOptions.h"
#include "transform/VYRColorManagementTransform.h"

namespace vyr_internal {

class VYRColorManagementTransformICM : public VYRColorManagementTransform,
                                       public TransformWithOptions {
public:
    VYRColorManagementTransformICM();
    ~VYRColorManagementTransformICM() override;
    VYRColorManagementTransformICM(const VYRColorManagementTransformICM&) = delete;
    VYRColorManagementTransformICM& operator=(const VYRColorManagementTransformICM&) = delete;

    VYRColorManagementAPI_ID GetAPI_ID() const override;
    bool Create(const VYRColorManagementProfile* sourceProfile, const VYRPixelType* sourceType,
                const VYRColorManagementProfile* destinationProfile,
                const VYRPixelType* destinationType, uint32_t intent) override;
    bool TransformColor16(int16_t* red, int16_t* green, int16_t* blue) override;
    bool TransformColor8(uint8_t* red, uint8_t* green, uint8_t* blue) override;
    bool Transform(const VYRImage* source, VYRImage* destination, void* context) override;
    bool IsOk() const override;
    bool Destroy() override;
    bool SetPixelTypes(const VYRPixelType* sourceType, const VYRPixelType* destinationType) override;
    bool Init() override;
    bool Done() override;
    bool DoTransform(const VYRImage* source, VYRImage* destination, void* context) override;

    // Create with options (transform/icm/IcmCreateWithOptions.cpp): the
    // chain goes to the platform layer's creation with extras; its failures
    // are traced as Create's are.
    bool CreateWithOptionsOnEngine(const VYRColorManagementProfile* sourceProfile,
                                   const VYRPixelType* sourceType,
                                   const VYRColorManagementProfile* destinationProfile,
                                   const VYRPixelType* destinationType, uint32_t intent,
                                   const VYRTransformOptions& options) override;

    // The bitmap format of a one-plane pixel type: true and `*format` written,
    // or the trace's result (false) and nothing written.
    bool GetBMFormat(const VYRPixelType* pixelType, BMFORMAT* format) const;

    // What the object holds, for inspection.
    HTRANSFORM GetEngineTransform() const { return hTransform; }
    const VYRPixelType* GetSourceType() const { return sourceType; }
    const VYRPixelType* GetDestinationType() const { return destinationType; }

private:
    // Writes one step line of Transform when stepTrace is on.
    void StepLine(const wchar_t* line) const;

    HTRANSFORM hTransform;
    const VYRPixelType* sourceType;
    const VYRPixelType* destinationType;
};

}  // namespace vyr_internal
