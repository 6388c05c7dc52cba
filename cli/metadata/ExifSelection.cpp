#include "cli/metadata/ExifSelection.h"

#include <mutex>

namespace vyr_cli {

void InitExiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

namespace {

// Tags of the main directory that describe one file's pixels or colours, not
// the photograph: they belong to the file the codec writes.
bool IsLayoutTag(uint16_t tag) {
    switch (tag) {
        case 0x00fe: case 0x00ff:                            // (New)SubfileType
        case 0x0100: case 0x0101: case 0x0102: case 0x0103:  // size, bits, compression
        case 0x0106: case 0x0107: case 0x010a:               // photometric, thresholding, fill order
        case 0x0111: case 0x0115: case 0x0116: case 0x0117:  // strips, samples per pixel
        case 0x0120: case 0x0121: case 0x0122: case 0x0123:  // free space, gray response
        case 0x0124: case 0x0125: case 0x0129:               // fax coding options, page number
        case 0x014c: case 0x014d: case 0x014e: case 0x0150: case 0x0151:  // inks, dot range, target printer
        case 0x0156:                                          // transfer range
        case 0x0118: case 0x0119: case 0x011c:               // min/max sample, planar configuration
        case 0x012d: case 0x013d: case 0x013e: case 0x013f:  // transfer function, predictor, white point, primaries
        case 0x0140: case 0x0142: case 0x0143: case 0x0144: case 0x0145:  // colour map, tiles
        case 0x014a: case 0x0152: case 0x0153: case 0x0154: case 0x0155:  // sub-IFDs, extra samples, sample format
        case 0x015b: case 0x0200: case 0x0201: case 0x0202:  // JPEG tables and interchange format
        case 0x0211: case 0x0212: case 0x0213: case 0x0214:  // YCbCr, reference black and white
        case 0x02bc: case 0x83bb: case 0x8649:               // XMP, IPTC, Photoshop resources (carried apart)
        case 0x8773: case 0x935c:                            // ICC profile, layer data
            return true;
        default:
            return false;
    }
}

// The Exif groups carried over: the main directory, the Exif, GPS and
// Interoperability directories, and the camera's maker notes.
bool IsKeptGroup(const std::string& group) {
    return group == "Image" || group == "Photo" || group == "GPSInfo" || group == "Iop" ||
           Exiv2::ExifTags::isMakerGroup(group);
}

enum class Kind { Integer, Real, Bytes, Other };

// What a value of `type` is: whole numbers, numbers, or bytes and text
// (which Exif's UNDEFINED, BYTE and ASCII tags use alike).
Kind KindOf(Exiv2::TypeId type) {
    switch (type) {
        case Exiv2::unsignedShort: case Exiv2::unsignedLong: case Exiv2::signedShort: case Exiv2::signedLong:
        case Exiv2::tiffIfd:
            return Kind::Integer;
        case Exiv2::unsignedRational: case Exiv2::signedRational: case Exiv2::tiffFloat: case Exiv2::tiffDouble:
            return Kind::Real;
        case Exiv2::unsignedByte: case Exiv2::signedByte: case Exiv2::undefined: case Exiv2::asciiString:
        case Exiv2::comment:
            return Kind::Bytes;
        default:
            return Kind::Other;
    }
}

bool Fits(Exiv2::TypeId actual, Exiv2::TypeId expected) {
    const Kind a = KindOf(actual), e = KindOf(expected);
    const bool byte = actual == Exiv2::unsignedByte || actual == Exiv2::signedByte;
    if (actual == expected || e == Kind::Other) return true;
    switch (e) {
        case Kind::Integer: return a == Kind::Integer || byte;
        case Kind::Real: return a == Kind::Integer || a == Kind::Real || byte;
        case Kind::Bytes:
            // BYTE tags hold numbers (GPSVersionID); the others bytes or text.
            return expected == Exiv2::unsignedByte || expected == Exiv2::signedByte ? a == Kind::Bytes && actual != Exiv2::asciiString
                                                                                       : a == Kind::Bytes;
        default: return true;
    }
}

// Exiv2's definition of the datum's tag; null for a tag it does not know.
const Exiv2::TagInfo* DefinitionOf(const Exiv2::Exifdatum& d) {
    const Exiv2::TagInfo* list = Exiv2::ExifTags::tagList(d.groupName());
    if (!list) return nullptr;
    for (; list->tag_ != 0xffff; ++list)
        if (list->tag_ == d.tag()) return list;
    return nullptr;
}

std::string Shown(const Exiv2::Exifdatum& d) {
    std::string text = d.toString();
    if (text.size() > 40) text = text.substr(0, 40) + "...";
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
    return text;
}

// Why the datum is not valid for its tag; empty when it is.
std::string Problem(const Exiv2::Exifdatum& d) {
    const Exiv2::TagInfo* definition = DefinitionOf(d);
    if (!definition) return std::string();
    const Exiv2::TypeId expected = definition->typeId_;
    if (!Fits(d.typeId(), expected))
        return std::string("is ") + Exiv2::TypeInfo::typeName(d.typeId()) + " \"" + Shown(d) + "\" where Exif has " +
               Exiv2::TypeInfo::typeName(expected);
    const Kind kind = KindOf(d.typeId());
    if (definition->count_ > 0 && kind != Kind::Bytes && d.count() != long(definition->count_))
        return "holds " + std::to_string(d.count()) + " values where Exif has " + std::to_string(definition->count_);
    const std::string key = d.key();
    if ((key == "Exif.Image.XResolution" || key == "Exif.Image.YResolution") && !(d.toFloat(0) > 0))
        return "is " + Shown(d) + ", not a resolution";
    if (key == "Exif.Image.Orientation" && (d.toLong(0) < 1 || d.toLong(0) > 8))
        return "is " + Shown(d) + ", not an orientation (1 to 8)";
    if (key == "Exif.Image.ResolutionUnit" && (d.toLong(0) < 1 || d.toLong(0) > 3))
        return "is " + Shown(d) + ", not a resolution unit (1 to 3)";
    return std::string();
}

}  // namespace

bool KeepPhotographTags(Exiv2::ExifData& exif) {
    bool thumbnail = false;
    for (auto it = exif.begin(); it != exif.end();) {
        const std::string group = it->groupName();
        const bool layout = group == "Image" && IsLayoutTag(it->tag());
        // The old encoding's gamma and JPEG's component order and ratio.
        const bool encoding = group == "Photo" && (it->tag() == 0xa500 || it->tag() == 0x9101 || it->tag() == 0x9102);
        if (!IsKeptGroup(group) || layout || encoding) {
            if (group == "Thumbnail" || group.compare(0, 8, "SubImage") == 0 || group == "MpfInfo")
                thumbnail = true;
            it = exif.erase(it);
        } else {
            ++it;
        }
    }
    return thumbnail;
}

void DropInvalidValues(Exiv2::ExifData& exif, std::vector<std::string>& leftOut) {
    for (auto it = exif.begin(); it != exif.end();) {
        const std::string group = it->groupName();
        const bool checked = group == "Image" || group == "Photo" || group == "GPSInfo" || group == "Iop";
        const std::string problem = checked ? Problem(*it) : std::string();
        if (problem.empty()) {
            ++it;
            continue;
        }
        leftOut.push_back(it->key() + " " + problem + ": left out");
        it = exif.erase(it);
    }
}

const Exiv2::Exifdatum* FindExif(const Exiv2::ExifData& exif, const char* key) {
    auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() || it->count() == 0 ? nullptr : &*it;
}

}  // namespace vyr_cli
