/*
 * Picks the ICC chunks out of libjpeg's saved marker list, checks their total size and numbering,
 * and only then copies their payloads end to end into the profile. Until that copy it works on
 * pointers into the list, which must stay alive during the call. Each refusal comes before the
 * first byte is copied, so a false return leaves the profile empty.
 */
#include "cli/imagefile/jpeg/IccChunks.h"

#include <cstring>

#include "cli/imagefile/InputFile.h"

namespace vyr_imagefile {

namespace {

// "ICC_PROFILE\0", the chunk's number and the count of chunks.
constexpr unsigned kHeader = 14;

// The 12 bytes compared take in the name's closing NUL. The length test keeps bytes 12 and 13
// readable and the later data_length - kHeader from wrapping below zero.
bool IsIccChunk(const jpeg_saved_marker_ptr m) {
    return m->marker == JPEG_APP0 + 2 && m->data_length >= kHeader &&
           std::memcmp(m->data, "ICC_PROFILE", 12) == 0;
}

}  // namespace

bool AssembleIccProfile(jpeg_saved_marker_ptr markers, std::vector<unsigned char>& profile, std::string& problem) {
    profile.clear();
    std::vector<jpeg_saved_marker_ptr> chunks;
    for (jpeg_saved_marker_ptr m = markers; m; m = m->next)
        if (IsIccChunk(m)) chunks.push_back(m);
    if (chunks.empty()) return true;
    std::size_t total = 0;
    for (const jpeg_saved_marker_ptr m : chunks) total += m->data_length - kHeader;
    if (total > kMaxProfileBytes) {
        problem = "JPEG ICC chunks: " + std::to_string(total) + " bytes, over the limit of " +
                  std::to_string(kMaxProfileBytes >> 20) + " MB for a profile";
        return false;
    }
    std::vector<jpeg_saved_marker_ptr> ordered;
    if (chunks.size() == 1) {
        ordered.push_back(chunks[0]);
    } else {
        // The count every chunk declares, and each number once.
        const unsigned declared = chunks[0]->data[13];
        // A number is one byte, so 256 slots can hold it; slot 0 stays null.
        std::vector<jpeg_saved_marker_ptr> slots(256, nullptr);
        char text[96] = "";
        for (const jpeg_saved_marker_ptr m : chunks) {
            const unsigned number = m->data[12];
            if (m->data[13] != declared)
                std::snprintf(text, sizeof text, "JPEG ICC chunks: one counts %u chunks, another %u", declared, m->data[13]);
            else if (number == 0)
                std::snprintf(text, sizeof text, "JPEG ICC chunks: a chunk numbered 0");
            else if (number > declared)
                std::snprintf(text, sizeof text, "JPEG ICC chunks: chunk %u of %u", number, declared);
            else if (slots[number])
                std::snprintf(text, sizeof text, "JPEG ICC chunks: chunk %u of %u twice", number, declared);
            else
                slots[number] = m;
            if (text[0]) break;
        }
        // An empty text means no fault so far. With chunks 1 and 3 of 3, slot 2 is still null and
        // is reported.
        for (unsigned number = 1; !text[0] && number <= declared; ++number)
            if (!slots[number]) std::snprintf(text, sizeof text, "JPEG ICC chunks: chunk %u of %u missing", number, declared);
        if (text[0]) {
            problem = text;
            return false;
        }
        // A declared count of 0 cannot get here, as a number is then either 0 or above it; at 255
        // the range ends exactly at slots.end().
        ordered.assign(slots.begin() + 1, slots.begin() + 1 + declared);
    }
    profile.reserve(total);
    for (const jpeg_saved_marker_ptr m : ordered) profile.insert(profile.end(), m->data + kHeader, m->data + m->data_length);
    return true;
}

}  // namespace vyr_imagefile
