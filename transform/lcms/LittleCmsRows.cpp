/*
 * Turns the current row of an image into the interleaved row the engine reads, and the engine's
 * output row back into image samples. PackSourceRow runs before the engine and
 * UnpackDestinationRow after it; both branch on the packing first and on the sample kind second.
 * The extra component bypasses the scratch rows: UnpackDestinationRow fetches it from the source
 * side, so the source's plane pointers must still be on the same row then. Nothing is kept between
 * calls.
 */
#include "transform/lcms/LittleCmsRows.h"

#include <cstring>

#include "transform/RowInterleave.h"
#include "transform/SampleCopy.h"

namespace vyr_internal {

namespace {


// One image sample to the engine's 16-bit value and back.
inline uint16_t ToEngine16(SampleKind kind, const unsigned char* p) {
    switch (kind) {
        case SampleKind::Byte: return Widen8To16(*p);
        case SampleKind::Full16: return Load16(p);
        case SampleKind::Fifteen: break;
    }
    // The cast restores the sign type of a 15-bit sample, which Load16 delivers as raw 16 bits.
    return Widen15To16(int16_t(Load16(p)));
}
inline void FromEngine16(SampleKind kind, unsigned char* p, uint16_t w) {
    switch (kind) {
        case SampleKind::Byte: *p = Narrow16To8(w); return;
        case SampleKind::Full16: Store16(p, w); return;
        case SampleKind::Fifteen: Store16(p, Narrow16To15(w)); return;
    }
}

inline int KindBytes(SampleKind kind) { return kind == SampleKind::Byte ? 1 : 2; }

// A run of samples as they are, or widened / narrowed between 15 and 16 bits.
void CopySamplesIn(SampleKind kind, unsigned char* out, const unsigned char* in, std::size_t bytes) {
    // `bytes` counts bytes but the run functions count samples: ten 16-bit RGB pixels are 60
    // bytes, hence 30 samples.
    if (kind == SampleKind::Fifteen)
        Widen15Run(in, out, bytes / 2);
    else
        std::memcpy(out, in, bytes);
}
void CopySamplesOut(SampleKind kind, unsigned char* out, const unsigned char* in, std::size_t bytes) {
    if (kind == SampleKind::Fifteen)
        Narrow15Run(in, out, bytes / 2);
    else
        std::memcpy(out, in, bytes);
}

// Where a side's extra component sits in its current row: the first one's
// address and the byte step from pixel to pixel.
struct ExtraRun {
    // Stays null when the side has no extra component; CopyExtra tests for that.
    unsigned char* first = nullptr;
    std::size_t step = 0;
};
ExtraRun ExtraOf(const LittleCmsRowSide& side) {
    ExtraRun run;
    if (!side.packing.hasExtra) return run;
    const std::size_t sample = std::size_t(side.packing.sampleBytes);
    if (side.packing.planar) {
        // `planes` has to count the extra plane too: with R,G,B and an extra it is 4, which
        // selects plane[3].
        run.first = side.plane[side.planes - 1];
        run.step = sample;
    } else {
        // With 2-byte samples the first X is at byte 6 and the next one 8 bytes further on.
        run.first = side.plane[0] + 3 * sample;  // B,G,R,X
        run.step = 4 * sample;
    }
    return run;
}

// The destination's extra components from the source's, sample for sample.
void CopyExtra(const ExtraRun& from, SampleKind fromKind, const ExtraRun& to, SampleKind toKind,
               int width) {
    // Equal addresses mean a conversion in place, where the extra samples are already where they
    // belong.
    if (!from.first || !to.first || from.first == to.first) return;
    // Equal kinds are copied bit for bit, so a 15-bit extra takes no trip through 16 bits.
    if (fromKind == toKind) {
        const int bytes = KindBytes(toKind);
        for (int p = 0; p < width; ++p)
            std::memcpy(to.first + p * to.step, from.first + p * from.step, std::size_t(bytes));
        return;
    }
    // Differing kinds meet at 16 bits: an 8-bit extra is widened to 16, then narrowed to 15 for a
    // Fifteen destination.
    for (int p = 0; p < width; ++p)
        FromEngine16(toKind, to.first + p * to.step, ToEngine16(fromKind, from.first + p * from.step));
}

}  // namespace

const void* PackSourceRow(const LittleCmsRowSide& source, int width, void* scratch) {
    unsigned char* out = static_cast<unsigned char*>(scratch);
    const LittleCmsPacking& packing = source.packing;
    // Planar gray has a single colour plane, so its row is already contiguous and is handled like
    // a one-plane row.
    if (!packing.planar || packing.colorChannels == 1) {
        // Samples the engine takes as they are: it reads the row itself.
        if (!SourceNeedsScratch(source)) return source.plane[0];
        // Only 15-bit rows get this far, so this copy always widens.
        CopySamplesIn(source.kind, out, source.plane[0], ScratchRowBytes(packing, width));
        return out;
    }
    if (packing.colorChannels == 4) {
        if (source.kind == SampleKind::Byte)
            InterleaveCmyk8(source.plane, out, width);
        else
            InterleaveCmyk16(source.plane, out, width,
                             source.kind == SampleKind::Fifteen);
        return out;
    }
    // Only the three colour planes are read; an extra plane stays out of the scratch row.
    if (source.kind == SampleKind::Byte)
        InterleaveRgb8(source.plane[0], source.plane[1], source.plane[2], out, width);
    else
        InterleaveRgb16(source.plane[0], source.plane[1], source.plane[2], out, width,
                        source.kind == SampleKind::Fifteen);
    return out;
}

void UnpackDestinationRow(const void* scratch, int width, const LittleCmsRowSide& destination,
                          const LittleCmsRowSide& source) {
    const unsigned char* in = static_cast<const unsigned char*>(scratch);
    const LittleCmsPacking& packing = destination.packing;
    const ExtraRun sourceExtra = ExtraOf(source);
    const ExtraRun destinationExtra = ExtraOf(destination);

    if (!packing.planar) {
        if (!packing.hasExtra) {
            // Without an extra component, pixels have no gaps and the row goes out as one run.
            CopySamplesOut(destination.kind, destination.plane[0], in, ScratchRowBytes(packing, width));
            return;
        }
        // B,G,R,X pixels: the engine leaves X of the scratch pixel unwritten,
        // so it is never copied out.
        if (destination.kind == SampleKind::Byte && source.kind == SampleKind::Byte &&
            sourceExtra.first && !source.packing.planar) {
            // With B,G,R,X bytes on both sides, one pass joins the scratch colours with the source
            // row's X.
            MergeBgrx8(in, source.plane[0], destination.plane[0], width);
            return;
        }
        const std::size_t sample = std::size_t(packing.sampleBytes);
        // Three of every four samples are written, 6 of 8 bytes at 16 bits, so X keeps its old
        // value unless CopyExtra replaces it.
        for (int p = 0; p < width; ++p)
            CopySamplesOut(destination.kind, destination.plane[0] + 4 * sample * p,
                           in + 4 * sample * p, 3 * sample);
        CopyExtra(sourceExtra, source.kind, destinationExtra, destination.kind, width);
        return;
    }

    if (packing.colorChannels == 1) {
        CopySamplesOut(destination.kind, destination.plane[0], in, ScratchRowBytes(packing, width));
    } else if (packing.colorChannels == 4) {
        if (destination.kind == SampleKind::Byte)
            DeinterleaveCmyk8(in, destination.plane, width);
        else
            DeinterleaveCmyk16(in, destination.plane, width,
                               destination.kind == SampleKind::Fifteen);
    } else {
        if (destination.kind == SampleKind::Byte)
            DeinterleaveRgb8(in, destination.plane[0], destination.plane[1], destination.plane[2], width);
        else
            DeinterleaveRgb16(in, destination.plane[0], destination.plane[1], destination.plane[2], width,
                              destination.kind == SampleKind::Fifteen);
    }
    // Shared by all planar layouts; it does nothing when either side lacks an extra component.
    CopyExtra(sourceExtra, source.kind, destinationExtra, destination.kind, width);
}

}  // namespace vyr_internal
