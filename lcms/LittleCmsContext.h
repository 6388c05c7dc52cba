// The library's own Little CMS context.
//
// Every profile the library opens and every transform it builds, on both
// engines and in the platform layer, lives in this one context instead of
// Little CMS's process-wide default one, which the host may use too. The
// context carries the library's plug-ins (the matrix-shaper transform) and its
// error handler: Little CMS 2 never ends the process on an error, the failing
// call returns NULL or FALSE, so the handler only drops the engine's text and
// the failing call's result is what callers see.
#pragma once

#include <lcms2.h>

namespace vyr_internal {

// The context, created at the first call (thread-safely) and kept for the
// rest of the process: profiles and transforms made in it may outlive any
// static object.
cmsContext VYRLittleCmsContext();

}  // namespace vyr_internal
