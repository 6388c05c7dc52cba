#include "cli/metadata/GainMapXmp.h"

#include <cstring>

namespace vyr_cli {
namespace {

const char kGainMapNs[] = "http://ns.adobe.com/hdr-gain-map/1.0/";
const char kContainerNs[] = "http://ns.google.com/photos/1.0/container/";  // and .../container/item/

// The namespace of a property, found by its prefix (a packet's own prefix
// is registered by Exiv2 as it parses it); empty when it is not known.
std::string NamespaceOf(const Exiv2::Xmpdatum& d) {
    try {
        return Exiv2::XmpProperties::ns(d.groupName());
    } catch (const Exiv2::AnyError&) {
        return std::string();
    }
}

bool IsGainMapProperty(const Exiv2::Xmpdatum& d) {
    const std::string ns = NamespaceOf(d);
    return ns == kGainMapNs || ns.compare(0, std::strlen(kContainerNs), kContainerNs) == 0;
}

}  // namespace

bool HasGainMapVersion(const Exiv2::XmpData& xmp) {
    for (const Exiv2::Xmpdatum& d : xmp)
        if (d.tagName() == "Version" && NamespaceOf(d) == kGainMapNs) return true;
    return false;
}

std::size_t DropGainMapXmp(Exiv2::XmpData& xmp) {
    std::size_t dropped = 0;
    for (auto it = xmp.begin(); it != xmp.end();) {
        if (IsGainMapProperty(*it)) {
            it = xmp.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    return dropped;
}

std::string GainMapAnnouncement(const vyr_imagefile::ImageFileInfo& info, const ImageMetadata& md) {
    std::string said = info.gainMap;
    if (md.gainMapXmp) said += (said.empty() ? "" : ", ") + std::string("XMP hdrgm:Version");
    return said;
}

}  // namespace vyr_cli
