#include "cli/imagefile/tiff/TiffMetadataTags.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vyr_imagefile {
namespace {

// The Interoperability directory's pointer in the Exif directory, which
// libtiff's Exif field list leaves out.
constexpr uint32_t kInteropPointerTag = 40965;

// Tags of the image directory that libtiff keeps as fields of its own (the
// image's layout, or values with calling forms of their own): the writer
// sets those it needs; the others are not a photograph's.
bool IsLibtiffOwnField(uint16_t tag) {
    switch (tag) {
        case 254: case 255: case 256: case 257: case 258: case 259: case 262: case 263: case 266:
        case 273: case 277: case 278: case 279: case 280: case 281: case 284: case 286: case 287:
        case 288: case 289: case 290: case 291: case 297: case 300: case 301: case 320: case 321:
        case 322: case 323: case 324: case 325: case 330: case 333: case 334: case 338: case 339:
        case 340: case 341: case 530: case 531: case 532: case 32995: case 32996: case 32997: case 32998:
        case 274: case 282: case 283: case 296:  // orientation and resolution: set from the record
        case 34665: case 34853: case 700: case 33723:  // directory pointers, XMP and IPTC: set apart
            return true;
        default:
            return false;
    }
}

bool IsInteger(uint16_t type) {
    return type == TIFF_BYTE || type == TIFF_SBYTE || type == TIFF_UNDEFINED || type == TIFF_SHORT ||
           type == TIFF_SSHORT || type == TIFF_LONG || type == TIFF_SLONG || type == TIFF_LONG8 ||
           type == TIFF_SLONG8 || type == TIFF_IFD || type == TIFF_IFD8;
}

bool IsReal(uint16_t type) {
    return type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT || type == TIFF_DOUBLE;
}

std::size_t TypeBytes(uint16_t type) {
    switch (type) {
        case TIFF_SHORT: case TIFF_SSHORT: return 2;
        case TIFF_LONG: case TIFF_SLONG: case TIFF_FLOAT: case TIFF_IFD: return 4;
        case TIFF_RATIONAL: case TIFF_SRATIONAL: case TIFF_DOUBLE: return 8;
        default: return 1;
    }
}

template <typename T>
T Load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Value `i` of the entry as a number; false for a rational with a zero
// denominator.
bool NumberAt(const ExifEntry& e, uint32_t i, double& v) {
    const unsigned char* p = e.value.data() + TypeBytes(e.type) * i;
    switch (e.type) {
        case TIFF_SBYTE: v = Load<int8_t>(p); return true;
        case TIFF_SHORT: v = Load<uint16_t>(p); return true;
        case TIFF_SSHORT: v = Load<int16_t>(p); return true;
        case TIFF_LONG: v = Load<uint32_t>(p); return true;
        case TIFF_SLONG: v = Load<int32_t>(p); return true;
        case TIFF_FLOAT: v = Load<float>(p); return true;
        case TIFF_DOUBLE: v = Load<double>(p); return true;
        case TIFF_RATIONAL: {
            const uint32_t d = Load<uint32_t>(p + 4);
            v = d ? double(Load<uint32_t>(p)) / d : 0;
            return d != 0;
        }
        case TIFF_SRATIONAL: {
            const int32_t d = Load<int32_t>(p + 4);
            v = d ? double(Load<int32_t>(p)) / d : 0;
            return d != 0;
        }
        default: v = *p; return true;
    }
}

template <typename T>
bool Store(double v, unsigned char* out) {
    if (std::numeric_limits<T>::is_integer &&
        (v != std::floor(v) || v < double(std::numeric_limits<T>::lowest()) || v > double(std::numeric_limits<T>::max())))
        return false;
    const T t = T(v);
    std::memcpy(out, &t, sizeof t);
    return true;
}

// The entry's values laid out as libtiff keeps field `f`; false when they
// are not of its kind (text for numbers, fractions for whole numbers) or do
// not fit its type.
bool Convert(const ExifEntry& e, const TIFFField* f, std::vector<unsigned char>& out) {
    const TIFFDataType type = TIFFFieldDataType(f);
    const int size = TIFFFieldSetGetSize(f);
    const bool bytes = type == TIFF_BYTE || type == TIFF_UNDEFINED;
    if (bytes && (e.type == TIFF_BYTE || e.type == TIFF_UNDEFINED || e.type == TIFF_SBYTE)) {
        out = e.value;
        return true;
    }
    if (!(IsInteger(type) && IsInteger(e.type)) && !(IsReal(type) && (IsReal(e.type) || IsInteger(e.type))))
        return false;
    if (size < 1 || size > 8) return false;
    out.assign(std::size_t(size) * e.count, 0);
    for (uint32_t i = 0; i < e.count; ++i) {
        double v = 0;
        if (!NumberAt(e, i, v)) return false;
        unsigned char* at = out.data() + std::size_t(size) * i;
        bool ok = false;
        switch (type) {
            case TIFF_BYTE: case TIFF_UNDEFINED: ok = Store<uint8_t>(v, at); break;
            case TIFF_SBYTE: ok = Store<int8_t>(v, at); break;
            case TIFF_SHORT: ok = Store<uint16_t>(v, at); break;
            case TIFF_SSHORT: ok = Store<int16_t>(v, at); break;
            case TIFF_LONG: case TIFF_IFD: ok = Store<uint32_t>(v, at); break;
            case TIFF_SLONG: ok = Store<int32_t>(v, at); break;
            case TIFF_LONG8: case TIFF_IFD8: ok = Store<uint64_t>(v, at); break;
            case TIFF_SLONG8: ok = Store<int64_t>(v, at); break;
            default: ok = size == 8 ? Store<double>(v, at) : Store<float>(v, at); break;
        }
        if (!ok) return false;
    }
    return true;
}

// libtiff keeps the name of a field it is given; one name serves every tag
// it has no definition of.
char g_exifTagName[] = "Exif tag";

// Sets one entry in the current directory, giving libtiff a definition of
// its tag (of the entry's own type) when it has none.
bool SetEntry(TIFF* tif, const ExifEntry& e) {
    const TIFFField* f = TIFFFindField(tif, e.tag, TIFF_ANY);
    if (!f) {
        const bool ascii = e.type == TIFF_ASCII;
        const TIFFFieldInfo definition = {e.tag, short(ascii ? TIFF_VARIABLE : TIFF_VARIABLE2),
                                          short(ascii ? TIFF_VARIABLE : TIFF_VARIABLE2), TIFFDataType(e.type),
                                          FIELD_CUSTOM, 1, (unsigned char)(ascii ? 0 : 1), g_exifTagName};
        if (TIFFMergeFieldInfo(tif, &definition, 1) != 0) return false;
        f = TIFFFindField(tif, e.tag, TIFF_ANY);
        if (!f) return false;
    }
    if (TIFFFieldDataType(f) == TIFF_ASCII || e.type == TIFF_ASCII) {
        if (TIFFFieldDataType(f) != TIFF_ASCII || e.type != TIFF_ASCII || TIFFFieldPassCount(f)) return false;
        const std::string text(e.value.begin(), e.value.end());
        return TIFFSetField(tif, e.tag, text.c_str()) == 1;
    }
    std::vector<unsigned char> values;
    if (e.count == 0 || !Convert(e, f, values)) return false;
    const int writeCount = TIFFFieldWriteCount(f);
    if (TIFFFieldPassCount(f)) {
        if (writeCount == TIFF_VARIABLE2) return TIFFSetField(tif, e.tag, uint32_t(e.count), values.data()) == 1;
        if (e.count > 65535) return false;
        return TIFFSetField(tif, e.tag, int(e.count), values.data()) == 1;
    }
    if (writeCount == TIFF_VARIABLE || writeCount == TIFF_VARIABLE2)
        return e.count == 1 && TIFFSetField(tif, e.tag, values.data()) == 1;
    if (writeCount > 1) return int(e.count) == writeCount && TIFFSetField(tif, e.tag, values.data()) == 1;
    if (writeCount != 1 || e.count != 1) return false;
    // One value, passed as C passes it through "...".
    switch (TIFFFieldDataType(f)) {
        case TIFF_LONG: case TIFF_IFD: return TIFFSetField(tif, e.tag, Load<uint32_t>(values.data())) == 1;
        case TIFF_SLONG: return TIFFSetField(tif, e.tag, Load<int32_t>(values.data())) == 1;
        case TIFF_LONG8: case TIFF_IFD8: return TIFFSetField(tif, e.tag, Load<uint64_t>(values.data())) == 1;
        case TIFF_SLONG8: return TIFFSetField(tif, e.tag, Load<int64_t>(values.data())) == 1;
        case TIFF_BYTE: case TIFF_UNDEFINED: return TIFFSetField(tif, e.tag, int(values[0])) == 1;
        case TIFF_SBYTE: return TIFFSetField(tif, e.tag, int(int8_t(values[0]))) == 1;
        case TIFF_SHORT: return TIFFSetField(tif, e.tag, int(Load<uint16_t>(values.data()))) == 1;
        case TIFF_SSHORT: return TIFFSetField(tif, e.tag, int(Load<int16_t>(values.data()))) == 1;
        default:
            return TIFFSetField(tif, e.tag, TIFFFieldSetGetSize(f) == 8 ? Load<double>(values.data())
                                                                         : double(Load<float>(values.data()))) == 1;
    }
}

const char* DirectoryName(ExifEntry::Directory d) {
    switch (d) {
        case ExifEntry::Exif: return "Exif";
        case ExifEntry::Gps: return "GPS";
        case ExifEntry::Interop: return "Interoperability";
        default: return "image";
    }
}

void SetEntries(TIFF* tif, const MetadataToWrite& metadata, ExifEntry::Directory directory,
                std::vector<std::string>& leftOut) {
    for (const ExifEntry& e : metadata.exifEntries) {
        if (e.directory != directory || (directory == ExifEntry::Main && IsLibtiffOwnField(e.tag))) continue;
        if (!SetEntry(tif, e))
            leftOut.push_back(std::string("the ") + DirectoryName(directory) + " directory's tag " +
                              std::to_string(e.tag) + " is left out: its value is not of the type TIFF defines for it");
    }
}

// One directory laid out in the file's byte order, its out-of-line values
// after its entries, as TIFF lays every directory out.
class DirectoryBytes {
public:
    DirectoryBytes(bool big, bool swapped) : m_big(big), m_swapped(swapped) {}

    // The directory's size in bytes with its values, for entries of
    // `values` bytes each.
    std::size_t Size(const std::vector<std::size_t>& values) const {
        std::size_t size = m_big ? 8 + 20 * values.size() + 8 : 2 + 12 * values.size() + 4;
        for (std::size_t bytes : values)
            if (bytes > Inline()) size += (bytes + 1) & ~std::size_t(1);
        return size;
    }

    // Lays out the directory at file offset `at`: `entries` sorted by tag.
    std::vector<unsigned char> Lay(uint64_t at, std::vector<ExifEntry> entries) const {
        std::sort(entries.begin(), entries.end(), [](const ExifEntry& a, const ExifEntry& b) { return a.tag < b.tag; });
        std::vector<unsigned char> out;
        std::vector<unsigned char> data;
        const std::size_t head = m_big ? 8 + 20 * entries.size() + 8 : 2 + 12 * entries.size() + 4;
        Put(out, entries.size(), m_big ? 8 : 2);
        for (const ExifEntry& e : entries) {
            Put(out, e.tag, 2);
            Put(out, e.type, 2);
            Put(out, e.count, m_big ? 8 : 4);
            const std::vector<unsigned char> value = InFileOrder(e);
            if (value.size() <= Inline()) {
                out.insert(out.end(), value.begin(), value.end());
                out.resize(out.size() + Inline() - value.size(), 0);
            } else {
                Put(out, at + head + data.size(), Inline());
                data.insert(data.end(), value.begin(), value.end());
                if (data.size() % 2) data.push_back(0);
            }
        }
        Put(out, 0, m_big ? 8 : 4);  // no next directory
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }

private:
    std::size_t Inline() const { return m_big ? 8 : 4; }

    void Put(std::vector<unsigned char>& out, uint64_t v, int bytes) const {
        unsigned char b[8];
        for (int i = 0; i < bytes; ++i) b[i] = (unsigned char)(v >> (8 * i));  // little-endian
        const bool bigEndianFile = m_swapped != HostIsBigEndian();
        for (int i = 0; i < bytes; ++i) out.push_back(bigEndianFile ? b[bytes - 1 - i] : b[i]);
    }

    static bool HostIsBigEndian() {
        const uint16_t one = 1;
        unsigned char first;
        std::memcpy(&first, &one, 1);
        return first == 0;
    }

    // The entry's values (in the host's order) in the file's order.
    std::vector<unsigned char> InFileOrder(const ExifEntry& e) const {
        std::vector<unsigned char> v = e.value;
        const std::size_t unit = e.type == TIFF_RATIONAL || e.type == TIFF_SRATIONAL ? 4 : TypeBytes(e.type);
        if (m_swapped && unit > 1)
            for (std::size_t i = 0; i + unit <= v.size(); i += unit) std::reverse(v.begin() + long(i), v.begin() + long(i + unit));
        return v;
    }

    bool m_big, m_swapped;
};

std::vector<ExifEntry> EntriesOf(const MetadataToWrite& metadata, ExifEntry::Directory directory) {
    std::vector<ExifEntry> entries;
    for (const ExifEntry& e : metadata.exifEntries)
        if (e.directory == directory && e.type >= TIFF_BYTE && e.type <= TIFF_DOUBLE &&
            e.value.size() == (e.type == TIFF_ASCII ? e.count : TypeBytes(e.type) * e.count))
            entries.push_back(e);
    return entries;
}

ExifEntry Pointer(uint16_t tag, uint64_t offset, bool big) {
    ExifEntry e;
    e.tag = tag;
    e.type = big ? TIFF_IFD8 : TIFF_LONG;
    e.count = 1;
    e.value.resize(big ? 8 : 4);
    if (big) std::memcpy(e.value.data(), &offset, 8);
    else {
        const uint32_t small = uint32_t(offset);
        std::memcpy(e.value.data(), &small, 4);
    }
    return e;
}

bool WriteAt(int fd, const unsigned char* bytes, std::size_t size, uint64_t at) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, bytes + done, size - done, off_t(at + done));
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// Where the main directory of an Exif block (a TIFF structure in the file's
// byte order) points to its Exif and GPS directories; false when the block
// is not one.
bool FindPointers(const std::vector<unsigned char>& block, bool bigEndian, uint64_t& exif, uint64_t& gps) {
    auto at16 = [&](std::size_t i) {
        return bigEndian ? uint32_t(block[i]) << 8 | block[i + 1] : uint32_t(block[i + 1]) << 8 | block[i];
    };
    auto at32 = [&](std::size_t i) { return bigEndian ? at16(i) << 16 | at16(i + 2) : at16(i + 2) << 16 | at16(i); };
    if (block.size() < 8 || block[0] != (bigEndian ? 'M' : 'I') || block[1] != block[0] || at16(2) != 42) return false;
    const std::size_t ifd = at32(4);
    if (ifd < 8 || ifd + 2 > block.size()) return false;
    const std::size_t count = at16(ifd);
    if (ifd + 2 + 12 * count + 4 > block.size()) return false;
    exif = gps = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = ifd + 2 + 12 * i;
        const uint32_t tag = at16(entry), type = at16(entry + 2), offset = at32(entry + 8);
        if ((type != TIFF_LONG && type != TIFF_IFD) || at32(entry + 4) != 1 || offset < 8 || offset >= block.size())
            continue;
        if (tag == TIFFTAG_EXIFIFD) exif = offset;
        if (tag == TIFFTAG_GPSIFD) gps = offset;
    }
    return true;
}

// A classic TIFF takes the Exif block as Exiv2 encoded it, in the file's
// byte order, at the same offsets as in the block: the block's header is
// where libtiff wrote the file's own, so every offset in it (its
// directories', their values', the maker notes' own) holds in the file. The
// block's main directory stays unreferenced: the file's is libtiff's.
bool PlaceExifBlock(TIFF* tif, const MetadataToWrite& metadata, TiffMetadataDirectories& written) {
    uint64_t exif = 0, gps = 0;
    if (TIFFIsBigTIFF(tif) || !FindPointers(metadata.exif, TIFFIsBigEndian(tif) != 0, exif, gps)) return false;
    const int fd = TIFFFileno(tif);
    if (::lseek(fd, 0, SEEK_END) != 8) return false;
    if (!WriteAt(fd, metadata.exif.data() + 8, metadata.exif.size() - 8, 8)) return false;
    written.exif = exif;
    written.gps = gps;
    return true;
}

}  // namespace

// The Exif, Interoperability and GPS directories do not go through libtiff:
// libtiff keeps a rational of these directories as a float (1/125 comes
// back as 0.00800000038), has no Interoperability directory, and cannot
// place maker notes. A classic TIFF takes Exiv2's block whole; a BigTIFF,
// whose directories are of another form, the directories laid out here, tag
// by tag. Either goes where the file ends right after libtiff wrote its
// header, before any strip; libtiff appends everything after them.
bool WriteMetadataDirectories(TIFF* tif, const MetadataToWrite& metadata, TiffMetadataDirectories& written,
                              std::vector<std::string>& leftOut) {
    written = TiffMetadataDirectories();
    if (metadata.exif.empty()) return true;
    if (PlaceExifBlock(tif, metadata, written)) return true;
    if (metadata.hasMakerNote) leftOut.push_back("the camera's maker notes are left out: a BigTIFF file does not take them");
    std::vector<ExifEntry> exif = EntriesOf(metadata, ExifEntry::Exif);
    const std::vector<ExifEntry> interop = EntriesOf(metadata, ExifEntry::Interop);
    const std::vector<ExifEntry> gps = EntriesOf(metadata, ExifEntry::Gps);
    if (exif.empty() && interop.empty() && gps.empty()) return true;
    const bool big = TIFFIsBigTIFF(tif) != 0;
    const DirectoryBytes layout(big, TIFFIsByteSwapped(tif) != 0);
    const int fd = TIFFFileno(tif);
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < (big ? 16 : 8)) return false;  // libtiff's header is there first
    uint64_t at = (uint64_t(end) + 1) & ~uint64_t(1);
    std::vector<unsigned char> bytes(std::size_t(at - uint64_t(end)), 0);
    auto sizeOf = [&](const std::vector<ExifEntry>& entries) {
        std::vector<std::size_t> sizes;
        for (const ExifEntry& e : entries) sizes.push_back(e.value.size());
        return layout.Size(sizes);
    };
    if (!interop.empty()) exif.push_back(Pointer(kInteropPointerTag, 0, big));  // its size, for now
    const uint64_t exifAt = at, interopAt = exifAt + sizeOf(exif);
    const uint64_t gpsAt = interopAt + (interop.empty() ? 0 : sizeOf(interop));
    if (!interop.empty()) exif.back() = Pointer(kInteropPointerTag, interopAt, big);
    if (!exif.empty()) {
        const std::vector<unsigned char> dir = layout.Lay(exifAt, exif);
        bytes.insert(bytes.end(), dir.begin(), dir.end());
        written.exif = exifAt;
    }
    if (!interop.empty()) {
        const std::vector<unsigned char> dir = layout.Lay(interopAt, interop);
        bytes.insert(bytes.end(), dir.begin(), dir.end());
    }
    if (!gps.empty()) {
        const std::vector<unsigned char> dir = layout.Lay(gpsAt, gps);
        bytes.insert(bytes.end(), dir.begin(), dir.end());
        written.gps = gpsAt;
    }
    return WriteAt(fd, bytes.data(), bytes.size(), uint64_t(end));
}

void SetMetadataTags(TIFF* tif, const MetadataToWrite& metadata, const TiffMetadataDirectories& written,
                     std::vector<std::string>& leftOut) {
    SetEntries(tif, metadata, ExifEntry::Main, leftOut);
    for (const ExifEntry& e : metadata.exifEntries) {
        double orientation = 0;
        if (e.directory == ExifEntry::Main && e.tag == TIFFTAG_ORIENTATION && e.count == 1 && IsInteger(e.type) &&
            NumberAt(e, 0, orientation) && orientation >= 1 && orientation <= 8)
            TIFFSetField(tif, TIFFTAG_ORIENTATION, int(orientation));
    }
    if (written.exif) TIFFSetField(tif, TIFFTAG_EXIFIFD, written.exif);
    if (written.gps) TIFFSetField(tif, TIFFTAG_GPSIFD, written.gps);
    if (!metadata.xmp.empty())
        TIFFSetField(tif, TIFFTAG_XMLPACKET, uint32_t(metadata.xmp.size()), metadata.xmp.data());
    if (!metadata.iptc.empty()) {
        // Counted in LONGs where libtiff defines the tag so (the datasets
        // padded to a multiple of four), else in bytes.
        const TIFFField* field = TIFFFindField(tif, TIFFTAG_RICHTIFFIPTC, TIFF_ANY);
        if (field && TIFFFieldDataType(field) == TIFF_LONG) {
            std::vector<unsigned char> padded(metadata.iptc);
            padded.resize((padded.size() + 3) / 4 * 4, 0);
            TIFFSetField(tif, TIFFTAG_RICHTIFFIPTC, uint32_t(padded.size() / 4), padded.data());
        } else {
            TIFFSetField(tif, TIFFTAG_RICHTIFFIPTC, uint32_t(metadata.iptc.size()), metadata.iptc.data());
        }
    }
    if (metadata.resolution.Valid()) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, metadata.resolution.x);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, metadata.resolution.y);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, metadata.resolution.unit);
    }
}

}  // namespace vyr_imagefile
