// The transform calls of our Windows-colour-system layer, built on Little CMS.
//
// An HTRANSFORM is a handle of this layer. It keeps its own copies of the
// profiles it was made from, so the profile handles may be closed as soon as
// CreateMultiProfileTransform has returned. Handles are never reused: a
// deleted or made-up handle is refused with a zero result by every call.
//
// Conversions through one handle may run on several threads at once; the
// Little CMS transform for each pair of formats is built at its first use and
// kept in the handle.
#pragma once

#include "platform/IcmTypes.h"

namespace vyr_internal {

// A transform through `profileCount` profiles (1..255; the first is the
// source, the last the destination). `intentCount` is 1 (one intent for every
// profile) or `profileCount` (one per profile); every intent is 0..3. `flags`
// is a quality mode such as BEST_MODE and `preferredCmm` INDEX_DONT_CARE;
// Little CMS serves every mode and module with its own choice of
// precalculation. Null when an argument is refused, a profile handle is not an
// open profile of this layer, or the profiles cannot be linked.
HTRANSFORM CreateMultiProfileTransform(const HPROFILE* profiles, DWORD profileCount,
                                       const DWORD* intents, DWORD intentCount, DWORD flags,
                                       DWORD preferredCmm);

// CreateMultiProfileTransform with this layer's extras (IcmTypes.h); null
// extras are none. Null also for extras that do not fit the chain (a gamut
// profile or position outside it).
HTRANSFORM CreateMultiProfileTransformWithExtras(const HPROFILE* profiles, DWORD profileCount,
                                                 const DWORD* intents, DWORD intentCount, DWORD flags,
                                                 DWORD preferredCmm, const ICMTRANSFORMEXTRAS* extras);

// Releases a transform; zero for a handle that is not a live transform. A
// conversion running on another thread finishes first with the released
// transform.
BOOL DeleteColorTransform(HTRANSFORM transform);

// Converts a bitmap of `width` x `height` pixels from `sourceFormat` to
// `destinationFormat`. Strides are the bytes from one row to the next; 0
// stands for rows of tightly packed pixels padded to a multiple of 4 bytes,
// and any other stride must hold a row's pixels. The source and destination
// may be the same or overlapping memory (conversion in place). With a
// callback, it is called after each band of rows with (height, rows done,
// callbackData); a zero answer stops the conversion.
// Nonzero on success (an empty bitmap converts nothing and succeeds); zero
// for an unknown handle or format, null pixels, a stride too small, formats
// the transform's profiles cannot serve (a gray format with RGB profiles, say),
// exhausted memory, or a stop asked by the callback.
BOOL TranslateBitmapBits(HTRANSFORM transform, const void* sourceBits, BMFORMAT sourceFormat,
                         DWORD width, DWORD height, DWORD sourceStride, void* destinationBits,
                         BMFORMAT destinationFormat, DWORD destinationStride,
                         PBMCALLBACKFN callback, LPARAM callbackData);

// Converts `count` colours of the transform. Both colour types must be
// COLOR_RGB; the input and output arrays may be the same. Nonzero on success;
// zero for an unknown handle, null arrays, another colour type, or profiles
// that cannot serve RGB colours.
BOOL TranslateColors(HTRANSFORM transform, const COLOR* inputColors, DWORD count,
                     COLORTYPE inputType, COLOR* outputColors, COLORTYPE outputType);

// How many pairs of formats a transform has built Little CMS transforms for
// so far (a refused pair counts too); -1 for a handle that is not live.
long IcmEngineTransformCount(HTRANSFORM transform);

}  // namespace vyr_internal
