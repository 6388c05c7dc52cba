// A colour transform from a source profile to a destination profile on one
// colour engine.
//
// The virtual operations below are declared in the order of the exported
// virtual table; that order is part of the library's binary interface and
// must not change. The base implements the destructor and Fill3DLut; every
// engine's transform implements the rest. Engine transforms are reached only
// through this class and GetNewInstance.
//
// Lifecycle: a transform is Empty (no engine transform, IsOk false) after
// construction, Done or Destroy, and Ready after a successful Create. The
// operations that end an engine transform form one chain through the table:
// Destroy -> Done -> (release) -> Init -> SetPixelTypes(null, null).
#pragma once

#include <cstdint>

#include "VYRColorExport.h"
#include "host/image/VYRImage.h"
#include "host/image/VYRPixelType.h"
#include "host/utils/NativeAllocator.h"
#include "profile/VYRColorManagementTypes.h"
#include "transform/VYRTransformOptions.h"

class VYRColorManagementProfile;

class VYR_COLOR_API VYRColorManagementTransform {
public:
    VYR_HOST_ALLOCATED

    VYRColorManagementTransform();
    // Copies carry stepTrace and nothing else.
    VYRColorManagementTransform(const VYRColorManagementTransform& other);
    VYRColorManagementTransform& operator=(const VYRColorManagementTransform& other);

    // A new transform object of an engine: API_LCMS (and 2) gives the Little
    // CMS transform, API_ICM (and API_Default) the Windows-colour-system one;
    // null for any other id or when memory is exhausted. The caller owns it
    // and deletes it through the virtual destructor.
    static VYRColorManagementTransform* GetNewInstance(VYRColorManagementAPI_ID api);

    // Create with options (black-point compensation, soft proof and gamut
    // check, adaptation state, ink limit, precalculation), on the transforms
    // of both engines; not a slot of the table, which stays as it is. CMYK
    // pixel types (PixelFormat_CMYK) are taken here as by Create. False for
    // options the pair cannot honour (VYRTransformOptions.h) and for a
    // transform class that is not one of the engines'; a failure in the
    // profile checks leaves a Ready transform Ready, any later failure leaves
    // it Empty.
    bool CreateWithOptions(const VYRColorManagementProfile* sourceProfile,
                           const VYRPixelType* sourceType,
                           const VYRColorManagementProfile* destinationProfile,
                           const VYRPixelType* destinationType, uint32_t intent,
                           const VYRTransformOptions& options);

    // Slot 0. Engine transforms release their engine transform here.
    virtual ~VYRColorManagementTransform();
    // Slot 1: the engine of the object's class (API_LCMS or API_ICM).
    virtual VYRColorManagementAPI_ID GetAPI_ID() const = 0;
    // Slot 2: builds the engine transform for two valid profiles of this
    // engine, two pixel types (which become the defaults) and an intent
    // (1, 2 and 3 as they are, anything else perceptual). A failure in the
    // profile checks leaves a Ready object Ready; any later failure leaves
    // it Empty.
    virtual bool Create(const VYRColorManagementProfile* sourceProfile,
                        const VYRPixelType* sourceType,
                        const VYRColorManagementProfile* destinationProfile,
                        const VYRPixelType* destinationType,
                        uint32_t intent) = 0;
    // Slot 3: one colour of three 15-bit samples (0..32767), converted in place.
    virtual bool TransformColor16(int16_t* first, int16_t* second, int16_t* third) = 0;
    // Slot 4: one colour of three 8-bit samples, converted in place.
    virtual bool TransformColor8(uint8_t* first, uint8_t* second, uint8_t* third) = 0;
    // Slot 5: converts `source` into `destination`; a null one stands for the
    // default given to Create. `context` is passed on to DoTransform unread.
    virtual bool Transform(const VYRImage* source, VYRImage* destination, void* context) = 0;
    // Slot 6: writes an identity 3D LUT of gridSize nodes per axis into
    // `buffer` and converts it in place through Transform.
    virtual bool Fill3DLut(unsigned int gridSize, VYRPixelFormat pixelFormat,
                           VYRPixelSize pixelSize, unsigned int rowPitch,
                           unsigned int slicePitch, void* buffer);
    // Slot 7: true when an engine transform is held.
    virtual bool IsOk() const = 0;
    // Slot 8: Done through the table.
    virtual bool Destroy() = 0;
    // Slot 9: stores the defaults (not owned); either may be null.
    virtual bool SetPixelTypes(const VYRPixelType* sourceType,
                               const VYRPixelType* destinationType) = 0;
    // Slot 10: forgets the defaults; the Little CMS transform also lets go of
    // its engine transform (releasing it), the Windows one keeps its own.
    virtual bool Init() = 0;
    // Slot 11: releases the engine transform, then Init.
    virtual bool Done() = 0;
    // Slot 12: converts `source` into `destination` with the engine
    // transform; uses no defaults and does not read `context`.
    virtual bool DoTransform(const VYRImage* source, VYRImage* destination, void* context) = 0;

    // When not zero, the Windows-colour-system transform logs one line per
    // step of Transform. No operation of the library sets it.
    uint32_t stepTrace;
};
