/*
 * Moves one image row into the engine's scratch layout and back out again. PackSourceRow gathers
 * planes into pixels and widens 15-bit samples; after the engine has converted,
 * UnpackDestinationRow reverses this for the destination's own layout and sample kind. The extra
 * component does not come from the engine's result: it is taken straight from the source row, so
 * that row must still be intact when the destination is unpacked.
 */
#include "transform/LittleCmsRows.h"

#include <cstring>

#include "transform/VYRColorManagementTransformLCMS.h"

namespace {

// Unaligned sample access: attached caller memory need not be aligned.
inline uint16_t Load16(const unsigned char* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void Store16(unsigned char* p, uint16_t v) { std::memcpy(p, &v, 2); }

// One image sample to the engine's 16-bit value and back.
inline uint16_t ToEngine16(SampleKind kind, const unsigned char* p) {
    switch (kind) {
        case SampleKind::Byte: return Widen8To16(*p);
        case SampleKind::Full16: return Load16(p);
        case SampleKind::Fifteen: break;
    }
    // Fifteen leaves the switch by break and is handled here, so every path returns a value.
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
    // The byte count is the same on both sides, since 15-bit and 16-bit samples both take two
    // bytes.
    if (kind == SampleKind::Fifteen)
        VYRColorManagementTransformLCMS::Copy15To16(out, in, bytes);
    else
        std::memcpy(out, in, bytes);
}
void CopySamplesOut(SampleKind kind, unsigned char* out, const unsigned char* in, std::size_t bytes) {
    if (kind == SampleKind::Fifteen)
        VYRColorManagementTransformLCMS::Copy16To15(out, in, bytes);
    else
        std::memcpy(out, in, bytes);
}

// Three planes into R,G,B pixels and back.
void Interleave8(const unsigned char* r, const unsigned char* g, const unsigned char* b,
                 unsigned char* out, int width) {
    for (int p = 0; p < width; ++p) {
        out[3 * p] = r[p];
        out[3 * p + 1] = g[p];
        out[3 * p + 2] = b[p];
    }
}
void Deinterleave8(const unsigned char* in, unsigned char* r, unsigned char* g, unsigned char* b,
                   int width) {
    for (int p = 0; p < width; ++p) {
        r[p] = in[3 * p];
        g[p] = in[3 * p + 1];
        b[p] = in[3 * p + 2];
    }
}
template <bool kFifteen>
void Interleave16(const unsigned char* r, const unsigned char* g, const unsigned char* b,
                  unsigned char* out, int width) {
    // The flag is a template argument, so the choice between widening and plain copying is settled
    // at compile time rather than for each sample.
    auto in = [](const unsigned char* q) {
        const uint16_t v = Load16(q);
        return kFifteen ? Widen15To16(int16_t(v)) : v;
    };
    for (int p = 0; p < width; ++p) {
        Store16(out + 6 * p, in(r + 2 * p));
        Store16(out + 6 * p + 2, in(g + 2 * p));
        Store16(out + 6 * p + 4, in(b + 2 * p));
    }
}
template <bool kFifteen>
void Deinterleave16(const unsigned char* in, unsigned char* r, unsigned char* g, unsigned char* b,
                    int width) {
    auto out = [](const unsigned char* q) {
        const uint16_t w = Load16(q);
        return kFifteen ? Narrow16To15(w) : w;
    };
    for (int p = 0; p < width; ++p) {
        Store16(r + 2 * p, out(in + 6 * p));
        Store16(g + 2 * p, out(in + 6 * p + 2));
        Store16(b + 2 * p, out(in + 6 * p + 4));
    }
}

// Where a side's extra component sits in its current row: the first one's
// address and the byte step from pixel to pixel.
struct ExtraRun {
    // Null means the side has no extra component, and CopyExtra then does nothing.
    unsigned char* first = nullptr;
    std::size_t step = 0;
};
ExtraRun ExtraOf(const LittleCmsRowSide& side) {
    ExtraRun run;
    if (!side.packing.hasExtra) return run;
    const std::size_t sample = std::size_t(side.packing.sampleBytes);
    if (side.packing.planar) {
        // In planar layouts the extra component is the last plane, after the colour planes.
        run.first = side.plane[side.planes - 1];
        run.step = sample;
    } else {
        // Interleaved, it is the fourth sample of the pixel: for two-byte samples it starts at
        // byte 6 and repeats every 8 bytes.
        run.first = side.plane[0] + 3 * sample;  // B,G,R,X
        run.step = 4 * sample;
    }
    return run;
}

// The destination's extra components from the source's, sample for sample.
void CopyExtra(const ExtraRun& from, SampleKind fromKind, const ExtraRun& to, SampleKind toKind,
               int width) {
    // Equal addresses mean a conversion in place, where the extra samples already are where they
    // belong. When the source has no extra component, the destination's one keeps its old content.
    if (!from.first || !to.first || from.first == to.first) return;
    // Samples of the same kind are copied bit for bit, so a 15-bit value outside the usual range
    // survives; going through 16 bits could change it.
    if (fromKind == toKind) {
        const int bytes = KindBytes(toKind);
        for (int p = 0; p < width; ++p)
            std::memcpy(to.first + p * to.step, from.first + p * from.step, std::size_t(bytes));
        return;
    }
    // Differing kinds meet at 16 bits: the source sample is widened first, then narrowed to what
    // the destination stores.
    for (int p = 0; p < width; ++p)
        FromEngine16(toKind, to.first + p * to.step, ToEngine16(fromKind, from.first + p * from.step));
}

// 8-bit B,G,R,X pixels whose extra byte comes from an 8-bit source
// B,G,R,X row: the colour bytes of the scratch pixel with the extra byte of
// the source pixel. In place the source pixel is the destination pixel.
void UnpackBgrxWithSourceExtra8(const unsigned char* scratch, const unsigned char* source,
                                unsigned char* destination, int width) {
    for (int p = 0; p < width; ++p) {
        uint32_t colour, extra;
        // Both pixels are loaded before the store, so the destination may be the source row
        // itself.
        std::memcpy(&colour, scratch + 4 * p, 4);
        std::memcpy(&extra, source + 4 * p, 4);
        const uint32_t pixel = (colour & 0x00FFFFFFu) | (extra & 0xFF000000u);
        std::memcpy(destination + 4 * p, &pixel, 4);
    }
}

}  // namespace

void PackSourceRow(const LittleCmsRowSide& source, int width, void* scratch) {
    unsigned char* out = static_cast<unsigned char*>(scratch);
    const LittleCmsPacking& packing = source.packing;
    // Interleaved rows and single-channel planes already have their samples in engine order, so
    // plane 0 goes over as one run. With a planar gray image an extra plane is not packed.
    if (!packing.planar || packing.colorChannels == 1) {
        CopySamplesIn(source.kind, out, source.plane[0], ScratchRowBytes(packing, width));
        return;
    }
    // Planes 0, 1 and 2 become the first, second and third sample of each scratch pixel; a fourth
    // plane stays behind for CopyExtra.
    switch (source.kind) {
        case SampleKind::Byte:
            Interleave8(source.plane[0], source.plane[1], source.plane[2], out, width);
            return;
        case SampleKind::Full16:
            Interleave16<false>(source.plane[0], source.plane[1], source.plane[2], out, width);
            return;
        case SampleKind::Fifteen:
            Interleave16<true>(source.plane[0], source.plane[1], source.plane[2], out, width);
            return;
    }
}

void UnpackDestinationRow(const void* scratch, int width, const LittleCmsRowSide& destination,
                          const LittleCmsRowSide& source) {
    const unsigned char* in = static_cast<const unsigned char*>(scratch);
    const LittleCmsPacking& packing = destination.packing;
    // Both runs are worked out before the layouts are told apart, because source and destination
    // may differ in layout: an extra plane can feed the X of an interleaved pixel and the other
    // way round.
    const ExtraRun sourceExtra = ExtraOf(source);
    const ExtraRun destinationExtra = ExtraOf(destination);

    if (!packing.planar) {
        if (!packing.hasExtra) {
            CopySamplesOut(destination.kind, destination.plane[0], in, ScratchRowBytes(packing, width));
            return;
        }
        // B,G,R,X pixels: the engine leaves X of the scratch pixel unwritten,
        // so it is never copied out.
        if (destination.kind == SampleKind::Byte && source.kind == SampleKind::Byte &&
            sourceExtra.first && !source.packing.planar) {
            // One pass writes colour and extra together. It needs byte samples and four-byte
            // pixels on both sides, which the conditions above establish; other combinations take
            // the two steps below.
            UnpackBgrxWithSourceExtra8(in, source.plane[0], destination.plane[0], width);
            return;
        }
        const std::size_t sample = std::size_t(packing.sampleBytes);
        // Only the three colour samples of each four are written, stepping over X. In place this
        // keeps the source's X alive, as CopyExtra then returns at once.
        for (int p = 0; p < width; ++p)
            CopySamplesOut(destination.kind, destination.plane[0] + 4 * sample * p,
                           in + 4 * sample * p, 3 * sample);
        CopyExtra(sourceExtra, source.kind, destinationExtra, destination.kind, width);
        return;
    }

    // A gray plane needs no splitting; its extra plane, if there is one, is still filled by the
    // CopyExtra at the end.
    if (packing.colorChannels == 1) {
        CopySamplesOut(destination.kind, destination.plane[0], in, ScratchRowBytes(packing, width));
    } else {
        switch (destination.kind) {
            case SampleKind::Byte:
                Deinterleave8(in, destination.plane[0], destination.plane[1], destination.plane[2],
                              width);
                break;
            case SampleKind::Full16:
                Deinterleave16<false>(in, destination.plane[0], destination.plane[1],
                                      destination.plane[2], width);
                break;
            case SampleKind::Fifteen:
                Deinterleave16<true>(in, destination.plane[0], destination.plane[1],
                                     destination.plane[2], width);
                break;
        }
    }
    // This serves gray and colour planes alike, and takes an interleaved source's X as readily as
    // a source plane.
    CopyExtra(sourceExtra, source.kind, destinationExtra, destination.kind, width);
}
