// One metadata property: its tag, the TIFF field type and count of its value,
// and the value's bytes, which the item owns (host allocator).
//
// Values are kept in the host's byte order: a file reader converts a big-endian
// TIFF or Exif block when it fills the record, so that a SHORT reads as a
// uint16_t and a LONG as a uint32_t at the value pointer.
#pragma once

#include <cstdint>

#include "host/HostExport.h"
#include "host/utils/NativeAllocator.h"

// TIFF field types of a value (TIFF 6.0, section 2).
enum VYRPropertyType : uint16_t {
    PropertyType_Byte = 1,
    PropertyType_Ascii = 2,
    PropertyType_Short = 3,
    PropertyType_Long = 4,
    PropertyType_Rational = 5,
    PropertyType_Undefined = 7,
    PropertyType_SLong = 9,
    PropertyType_SRational = 10,
};

class VYR_HOST_API VYRPropertyItem {
public:
    VYR_HOST_ALLOCATED

    explicit VYRPropertyItem(uint32_t tag = 0) : m_tag(tag) {}
    ~VYRPropertyItem();
    VYRPropertyItem(const VYRPropertyItem&) = delete;
    VYRPropertyItem& operator=(const VYRPropertyItem&) = delete;

    uint32_t GetTag() const { return m_tag; }
    uint16_t GetType() const { return m_type; }
    // Number of values of the type (bytes for BYTE, ASCII and UNDEFINED).
    uint32_t GetCount() const { return m_count; }
    // The value's length in bytes; 0 for an empty value.
    uint32_t GetValueSize() const { return m_size; }
    // The value's bytes, valid while the item lives and is not set anew; null
    // for an empty value.
    const void* GetValue() const { return m_value; }

    // Replaces the value with a copy of `size` bytes (null `bytes` with size 0
    // gives an empty value). False, item unchanged, when `bytes` is null with a
    // non-zero size or memory is exhausted.
    bool SetValue(uint16_t type, uint32_t count, const void* bytes, uint32_t size);

private:
    uint32_t m_tag;
    uint16_t m_type = PropertyType_Undefined;
    uint32_t m_count = 0;
    uint32_t m_size = 0;
    void* m_value = nullptr;
};
