// InterlacingImageToImage's pixel loops: samples moved between planar and
// interleaved layouts, bits unchanged. Part of every build of the loops
// (ImageToolsLoopsAll.h).
#pragma once

#include <cstring>

#include "host/imagetools/ImageToolsSpans.h"

namespace vyr_internal::imagetools {
namespace {
namespace interlace {

// Planes into interleaved pixels of Sd samples; src[q] feeds position q,
// position Skip (the extra one that the source lacks) is left as it was.
template <class T, int Sd, int Skip>
void PlanesToPixels(const T* const* src, T* __restrict d, std::size_t n) {
    // Local restrict pointers tell the compiler that the planes and the pixels do not overlap,
    // which lets it vectorize the loop.
    const T* __restrict s0 = src[0];
    const T* __restrict s1 = src[1];
    const T* __restrict s2 = src[2];
    // With three samples there is no fourth plane to take, so s3 repeats the first one and is not
    // read.
    const T* __restrict s3 = src[Sd > 3 ? 3 : 0];
    for (std::size_t i = 0; i < n; ++i) {
        // Skip is a template constant, so these tests cost nothing in the loop. With Sd 4 and Skip
        // 3, pixel 2 writes d[8] to d[10] and leaves d[11]; a Skip of -1 matches no position, so
        // all are written.
        if constexpr (Skip != 0) d[i * Sd + 0] = s0[i];
        if constexpr (Skip != 1) d[i * Sd + 1] = s1[i];
        if constexpr (Skip != 2) d[i * Sd + 2] = s2[i];
        if constexpr (Sd > 3 && Skip != 3) d[i * Sd + 3] = s3[i];
    }
}

// Interleaved pixels of Ss samples into planes; position p goes to dst[p],
// position Skip (the extra one that the destination lacks) is dropped.
template <class T, int Ss, int Skip>
void PixelsToPlanes(const T* __restrict s, T* const* dst, std::size_t n) {
    T* __restrict d0 = dst[0];
    T* __restrict d1 = dst[1];
    T* __restrict d2 = dst[2];
    T* __restrict d3 = dst[Ss > 3 ? 3 : 0];
    for (std::size_t i = 0; i < n; ++i) {
        // With Ss 4 and Skip 0, pixel 1 is read from s[5], s[6] and s[7] into planes 1 to 3, and
        // s[4] is passed over.
        if constexpr (Skip != 0) d0[i] = s[i * Ss + 0];
        if constexpr (Skip != 1) d1[i] = s[i * Ss + 1];
        if constexpr (Skip != 2) d2[i] = s[i * Ss + 2];
        if constexpr (Ss > 3 && Skip != 3) d3[i] = s[i * Ss + 3];
    }
}

// One stream into another, both strided.
template <class T, int Ss, int Sd>
void StreamToStream(const T* __restrict s, T* __restrict d, std::size_t n) {
    // Both pointers start at the wanted sample of the first pixel, so stepping by whole pixels
    // stays on one role. From 3 to 4 samples, pixel 2 goes from s[6] to d[8].
    for (std::size_t i = 0; i < n; ++i) d[i * Sd] = s[i * Ss];
}

using PlanesToPixelsFn = void (*)(const void* const*, void*, std::size_t);

// Hides the sample type behind void pointers, so that the loops for all types and skips fit one
// function pointer type. A null row may be passed for the skipped position, since the loop does
// not touch it.
template <class T, int Sd, int Skip>
void PlanesToPixelsErased(const void* const* src, void* d, std::size_t n) {
    const T* rows[4];
    for (int k = 0; k < 4; ++k) rows[k] = static_cast<const T*>(src[k]);
    PlanesToPixels<T, Sd, Skip>(rows, static_cast<T*>(d), n);
}
template <class T, int Ss, int Skip>
void PixelsToPlanesErased(const void* s, void* const* dst, std::size_t n) {
    T* rows[4];
    for (int k = 0; k < 4; ++k) rows[k] = static_cast<T*>(dst[k]);
    PixelsToPlanes<T, Ss, Skip>(static_cast<const T*>(s), rows, n);
}

// Turns the run-time skip into a template constant, so the choice is made once per image and not
// per sample. Any value outside 0 to 3 selects the loop that writes every position.
template <class T, int S>
PlanesToPixelsFn PickPlanesToPixels(int skip) {
    switch (skip) {
        case 0: return PlanesToPixelsErased<T, S, 0>;
        case 1: return PlanesToPixelsErased<T, S, 1>;
        case 2: return PlanesToPixelsErased<T, S, 2>;
        case 3: return PlanesToPixelsErased<T, S, 3>;
        default: return PlanesToPixelsErased<T, S, -1>;
    }
}

using PixelsToPlanesFn = void (*)(const void*, void* const*, std::size_t);

template <class T, int S>
PixelsToPlanesFn PickPixelsToPlanes(int skip) {
    switch (skip) {
        case 0: return PixelsToPlanesErased<T, S, 0>;
        case 1: return PixelsToPlanesErased<T, S, 1>;
        case 2: return PixelsToPlanesErased<T, S, 2>;
        case 3: return PixelsToPlanesErased<T, S, 3>;
        default: return PixelsToPlanesErased<T, S, -1>;
    }
}

// Position of a role in an interleaved layout.
int PositionOf(const VYRInterleavedLayout& l, int role) {
    switch (role) {
        case kRed: return l.red;
        case kGreen: return l.green;
        case kBlue: return l.blue;
        default: return l.extra;
    }
}

// Same arrangement, other buffers: row copies.
void CopyRows(const ImagePlanes& s, const ImagePlanes& d) {
    // Only the samples are copied, not the whole row step, so the padding after each destination
    // row is left alone.
    const std::size_t bytes = s.RowSamples() * std::size_t(s.sampleBytes);
    for (int i = 0; i < s.planes; ++i) {
        // A plane that is the same memory with the same row step already holds the result. With at
        // most one row the step plays no part, so it may differ.
        if (s.plane[i] == d.plane[i] && (s.height <= 1 || s.rowBytes == d.rowBytes)) continue;
        // Source and destination rows may overlap here, which memmove permits and memcpy does not.
        for (int y = 0; y < s.height; ++y)
            std::memmove(RowOf<unsigned char>(d.plane[i], d.rowBytes, y),
                         RowOf<unsigned char>(s.plane[i], s.rowBytes, y), bytes);
    }
}

template <class T>
void PlanarToInterleaved(const ImagePlanes& s, const ImagePlanes& d) {
    const int sd = d.stride;
    int skip = -1;
    // Indexed by position in the destination pixel, not by role: if the layout puts red at
    // position 2, source[2] is the red plane.
    const unsigned char* source[4] = {};
    const int roles = s.gray ? 1 : 3;
    for (int k = 0; k < roles; ++k) source[PositionOf(d.layout, k)] = s.role[k];
    // A destination extra sample without a source for it is skipped and keeps its old value. A
    // source extra without a destination is not entered in the table, so it is dropped.
    if (d.extra) {
        if (s.extra) source[d.layout.extra] = s.role[kExtra];
        else skip = d.layout.extra;
    }
    if (sd == 1) {  // gray: the gray plane is the row
        for (int y = 0; y < s.height; ++y)
            std::memcpy(RowOf<T>(d.plane[0], d.rowBytes, y), RowOf<T>(source[0], s.rowBytes, y),
                        std::size_t(s.width) * sizeof(T));
        return;
    }
    const PlanesToPixelsFn fn = sd == 3 ? PickPlanesToPixels<T, 3>(skip) : PickPlanesToPixels<T, 4>(skip);
    for (int y = 0; y < s.height; ++y) {
        // Empty entries stay null, because an offset must not be added to a null pointer. The loop
        // picked for this skip does not read them.
        const void* rows[4] = {};
        for (int q = 0; q < sd; ++q)
            if (source[q]) rows[q] = source[q] + s.rowBytes * std::ptrdiff_t(y);
        fn(rows, RowOf<T>(d.plane[0], d.rowBytes, y), std::size_t(s.width));
    }
}

template <class T>
void InterleavedToPlanar(const ImagePlanes& s, const ImagePlanes& d) {
    const int ss = s.stride;
    int skip = -1;
    // The mirror of the table above: indexed by position in the source pixel, giving the plane
    // which that sample goes to.
    unsigned char* target[4] = {};
    const int roles = s.gray ? 1 : 3;
    for (int k = 0; k < roles; ++k) target[PositionOf(s.layout, k)] = d.role[k];
    // A source extra without a destination plane is skipped. A destination extra plane without a
    // source is not entered here, so it keeps its contents.
    if (s.extra) {
        if (d.extra) target[s.layout.extra] = d.role[kExtra];
        else skip = s.layout.extra;
    }
    if (ss == 1) {
        for (int y = 0; y < s.height; ++y)
            std::memcpy(RowOf<T>(target[0], d.rowBytes, y), RowOf<T>(s.plane[0], s.rowBytes, y),
                        std::size_t(s.width) * sizeof(T));
        return;
    }
    const PixelsToPlanesFn fn = ss == 3 ? PickPixelsToPlanes<T, 3>(skip) : PickPixelsToPlanes<T, 4>(skip);
    for (int y = 0; y < s.height; ++y) {
        void* rows[4] = {};
        for (int p = 0; p < ss; ++p)
            if (target[p]) rows[p] = target[p] + d.rowBytes * std::ptrdiff_t(y);
        fn(RowOf<T>(s.plane[0], s.rowBytes, y), rows, std::size_t(s.width));
    }
}

template <class T, int Ss, int Sd>
void InterleavedRoles(const ImagePlanes& s, const ImagePlanes& d) {
    // The extra sample moves only when both sides have one; otherwise a destination extra keeps
    // its value. Each role is a pass of its own over the row, and the role pointers already
    // contain the position, so RGB to BGR order needs no special case.
    const int roles = s.extra && d.extra ? 4 : 3;
    for (int y = 0; y < s.height; ++y)
        for (int k = 0; k < roles; ++k)
            StreamToStream<T, Ss, Sd>(RowOf<const T>(s.role[k], s.rowBytes, y), RowOf<T>(d.role[k], d.rowBytes, y),
                                      std::size_t(s.width));
}

// Between two interleaved colour layouts (3 or 4 samples each).
template <class T>
void InterleavedToInterleaved(const ImagePlanes& s, const ImagePlanes& d) {
    // Makes the run-time strides template constants, so that the inner loop steps by fixed
    // amounts.
    if (s.stride == 3 && d.stride == 3) InterleavedRoles<T, 3, 3>(s, d);
    else if (s.stride == 3) InterleavedRoles<T, 3, 4>(s, d);
    else if (d.stride == 3) InterleavedRoles<T, 4, 3>(s, d);
    else InterleavedRoles<T, 4, 4>(s, d);
}

template <class T>
void Interlace(const ImagePlanes& s, const ImagePlanes& d) {
    // Tested first, so that equal arrangements, interleaved ones included, take plain row copies
    // and the branches below handle only differing ones.
    if (SameMemoryLayout(s, d)) CopyRows(s, d);
    else if (s.planar && d.planar) {
        // Three planes and four: the common planes.
        const int planes = s.planes < d.planes ? s.planes : d.planes;
        // Copies the description, not the pixels. CopyRows takes its plane count from the source,
        // so lowering it here is enough: 4 planes into 3 drops the last, and 3 into 4 leaves the
        // fourth untouched.
        ImagePlanes common = s;
        common.planes = planes;
        CopyRows(common, d);
    } else if (s.planar) PlanarToInterleaved<T>(s, d);
    else if (d.planar) InterleavedToPlanar<T>(s, d);
    else InterleavedToInterleaved<T>(s, d);
}

// Samples are moved without arithmetic, so the unsigned type of the same width serves signed
// samples as well.
void Interlace(const ImagePlanes& s, const ImagePlanes& d) {
    if (s.sampleBytes == 1) Interlace<uint8_t>(s, d);
    else Interlace<uint16_t>(s, d);
}

}  // namespace interlace
}  // namespace
}  // namespace vyr_internal::imagetools
