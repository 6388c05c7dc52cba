// Single colours through the Little CMS transform.
#include <cstring>

#include "transform/SampleCopy.h"
#include "transform/lcms/VYRColorManagementTransformLCMS.h"

namespace vyr_internal {

namespace {

// Converts one colour given as three engine samples (16-bit values) in
// place. The pixel handed to the engine has the samples in argument order in
// the engine transform's input packing (R,G,B for the RGB formats, B,G,R for
// the one-plane XRGB format, the first sample alone for gray), at the
// sample size that packing reads; the result comes back the same way.
// Samples that the output packing does not hold keep their values.
void ConvertColor(cmsHTRANSFORM transform, uint16_t values[3], bool written[3]) {
    const cmsUInt32Number inFormat = cmsGetTransformInputFormat(transform);
    const cmsUInt32Number outFormat = cmsGetTransformOutputFormat(transform);
    // Big enough for any packing of the table: four samples of two bytes.
    unsigned char in[16] = {};
    unsigned char out[16] = {};
    const int inChannels = int(T_CHANNELS(inFormat));
    for (int i = 0; i < 3 && i < inChannels; ++i) {
        if (T_BYTES(inFormat) == 1)
            in[i] = Narrow16To8(values[i]);
        else
            std::memcpy(in + 2 * i, &values[i], 2);
    }
    cmsDoTransform(transform, in, out, 1);
    const int outChannels = int(T_CHANNELS(outFormat));
    for (int i = 0; i < 3; ++i) {
        written[i] = i < outChannels;
        if (!written[i]) continue;
        if (T_BYTES(outFormat) == 1)
            values[i] = Widen8To16(out[i]);
        else
            std::memcpy(&values[i], out + 2 * i, 2);
    }
}

}  // namespace

bool VYRColorManagementTransformLCMS::TransformColor8(uint8_t* first, uint8_t* second,
                                                      uint8_t* third) {
    if (!cmsTransform || !first || !second || !third) return false;
    uint16_t values[3] = {Widen8To16(*first), Widen8To16(*second), Widen8To16(*third)};
    bool written[3];
    ConvertColor(cmsTransform, values, written);
    uint8_t* samples[3] = {first, second, third};
    for (int i = 0; i < 3; ++i)
        if (written[i]) *samples[i] = Narrow16To8(values[i]);
    return true;
}

bool VYRColorManagementTransformLCMS::TransformColor16(int16_t* first, int16_t* second,
                                                       int16_t* third) {
    if (!cmsTransform || !first || !second || !third) return false;
    uint16_t values[3] = {WidenColor15To16(*first), WidenColor15To16(*second),
                          WidenColor15To16(*third)};
    bool written[3];
    ConvertColor(cmsTransform, values, written);
    int16_t* samples[3] = {first, second, third};
    for (int i = 0; i < 3; ++i)
        if (written[i]) *samples[i] = int16_t(Narrow16To15(values[i]));
    return true;
}

}  // namespace vyr_internal
