/*
 * Turns the metadata read from a source image into the record that a converted file's writer
 * takes. PrepareMetadataToWrite sets the resolution first, then decodes each block present through
 * Exiv2, edits the Exif and XMP for the new colour space and encodes the result. The Exif goes
 * into the record twice, as one encoded block and as the separate tags that Entries lists, both in
 * the byte order HostOrder finds. An XMP or IPTC block that does not decode is left out, while an
 * exception ends the call with false.
 */
#include "cli/metadata/MetadataForOutput.h"

#include <cmath>
#include <cstring>

#include "cli/metadata/ExifSelection.h"
#include "cli/metadata/GainMapXmp.h"
#include "host/metadata/VYRExifTags.h"

namespace vyr_cli {
namespace {

// A whole number gets denominator 1, so 300 becomes 300/1; other values keep four decimals, so
// 118.11 becomes 1181100/10000. The 4e9 bound keeps a whole numerator within 32 bits.
Exiv2::URational ToRational(double value) {
    if (value == std::floor(value) && value < 4e9) return Exiv2::URational(uint32_t(value), 1);
    return Exiv2::URational(uint32_t(std::lround(value * 10000)), 10000);
}

// The first byte in memory of a 16-bit 1 is 1 on a little-endian machine and 0 on a big-endian
// one.
Exiv2::ByteOrder HostOrder() {
    const uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first ? Exiv2::littleEndian : Exiv2::bigEndian;
}

// The tags one by one for a TIFF file: the four directories' own, without
// the pointers between them (the writer places the directories) and the
// maker notes (whose offsets may count from the Exif's start).
void Entries(const Exiv2::ExifData& exif, vyr_imagefile::MetadataToWrite& record) {
    using vyr_imagefile::ExifEntry;
    const Exiv2::ByteOrder order = HostOrder();
    for (const Exiv2::Exifdatum& d : exif) {
        const std::string group = d.groupName();
        ExifEntry e;
        if (group == "Image") e.directory = ExifEntry::Main;
        else if (group == "Photo") e.directory = ExifEntry::Exif;
        else if (group == "GPSInfo") e.directory = ExifEntry::Gps;
        else if (group == "Iop") e.directory = ExifEntry::Interop;
        else {
            if (Exiv2::ExifTags::isMakerGroup(group)) record.hasMakerNote = true;
            continue;
        }
        const uint16_t tag = d.tag();
        // In the main directory 0x8769 and 0x8825 point to the Exif and GPS directories; in the
        // Exif directory 0xa005 points to the interoperability one.
        if ((e.directory == ExifEntry::Main && (tag == 0x8769 || tag == 0x8825)) ||
            (e.directory == ExifEntry::Exif && tag == 0xa005))
            continue;
        if (e.directory == ExifEntry::Exif && tag == 0x927c) {
            record.hasMakerNote = true;
            continue;
        }
        const int type = int(d.typeId());
        // Types 1 to 12 are those of TIFF 6.0; values of other types and empty values are not
        // listed.
        if (type < 1 || type > 12 || d.count() <= 0) continue;
        e.tag = tag;
        e.type = uint16_t(type);
        e.count = uint32_t(d.count());
        e.value.resize(std::size_t(d.size()));
        if (!e.value.empty()) d.copy(e.value.data(), order);
        // For text (type 2) the count is the number of bytes copied, so that it agrees with the
        // value's length.
        if (type == 2) e.count = uint32_t(e.value.size());
        record.exifEntries.push_back(std::move(e));
    }
}

}  // namespace

bool PrepareMetadataToWrite(const ImageMetadata& md, OutputColorSpace colorSpace,
                            vyr_imagefile::MetadataToWrite& record, std::string& error) {
    record = vyr_imagefile::MetadataToWrite();
    record.resolution.x = md.xResolution;
    record.resolution.y = md.yResolution;
    record.resolution.unit = md.resolutionUnit;
    if (!record.resolution.Valid()) record.resolution = vyr_imagefile::Resolution();
    // The resolution is already in the record, so a source without any block still passes it on.
    if (md.exif.empty() && md.xmp.empty() && md.iptc.empty()) return true;
    InitExiv2();
    try {
        if (!md.exif.empty()) {
            Exiv2::ExifData exif;
            Exiv2::ExifParser::decode(exif, md.exif.data(), uint32_t(md.exif.size()));
            KeepPhotographTags(exif);
            // Adobe RGB shares 0xFFFF with the other spaces; the index set below tells it apart.
            exif["Exif.Photo.ColorSpace"] = uint16_t(colorSpace == OutputColorSpace::sRGB ? 1 : 0xFFFF);
            auto index = exif.findKey(Exiv2::ExifKey("Exif.Iop.InteroperabilityIndex"));
            if (colorSpace == OutputColorSpace::Other) {
                if (index != exif.end()) exif.erase(index);
            } else {
                exif["Exif.Iop.InteroperabilityIndex"] =
                    std::string(colorSpace == OutputColorSpace::sRGB ? kVYRInteropIndex_sRGB : kVYRInteropIndex_AdobeRGB);
            }
            Exiv2::ExifThumb(exif).erase();
            if (record.resolution.Valid()) {
                exif["Exif.Image.XResolution"] = ToRational(md.xResolution);
                exif["Exif.Image.YResolution"] = ToRational(md.yResolution);
                exif["Exif.Image.ResolutionUnit"] = uint16_t(md.resolutionUnit);
            }
            if (const Exiv2::Exifdatum* o = FindExif(exif, "Exif.Image.Orientation")) {
                const long orientation = o->toLong();
                if (orientation >= 1 && orientation <= 8) record.orientation = int(orientation);
            }
            // In the host's byte order, which a TIFF output is written in and
            // takes the block in as it is; the other formats take either.
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, HostOrder(), exif);
            record.exif.assign(blob.begin(), blob.end());
            Entries(exif, record);
        }
        Exiv2::XmpData xmp;
        if (!md.xmp.empty() && Exiv2::XmpParser::decode(xmp, md.xmp) == 0) {
            // What the XMP says of the old colours and the old thumbnail.
            auto colour = xmp.findKey(Exiv2::XmpKey("Xmp.exif.ColorSpace"));
            // Changed only where present: XMP without the property does not gain it. 65535 is the
            // Exif value 0xFFFF in decimal.
            if (colour != xmp.end()) colour->setValue(colorSpace == OutputColorSpace::sRGB ? "1" : "65535");
            for (const char* stale : {"Xmp.photoshop.ICCProfile", "Xmp.xmp.Thumbnails"}) {
                auto it = xmp.findKey(Exiv2::XmpKey(stale));
                if (it != xmp.end()) xmp.erase(it);
            }
            // Only the primary image is converted: the output holds no gain map.
            DropGainMapXmp(xmp);
            // A packet that cannot be encoded is left out and the call still succeeds.
            if (!xmp.empty() && Exiv2::XmpParser::encode(record.xmp, xmp) != 0) record.xmp.clear();
        }
        Exiv2::IptcData iptc;
        if (!md.iptc.empty() && Exiv2::IptcParser::decode(iptc, md.iptc.data(), uint32_t(md.iptc.size())) == 0 &&
            !iptc.empty()) {
            const Exiv2::DataBuf encoded = Exiv2::IptcParser::encode(iptc);
            record.iptc.assign(encoded.pData_, encoded.pData_ + encoded.size_);
        }
    } catch (const Exiv2::AnyError& e) {
        // Blocks finished before the exception stay in the record, so its content is complete only
        // after true.
        error = std::string("metadata: ") + e.what();
        return false;
    } catch (const std::exception& e) {
        error = std::string("metadata: ") + e.what();
        return false;
    }
    return true;
}

}  // namespace vyr_cli
