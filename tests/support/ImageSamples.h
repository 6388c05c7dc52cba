// Test helpers for pixel work: every pixel type the image tools know, sample
// access by colour role (a plain reading of the layouts, independent of the
// tools' own code), and filling with reproducible pseudo-random samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/image/VYRImage.h"

namespace vyr_test {

enum SampleRole { kRoleRed = 0, kRoleGreen = 1, kRoleBlue = 2, kRoleExtra = 3 };

// Interleaved RGB, BGR, XRGB, XBGR, Gray and planar gray+extra, RGB, RGB+extra,
// each in 8U, 16U and 16S.
std::vector<VYRPixelType> AllPixelTypes();
std::string Describe(const VYRPixelType& type);

// Colour components (1 for gray, 3 otherwise) and whether there is an extra one.
int ColourCount(const VYRPixelType& type);
bool HasExtra(const VYRPixelType& type);

// The sample of a role at (x, y) as the value the tools see: 8U and 16U
// unsigned, 16S signed. Gray answers the same sample for red, green and blue.
int GetSample(const VYRImage& image, int x, int y, int role);
void SetSample(VYRImage& image, int x, int y, int role, int value);

// Fills every sample of every buffer (padding included) with bytes from
// TestRandom(seed): 16-bit samples over their whole range, values above 32767
// and negative 15-bit ones included.
void FillRandom(VYRImage& image, uint32_t seed);
// Sets every colour sample to a value drawn from [low, high] by TestRandom(seed);
// extra samples and padding are left as they are.
void FillColourSamples(VYRImage& image, uint32_t seed, int low, int high);

// Copies all buffers (padding included) of an image into another of the same
// geometry and row size.
void CopyBuffers(const VYRImage& from, VYRImage& to);

// All bytes of all buffers (rows of padding included).
std::vector<uint8_t> Snapshot(const VYRImage& image);

// Storage range of a size: 0..255, 0..65535, -32768..32767.
void StorageRange(VYRPixelSize size, int* low, int* high);
// Nominal sample range: 0..255, 0..65535, 0..32767.
void NominalRange(VYRPixelSize size, int* low, int* high);

}  // namespace vyr_test
