// Raw ICC profile records of the host's image library.
#pragma once

#include <cstdint>

#include "host/HostExport.h"

class VYRStream;

// {size, data}: a block of profile bytes; {0, null} is empty. Records filled by
// Load and Copy own their bytes (host allocator) until VYRICCProfile_Destroy.
struct VYRICCProfile {
    uint32_t size;
    unsigned char* data;
};

// Largest profile file Load accepts.
constexpr uint32_t kVYRICCProfileMaxBytes = 256u << 20;

// Leaves the record empty, releasing nothing.
VYR_HOST_API void VYRICCProfile_Reset(VYRICCProfile& record);
// Releases the bytes the record holds and leaves it empty.
VYR_HOST_API void VYRICCProfile_Destroy(VYRICCProfile& record);
// `to` gets its own copy of `from`'s bytes (its old bytes are released first);
// false, `to` empty, when `from` is empty or memory is exhausted.
VYR_HOST_API bool VYRICCProfile_Copy(const VYRICCProfile& from, VYRICCProfile& to);
// Reads the whole stream into the record (its old bytes are released first).
// False, record empty, for a closed stream, an empty one, one larger than
// kVYRICCProfileMaxBytes, one too short to hold an ICC header (128 bytes), a
// short read or exhausted memory.
VYR_HOST_API bool VYRICCProfile_Load(VYRICCProfile& record, VYRStream& stream);
// The same from a file path (UTF-8); a null or empty path is false.
VYR_HOST_API bool VYRICCProfile_Load(VYRICCProfile& record, const char* path);
