// Symbol visibility of the colour-management library's exported faces.
#pragma once

#if defined(_WIN32)
#  define VYR_COLOR_API
#else
#  define VYR_COLOR_API __attribute__((visibility("default")))
#endif
