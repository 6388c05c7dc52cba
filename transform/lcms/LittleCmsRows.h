// Row copies between an image and the engine's scratch rows.
//
// A source row is packed into the scratch source row in the engine's packing
// (LittleCmsFormats.h), widening 15-bit samples; the scratch destination row
// is unpacked into the destination row, narrowing them again. The engine
// converts colour channels only: the destination's extra component takes the
// source pixel's extra component (rescaled when the two sides' samples
// differ), read from the source row itself, so that a conversion in place
// leaves it as it was. A destination extra component without a source one is
// left as it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transform/lcms/LittleCmsFormats.h"
#include "transform/SampleCopy.h"

namespace vyr_internal {

// One side of a conversion at its current row.
struct LittleCmsRowSide {
    LittleCmsPacking packing;
    SampleKind kind = SampleKind::Byte;
    int planes = 0;
    unsigned char* plane[4] = {};  // the current row of each plane
};

// Bytes of one scratch row of `width` pixels of a packing.
inline std::size_t ScratchRowBytes(const LittleCmsPacking& packing, int width) {
    return std::size_t(width) * std::size_t(packing.pixelSamples) * std::size_t(packing.sampleBytes);
}

// Whether PackSourceRow needs a scratch row for this source.
inline bool SourceNeedsScratch(const LittleCmsRowSide& source) {
    return (source.packing.planar && source.packing.colorChannels >= 3) || source.kind == SampleKind::Fifteen;
}

// Packs the source's current row into `scratch` and returns what the engine
// reads: `scratch`, or the row itself when the engine takes the row's bytes
// as they are (a one-plane row of 8-bit or full 16-bit samples).
const void* PackSourceRow(const LittleCmsRowSide& source, int width, void* scratch);

// Unpacks `scratch` into the destination's current row, and gives the
// destination's extra component the source's current row's.
void UnpackDestinationRow(const void* scratch, int width, const LittleCmsRowSide& destination,
                          const LittleCmsRowSide& source);

}  // namespace vyr_internal
