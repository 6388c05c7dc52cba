// What the profile fuzz target does with one input, shared with the test that
// replays the inputs kept in tests/data/fuzz (tests/profile/fuzz_fixtures_test.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "profile/VYRColorManagementProfile.h"
#include "transform/VYRColorManagementTransform.h"

// Arbitrary bytes as a profile on both engines, then every query, a copy, and
// a transform to built-in sRGB when the bytes open.
inline void RunProfileBytesCase(const uint8_t* data, size_t size) {
    VYRICCProfile record{uint32_t(size), const_cast<uint8_t*>(data)};
    for (VYRColorManagementAPI_ID api : {API_LCMS, API_ICM}) {
        VYRColorManagementProfile p(api);
        if (!p.CreateFromVYRICCProfile(&record)) continue;
        (void)p.GetDescription();
        (void)p.IsRGBColorSpaceProfile();
        (void)p.IsDisplayClassProfile();
        (void)p.Is_sRGB();
        VYRColorManagementProfile copy(p);
        (void)copy.GetHash();
        VYRColorManagementProfile srgb(api);
        srgb.Create_sRGB();
        VYRPixelType type(1, PixelSize_8U, PixelFormat_XRGB);
        VYRColorManagementTransform* t = VYRColorManagementTransform::GetNewInstance(api);
        if (t && t->Create(&p, &type, &srgb, &type, 0)) {
            uint8_t r = 200, g = 100, b = 50;
            t->TransformColor8(&r, &g, &b);
        }
        delete t;
    }
}
