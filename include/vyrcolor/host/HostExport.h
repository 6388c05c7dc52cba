// Symbol visibility of the host libraries.
#pragma once

#if defined(_WIN32)
#  define VYR_HOST_API
#else
#  define VYR_HOST_API __attribute__((visibility("default")))
#endif
