// The frames of an animated PNG (APNG) as its chunks lay them out: the
// animation control (acTL), each frame's control (fcTL) and where its
// compressed data lies in the file (IDAT for the default image, fdAT for
// the later frames), checked against the APNG rules before a pixel is
// decoded. Debian 12's libpng (1.6.39, without the APNG patch) reads none
// of these chunks, so they are walked here; the chunks' CRCs are zlib's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/imagefile/ImageFileTypes.h"

namespace vyr_imagefile {

// A chunk of the file: where its length field starts and how long its data is.
struct PngChunkPlace {
    long long offset = 0;
    std::uint32_t length = 0;
    char type[5] = {};
};

struct ApngFrameLayout {
    AnimationFrame control;
    int width = 0, height = 0;
    std::vector<PngChunkPlace> data;  // its fdAT chunks (IDAT for a default image that is the first frame)
};

struct ApngLayout {
    int width = 0, height = 0;               // the canvas (IHDR)
    unsigned char ihdr[13] = {};             // IHDR's data
    Animation animation;
    std::vector<PngChunkPlace> header;       // the chunks between IHDR and the first IDAT, but acTL and fcTL
    std::vector<PngChunkPlace> defaultImage;  // the IDAT chunks
    std::vector<ApngFrameLayout> frames;     // in order; the first is the default image when it is a frame
};

// Walks the chunks of the PNG file `file` (from its start) into `layout`;
// false with a message naming what breaks the APNG rules ("fcTL of frame 2:
// its rectangle 40x40 at 30,0 lies outside the 64x48 canvas"; "fdAT with
// sequence number 5 where 3 comes next").
bool ReadApngLayout(FILE* file, long long fileSize, ApngLayout& layout, std::string& error);

// The 26 bytes of an fcTL chunk for `frame` of `width` x `height` with
// sequence number `sequence`, and the 8 of an acTL.
void WriteFcTL(std::uint32_t sequence, int width, int height, const AnimationFrame& frame, unsigned char out[26]);
void WriteAcTL(int frames, unsigned loops, unsigned char out[8]);

}  // namespace vyr_imagefile
