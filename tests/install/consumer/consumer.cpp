// A host of the installed libraries that calls every function they export
// (the installed-headers test checks with nm that none is left out, apart
// from the few in known_exports.txt): profiles on both engines from every
// source, image metadata through the image-I/O library (which the colour
// library also finds beside itself), transforms and the cache, the image
// operations and the host libraries' utilities. It routes the libraries'
// allocations through a counting allocator and their traces through its own
// sink, and prints "consumer: ok" when everything answered as expected and no
// block is left outstanding.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cache/ICCTransformCache.h"
#include "host/icc/BuiltinProfiles.h"
#include "host/icc/VYRICCProfile.h"
#include "host/image/VYRImage.h"
#include "host/image/VYRPixelLayout.h"
#include "host/image/VYRPixelType.h"
#include "host/imageio/VYRImageIO.h"
#include "host/imagetools/ImageTools.h"
#include "host/metadata/VYRColorSpaceFromExif.h"
#include "host/metadata/VYRExif.h"
#include "host/metadata/VYRExifTags.h"
#include "host/metadata/VYRPropertyID.h"
#include "host/metadata/VYRPropertyItem.h"
#include "host/sync/VYRCriticalSection.h"
#include "host/utils/NativeAllocator.h"
#include "host/utils/VYRCpu.h"
#include "host/utils/VYRStream.h"
#include "host/utils/VYRTrace.h"
#include "host/utils/vyrString.h"
#include "imageops/VYRImageOps.h"
#include "profile/VYRColorManagementProfile.h"
#include "profile/VYRColorManagementTypes.h"
#include "transform/VYRColorManagementTransform.h"

// The host library's test seams are exported but kept out of its installed
// headers; this test program declares them itself to count the libraries'
// allocations and to reach every exported function.
NativeAllocator* SetNativeAllocatorForTesting(NativeAllocator* allocator);
void FailNextCriticalSectionLocksForTesting(int count);

namespace {

// Failures are counted rather than ending the program, so one run reports them all; main turns a
// non-zero count into exit status 1.
int g_failures = 0;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::printf("consumer: failed: %s\n", what);
        ++g_failures;
    }
}
// Prints the source text of the expression that failed. Calls joined by && inside one check still
// short-circuit: after the first false one the rest are not made.
#define CHECK(expression) Check((expression), #expression)

// The host's allocator, counting the blocks it hands out.
class CountingAllocator : public NativeAllocator {
public:
    void* Allocate(std::size_t bytes) override {
        ++live;
        return m_base->Allocate(bytes);
    }
    void Free(void* block) override {
        // Freeing null matches no allocation, so it must not lower the count.
        if (block) --live;
        m_base->Free(block);
    }
    // Keeps the allocator it replaces and forwards every request to it. Install has to come before
    // the first Allocate or Free, as m_base is null until then.
    void Install() { m_base = SetNativeAllocatorForTesting(this); }
    void Remove() { SetNativeAllocatorForTesting(m_base); }
    // Blocks handed out and not yet freed; main expects 0 at the end.
    long live = 0;

private:
    NativeAllocator* m_base = nullptr;
};

// Counts traces and ignores their text, enough for main to see that exactly one was written in the
// whole run.
class CountingTraceSink : public VYRTraceSink {
public:
    void Write(const char*, const char*, const char*) override { ++traces; }
    int traces = 0;
};

class CountingLogSink : public VYRLogSink {
public:
    void Write(const wchar_t*) override { ++lines; }
    int lines = 0;
};

// A lock of the host's own, beside the library's critical section.
class NoLock : public Lockable {
public:
    bool Lock() override { return true; }
    bool Unlock() override { return true; }
};

// The cache's check through its protected member.
class InspectableCache : public ICCTransformCache {
public:
    // InnerIsTranformCached is protected, so only a derived class can offer it to the test.
    bool Holds(VYRColorManagementTransform* t) { return InnerIsTranformCached(t); }
};

// Profile bytes from the host's own memory.
class MemoryStream : public VYRStream {
public:
    // Borrows the bytes without copying them, so they must outlive the stream.
    MemoryStream(const unsigned char* bytes, std::size_t size) : m_bytes(bytes), m_size(size) {}
    bool IsOpen() const override { return true; }
    int64_t Size() const override { return int64_t(m_size); }
    std::size_t Read(void* into, std::size_t bytes) override {
        // Clamped to what is left: with 10 bytes, 8 of them read, a request for 4 returns 2 and
        // the next returns 0. As m_at never passes m_size, the unsigned subtraction cannot wrap.
        const std::size_t n = bytes < m_size - m_at ? bytes : m_size - m_at;
        std::memcpy(into, m_bytes + m_at, n);
        m_at += n;
        return n;
    }

private:
    const unsigned char* m_bytes;
    std::size_t m_size, m_at = 0;
};

// Callback for ForEachProperty, whose user pointer is the int being counted up.
void Visit(const VYRPropertyID&, const VYRPropertyItem&, void* count) { ++*static_cast<int*>(count); }

// The first argument is the number of channel buffers: 1 for interleaved pixels, 3 for one plane
// per channel.
const VYRPixelType kRGB8(1, PixelSize_8U, PixelFormat_RGB);
const VYRPixelType kXRGB8(1, PixelSize_8U, PixelFormat_XRGB);
const VYRPixelType kPlanar16(3, PixelSize_16U, PixelFormat_RGB);

void HostUtilities(const char* profilePath) {
    CHECK(VYRComponentCount(PixelFormat_XRGB) == 4);
    VYRInterleavedLayout layout{};
    CHECK(VYRGetInterleavedLayout(PixelFormat_RGB, &layout) && layout.samples == 3);
    VYRPixelType type(kRGB8);
    CHECK(type.GetChannelSampleByteSize() == 3);  // one interleaved pixel

    const VYRCpuLevel supported = VYRCpuGetSupportedLevel();
    // Relies on the order of the enumeration: a higher level compares greater.
    CHECK(VYRCpuGetLevel() <= supported);
    // The forcing applies to the whole process, so the former state is kept and put back;
    // otherwise the image operations tested later would run the portable code.
    const bool wasForced = VYRCpuForcePortable(true);
    CHECK(VYRCpuGetLevel() == VYRCpu_Portable);
    VYRCpuForcePortable(wasForced);

    vyrString wide(L"wide"), narrow("narrow");
    CHECK(wide.narrow() == "wide" && narrow.length() == 6);
    CountingLogSink log;
    VYRLogSink* previousLog = vyrString::SetLogSink(&log);
    vyrString::Log(L"consumer %d", 1);
    vyrString::Log(L"a text alone, written as it is: %s %n");
    // Put back before log goes out of scope, or the library would keep a pointer to a dead sink.
    // Each of the two Log calls counts as one line.
    vyrString::SetLogSink(previousLog);
    CHECK(log.lines == 2);

    VYRCriticalSection section;
    // A qualified name calls the member directly, without virtual dispatch, so the program links
    // against the exported function itself. The stream's Read and the transform's Fill3DLut are
    // called this way for the same reason.
    CHECK(section.VYRCriticalSection::Lock() && section.VYRCriticalSection::Unlock());
    FailNextCriticalSectionLocksForTesting(0);
    NoLock own;
    CHECK(own.Lock() && own.Unlock());

    VYRStreamFile file(vyrString(profilePath), VYRStreamFile::OpenMode_Read);
    unsigned char header[4];
    CHECK(file.IsOpen() && file.VYRStreamFile::Read(header, sizeof header) == sizeof header);
    file.Close();
    // A second stream, because the first has been closed after reading its header; this one loads
    // the profile from the beginning.
    VYRStreamFile again(vyrString(profilePath), VYRStreamFile::OpenMode_Read);
    // Each record starts empty and is filled by a Load or Copy. Every filled one is destroyed
    // below, since a profile left behind would show up in the allocator's count.
    VYRICCProfile loaded{0, nullptr}, fromPath{0, nullptr}, copy{0, nullptr};
    CHECK(VYRICCProfile_Load(loaded, again) && loaded.size == unsigned(again.Size()));
    CHECK(VYRICCProfile_Load(fromPath, profilePath) && fromPath.size == loaded.size);
    CHECK(VYRICCProfile_Copy(loaded, copy) && std::memcmp(copy.data, loaded.data, loaded.size) == 0);
    // The same Load through a stream class of the host, which shows that the library needs no more
    // than the stream interface.
    MemoryStream memory(AdobeRGB_ICC, kAdobeRGBProfileBytes);
    VYRICCProfile adobe{0, nullptr};
    CHECK(VYRICCProfile_Load(adobe, memory) && adobe.size == kAdobeRGBProfileBytes);
    VYRICCProfile_Destroy(adobe);
    VYRICCProfile_Destroy(loaded);
    VYRICCProfile_Destroy(fromPath);
    VYRICCProfile_Destroy(copy);
    VYRICCProfile_Reset(copy);
    CHECK(copy.data == nullptr && copy.size == 0);
}

void Metadata() {
    VYRPropertyID main(1, kVYRDirectoryMain);
    VYRPropertyID icc(main, kVYRTagICCProfile);
    // An ID made from a parent lies inside it, and the parent sorts before it.
    CHECK(icc.GetParent() == main && main.Contains(icc) && main < icc);
    VYRPropertyItem item(7);
    const uint16_t one = 1;
    // The last argument is the size in bytes: one short is 2 bytes.
    CHECK(item.SetValue(PropertyType_Short, 1, &one, 2) && item.GetValueSize() == 2);

    VYRExif exif, other;
    CHECK(exif.SetShort(VYRExifColorSpacePropertyID(), kVYRExifColorSpace_AdobeRGB));
    CHECK(exif.SetLong(VYRDeclaredColorSpacePropertyID(), kVYRDeclaredColorSpace_AdobeRGB));
    CHECK(exif.SetBytes(VYRPropertyID(main, 305), "consumer", 8));
    // The count of 3 includes the terminating zero of "ab".
    CHECK(exif.SetProperty(VYRPropertyID(main, 306), PropertyType_Ascii, 3, "ab", 3));
    uint16_t exifSpace = 0;
    // Starts at a value other than the expected one, so the check passes only if the call writes
    // it.
    uint32_t declared = 9;
    CHECK(VYRExif_GetExifColorSpace(&exif, &exifSpace) && exifSpace == kVYRExifColorSpace_AdobeRGB);
    CHECK(VYRExif_GetDeclaredColorSpace(&exif, &declared) && declared == kVYRDeclaredColorSpace_AdobeRGB);
    CHECK(GetColorSpaceFromExif(&exif) == ExifColorSpace_AdobeRGB);
    CHECK(!VYRExif_HasInteropIndex(&exif, "R03"));
    CHECK(GetICCProfileIDFromExif(&exif) == ProfileID_AdobeRGB);
    const VYRPropertyItem* found = nullptr;
    CHECK(VYRExif_GetPropertyItemReference(&exif, VYRPropertyID(main, 305), &found) && found);
    CHECK(exif.FindProperty(VYRPropertyID(main, 306)) != nullptr);
    int visited = 0;
    exif.ForEachProperty(Visit, &visited);
    // The four properties set above, one by each Set call.
    CHECK(visited == 4);
    CHECK(other.CopyFrom(exif) && other.GetPropertyCount() == 4);
    CHECK(other.RemoveProperty(VYRPropertyID(main, 306)));
    // Removing tag 306 leaves three properties, of which two lie under the main directory; Clear
    // takes the last one.
    CHECK(other.RemoveTree(main) == 2);
    other.Clear();

    // The image-I/O library's calls, linked directly.
    CHECK(VYRExif_SetICCProfile(&other, sRGB_ICC, kSRGBProfileBytes));
    CHECK(VYRExif_GetICCProfileNoCopy(&other).size == kSRGBProfileBytes);
    // Embedded bytes count as a profile of their own, even when they are the built-in sRGB ones.
    CHECK(GetColorSpaceFromExif(&other) == ExifColorSpace_ICCProfile);
    // Declaring a well-known space replaces the embedded profile set before.
    CHECK(VYRExif_SetICCProfile_adobeRGB(&other) && GetColorSpaceFromExif(&other) == ExifColorSpace_AdobeRGB);
    CHECK(VYRExif_SetICCProfile_sRGB(&other) && GetColorSpaceFromExif(&other) == ExifColorSpace_sRGB);
    CHECK(VYRExif_GetICCProfileNoCopy(&other).size == 0);  // well-known spaces are declared, not embedded
}

void Images() {
    VYRImage image(4, 2, kRGB8);
    CHECK(image.Create() && image.OwnsPixels());
    CHECK(image.Destroy() && !image.OwnsPixels());
    // Two rows of 4 pixels at 3 bytes each, the memory for an image that does not allocate its
    // own.
    unsigned char region[2 * 12] = {};
    image.SetGeometry(4, 2, kRGB8);
    CHECK(image.Create(region));
    VYRExif* owned = new VYRExif;
    // Hands the object over: the image now owns it, and this function does not delete it.
    image.AdoptExif(owned);
    CHECK(image.OwnsExif());
    VYRExif attached;
    // Attaches without taking ownership, so the object stays with the caller. This also ends the
    // hold on the adopted one.
    image.SetExif(&attached);
    CHECK(!image.OwnsExif() && image.GetExif() == &attached);
    // Detached because attached is declared after image and is destroyed before it; the image
    // would otherwise be left with a dangling pointer.
    image.SetExif(nullptr);
    VYRImageLocal local(4, 2, kRGB8);
    CHECK(local.Create());
    VYRBuffer buffer;
    VYRImageInfo info(3, 5);
    // A buffer that was never created has no address to give.
    CHECK(buffer.GetChannelBufferAddress(0) == nullptr && info.GetHeight() == 5);
}

void ImageOperations() {
    VYRMemoryImage source(8, 4, kPlanar16), destination(8, 4, kPlanar16), interleaved(8, 4, kXRGB8);
    // 8 pixels * 4 rows * 2 bytes is 64 bytes a plane, and every 16-bit sample becomes 0x3030, or
    // 12336.
    for (int p = 0; p < 3; ++p) std::memset(source.GetChannelBufferAddress(p), 0x30, 8 * 4 * 2);
    // With the shift of 10 passed below this is a gain of 1, just as the identity matrix goes with
    // shift 0.
    const int gains[3] = {1 << 10, 1 << 10, 1 << 10};
    const int identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    CHECK(ScaleImage(nullptr, &source, &destination, gains, 10));
    CHECK(ApplyMatrixImage(nullptr, &source, &destination, identity, 0));
    CHECK(SaturateImage(nullptr, &source, &destination, 0, 60000));
    // Static, as 65536 shorts take 128 KiB, a lot for the stack.
    static short lut[65536];
    // Halving keeps the entries within a short: 65535 / 2 is 32767.
    for (int i = 0; i < 65536; ++i) lut[i] = short(i / 2);
    CHECK(ApplyLUTImage(nullptr, &source, &destination, lut, 0, 65535));
    VYRMemoryImage eight(8, 4, VYRPixelType(3, PixelSize_8U, PixelFormat_RGB));
    CHECK(InterlacingImageToImage(&eight, &interleaved));
    // Starts without geometry or pixels; this overload is given the pixel type and leaves an image
    // that owns its pixels.
    VYRImage made;
    CHECK(InterlacingImageToImage(&eight, &made, kRGB8) && made.OwnsPixels());

    int wb[3] = {1 << 10, 1 << 10, 1 << 10};
    int matrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float floats[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    CHECK(ApplyWB2Image(nullptr, &source, &destination, wb, 10));
    CHECK(ApplyProfileLut2Image(nullptr, &source, &destination, 0, 32767, lut));
    CHECK(ApplyMatrix2Image(nullptr, &source, &destination, identity, 0, 0, 32767));
    CHECK(ApplyMatrix2Image(nullptr, &source, &destination, floats, 0, 32767, 15));
    CHECK(ApplyProfile2Image(nullptr, &source, &destination, matrix, 0, 0, 32767, lut, matrix, 0, false));
    CHECK(ApplyProfile2Image(nullptr, &source, &destination, floats, 0, 32767, lut));
    int fixed[2] = {}, shift = -1;
    const float values[2] = {0.5f, -1.25f};
    TransformFloatArrayToFixedArray(2, values, fixed, &shift, 15);
    // The value -1.25 decides the shift: 1.25 * 2^14 = 20480 fits in 32768 and 2^15 gives 40960.
    // At shift 14, 0.5 becomes 8192, which is 1 << 13.
    CHECK(shift >= 0 && fixed[0] == (1 << (shift - 1)));
}

// Run once for each engine, with the same expectations except for the description, which only LCMS
// has to supply.
void Profiles(VYRColorManagementAPI_ID api, const char* profilePath) {
    VYRColorManagementProfile srgb(api), adobe(api), file(api), byId(api), bytes(api), handle(api);
    CHECK(srgb.Create_sRGB() && srgb.Is_sRGB() && srgb.IsOk() && srgb.GetID() == ProfileID_sRGB);
    CHECK(adobe.Create_AdobeRGB() && adobe.Is_AdobeRGB() && !srgb.IsSameAs(adobe));
    // The second call creates the profile anew in the same object, once from a plain string and
    // once from a vyrString.
    CHECK(file.CreateFromFile(profilePath) && file.CreateFromFile(vyrString(profilePath)));
    // Makes demands on the file given on the command line: it has to be an RGB profile of the
    // display class.
    CHECK(file.IsRGBColorSpaceProfile() && file.IsDisplayClassProfile());
    CHECK(!file.IsInputClassProfile() && !file.IsOutputClassProfile());
    CHECK(byId.CreateFromID(ProfileID_AdobeRGB) && byId.IsSameAs(adobe));
    // Only points at the built-in bytes, so unlike the loaded records it must not be passed to
    // VYRICCProfile_Destroy.
    VYRICCProfile record{kSRGBProfileBytes, const_cast<unsigned char*>(sRGB_ICC)};
    // A profile made from bytes gets the general ID, although these bytes are the sRGB ones.
    CHECK(bytes.CreateFromVYRICCProfile(&record) && bytes.GetID() == ProfileID_ICC);
    CHECK(bytes.GetHash() == VYRColorManagementProfile::ComputeHash(sRGB_ICC, kSRGBProfileBytes));
    CHECK(handle.CreateFromCMSProfile(srgb.GetCMSProfile(api), false) && handle.IsOk());
    CHECK(api != API_LCMS || !srgb.GetDescription().empty());
    CHECK(srgb.GetAPI_ID() == api && srgb.GetCMSProfile() == srgb.GetCMSProfile(api));
    CHECK(bytes.GetVYRICCProfile().size == kSRGBProfileBytes);

    // The named profiles and profiles from code points.
    VYRColorManagementProfile named(api), pq(api);
    CHECK(named.Create_Rec2020() && named.Create_Rec709() && named.Create_ProPhoto());
    // One object is created five times over; the ID and code points checked next belong to the
    // last, Display P3.
    CHECK(named.Create_LinearSRGB() && named.Create_DisplayP3() && named.GetID() == ProfileID_DisplayP3);
    VYRCodePoints codePoints{};
    CHECK(named.GetCodePoints(&codePoints) && codePoints.colourPrimaries == 12 && !named.IsHDR());
    CHECK(pq.CreateFromCodePoints(VYRCodePoints{9, 16, 0, 1}) && pq.IsHDR() && pq.GetID() == ProfileID_CodePoints);

    VYRExif exif;
    CHECK(adobe.SetToVYRExif(&exif));
    VYRColorManagementProfile fromExif(api), embedded(api), fromImage(api), chosen(api);
    CHECK(fromExif.CreateFromVYRExif(&exif) && fromExif.Is_AdobeRGB());
    // The file's profile goes into the same metadata and takes the place of the Adobe RGB one.
    CHECK(file.SetToVYRExif(&exif) && embedded.CreateFromEmbedded(&exif) && embedded.IsSameAs(file));
    VYRImage image(2, 2, kRGB8);
    VYRExif imageExif;
    image.SetExif(&imageExif);
    CHECK(srgb.SetToVYRImage(&image) && fromImage.CreateFromVYRImage(&image) && fromImage.Is_sRGB());
    CHECK(chosen.Create(&image, profilePath) && chosen.Is_sRGB());

    VYRColorManagementProfile copied(srgb), assigned(api);
    assigned = adobe;
    CHECK(copied.IsSameAs(srgb) && assigned.IsSameAs(adobe));
    // Init alone does not bring the profile back: after Done, Init and Reset it is no longer
    // usable until it is created again.
    CHECK(assigned.Done() && assigned.Init() && assigned.Reset() && !assigned.IsOk());
    copied.SetID(ProfileID_ICC);
    copied.SetHash(17);
    // Replaces the 17 by the hash of the given bytes, which are those that bytes was made from, so
    // the two hashes agree.
    copied.SetHash(sRGB_ICC, kSRGBProfileBytes);
    CHECK(copied.GetHash() == bytes.GetHash());
    CHECK(copied.Destroy() && !copied.IsOk());
}

void Transforms(VYRColorManagementAPI_ID api) {
    VYRColorManagementProfile srgb(api), adobe(api);
    CHECK(srgb.Create_sRGB() && adobe.Create_AdobeRGB());
    // The caller owns the new transform and deletes it below.
    VYRColorManagementTransform* t = VYRColorManagementTransform::GetNewInstance(api);
    CHECK(t && t->GetAPI_ID() == api);
    // The failed check above has been counted already; going on would dereference null.
    if (!t) return;
    CHECK(t->Create(&srgb, &kXRGB8, &adobe, &kXRGB8, 0) && t->IsOk());
    uint8_t r = 255, g = 0, b = 0;
    CHECK(t->TransformColor8(&r, &g, &b));
    // A cube of 17 steps a side with 4 bytes an entry: 19652 bytes. The two pitches follow from
    // it: 68 bytes to the next row and 1156 to the next slice.
    std::vector<unsigned char> lut(17 * 17 * 17 * 4);
    CHECK(t->VYRColorManagementTransform::Fill3DLut(17, PixelFormat_XRGB, PixelSize_8U, 17 * 4, 17 * 17 * 4,
                                                    lut.data()));
    VYRTransformOptions options;
    options.blackPointCompensation = true;
    // The options hold a pointer to adobe, which therefore has to live as long as they are used.
    options.proofingProfile = &adobe;
    options.gamutCheck = true;
    CHECK(t->CreateWithOptions(&srgb, &kXRGB8, &srgb, &kXRGB8, 1, options) &&
          t->IsOk());
    delete t;

    InspectableCache cache;
    VYRImage in(1, 1, kXRGB8), out(1, 1, kXRGB8);
    VYRColorManagementTransform* cached = cache.GetTransform(&srgb, &in, &adobe, &out);
    // The lookup by profiles alone returns the transform made with the images, not a second one.
    // It belongs to the cache and is not deleted here.
    CHECK(cached && cache.GetTransform(&srgb, &adobe) == cached && cache.Holds(cached));
    // The same profiles and images with options give a separate transform, so a request never gets
    // one made with other settings.
    VYRColorManagementTransform* withOptions = cache.GetTransform(&srgb, &in, &adobe, &out, 1, options);
    CHECK(withOptions && withOptions != cached && cache.Holds(withOptions));
    // Has to come before GetTransformCache. The static IsTransformCached is asked about a
    // transform of this shared cache, not of the local one.
    ICCTransformCache::CreateSingleton();
    ICCTransformCache* singleton = ICCTransformCache::GetTransformCache();
    VYRColorManagementTransform* shared = singleton ? singleton->GetTransform(&adobe, &in, &srgb, &out) : nullptr;
    CHECK(shared && ICCTransformCache::IsTransformCached(shared));
    // The transforms of the shared cache go with it, so shared is not used after this.
    ICCTransformCache::DestroySingleton();
    ICCTransformCache* onHeap = new ICCTransformCache;
    CHECK(onHeap->GetTransform(&adobe, &in, &srgb, &out) != nullptr);
    delete onHeap;
}

}  // namespace

int main(int argc, char** argv) {
    const char* profilePath = argc > 1 ? argv[1] : "/usr/share/color/icc/colord/sRGB.icc";
    CountingAllocator allocator;
    // Comes first, so that every block the calls below allocate is counted; a block taken earlier
    // and freed later would push the count below zero.
    allocator.Install();
    CountingTraceSink sink;
    VYRTraceSink* previousSink = SetTraceSink(&sink);
    HostUtilities(profilePath);
    Metadata();
    Images();
    ImageOperations();
    for (VYRColorManagementAPI_ID api : {API_LCMS, API_ICM}) {
        Profiles(api, profilePath);
        Transforms(api);
    }
    // One traced failure, through the host's sink.
    CHECK(!_vyrTraceError("consumer", "main", "consumer.cpp"));
    // The sink and the allocator are taken out before the totals are checked and before both
    // objects go out of scope.
    SetTraceSink(previousSink);
    allocator.Remove();
    // One trace in all: the deliberate one above. More would mean that a call in the tests had
    // reported an error.
    CHECK(sink.traces == 1);
    CHECK(allocator.live == 0);
    CHECK(GetNativeAllocator() != &allocator);
    // With the host's allocator removed, this pair goes to the one that was there before and
    // leaves the count alone.
    void* block = vyrAllocate(16);
    CHECK(block != nullptr);
    vyrFree(block);
    if (g_failures) return 1;
    std::printf("consumer: ok\n");
    return 0;
}
