/*
 * Loads, copies and frees ICC profile bytes held in a record that owns one native allocator block.
 * Copy (except onto itself) and load release the target's old bytes before anything can fail, so
 * failure leaves an empty record, not the earlier profile. Zero or reset a record before first
 * use, because these calls free whatever pointer it holds.
 */
#include "host/icc/VYRICCProfile.h"

#include <cstring>

#include "host/utils/NativeAllocator.h"
#include "host/utils/VYRStream.h"

void VYRICCProfile_Reset(VYRICCProfile& record) {
    record.size = 0;
    record.data = nullptr;
}

void VYRICCProfile_Destroy(VYRICCProfile& record) {
    if (record.data) vyrFree(record.data);
    VYRICCProfile_Reset(record);
}

bool VYRICCProfile_Copy(const VYRICCProfile& from, VYRICCProfile& to) {
    // Must come before the destroy, which would free the very bytes about to be copied.
    if (&from == &to) return from.data != nullptr;
    VYRICCProfile_Destroy(to);
    if (!from.data || from.size == 0) return false;
    void* bytes = vyrAllocate(from.size);
    if (!bytes) return false;
    std::memcpy(bytes, from.data, from.size);
    to.data = static_cast<unsigned char*>(bytes);
    to.size = from.size;
    return true;
}

bool VYRICCProfile_Load(VYRICCProfile& record, VYRStream& stream) {
    VYRICCProfile_Destroy(record);
    if (!stream.IsOpen()) return false;
    const int64_t size = stream.Size();
    if (size < 128 || size > int64_t(kVYRICCProfileMaxBytes)) return false;
    void* bytes = vyrAllocate(std::size_t(size));
    if (!bytes) return false;
    // A short read counts as failure, so no partly filled block reaches the record.
    if (stream.Read(bytes, std::size_t(size)) != std::size_t(size)) {
        vyrFree(bytes);
        return false;
    }
    record.data = static_cast<unsigned char*>(bytes);
    record.size = uint32_t(size);
    return true;
}

bool VYRICCProfile_Load(VYRICCProfile& record, const char* path) {
    if (!path || !*path) {
        VYRICCProfile_Destroy(record);
        return false;
    }
    VYRStreamFile stream(vyrString(path), VYRStreamFile::OpenMode_Read);
    return VYRICCProfile_Load(record, stream);
}
