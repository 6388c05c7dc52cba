// The image tools' pixel loops for the target's baseline (on x86-64, SSE2):
// what runs where no vector level is available or VYR_PORTABLE_CODE forces it.
#include "host/imagetools/ImageToolsLoopsAll.h"

const vyr_imagetools::PixelLoops vyr_imagetools::kPortableLoops = vyr_imagetools::kThisBuildsLoops;
