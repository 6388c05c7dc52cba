/*
 * Converts a strided pixel grid into another through a colour transform, splitting the rows into
 * bands that threads work on side by side. Each band goes through in small chunks: samples are
 * gathered into scratch memory in the layout the library takes, transformed there, and scattered
 * to the output's own steps. Three-colour work can use interleaved B,G,R,X pixels; the planar
 * route handles gray, RGB and CMYK, and carries alpha around the transform. The transform is
 * shared by the bands, so a caller whose transform cannot run concurrently passes a mutex.
 */
#include "python/src/GridConversion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "host/image/VYRImage.h"
#include "python/src/TraceCapture.h"

namespace vyr_python {
namespace {

// Pixels converted at a time by one thread: the scratch rows stay in the
// core's cache from the gathering to the scattering.
constexpr std::size_t kChunkPixels = 8192;
// A thread is worth starting for this many pixels.
constexpr std::size_t kPixelsPerThread = 1 << 16;

VYRPixelSize SizeOf(int bits) { return bits == 16 ? PixelSize_16U : PixelSize_8U; }

// One buffer holds the four interleaved samples, hence a count of 1, where the planar type counts
// a buffer per colour.
VYRPixelType QuadType(int bits) { return VYRPixelType(1, SizeOf(bits), PixelFormat_XRGB); }
// The planes of `colours` colours: gray, red, green and blue, or the four inks.
VYRPixelType PlanarType(int colours, int bits) {
    // A count other than 1 or 4 is taken as RGB, here and in SpaceName, so callers must pass 1, 3
    // or 4.
    const VYRPixelFormat format = colours == 1 ? PixelFormat_Gray : colours == 4 ? PixelFormat_CMYK : PixelFormat_RGB;
    return VYRPixelType(colours, SizeOf(bits), format);
}

const char* SpaceName(int colours) { return colours == 1 ? "GRAY" : colours == 4 ? "CMYK" : "RGB"; }

template <class T>
T Load(const unsigned char* p) {
    // A strided array may place a sample at an odd address. Copying the bytes avoids a misaligned
    // read, which dereferencing a T pointer would risk; Store does the same for writes.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
void Store(unsigned char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// The steps between pixels and between samples of one grid: known when the
// samples of a row lie side by side (numpy's C order, the common case), so
// that the loops below run over fixed strides; read from the grid otherwise.
template <class T, int Channels>
struct PackedSteps {
    // The members are named as in GridSteps, so the row loops accept either type. Three uint16
    // channels give a column step of 6 bytes and a channel step of 2, both known at compile time.
    static constexpr std::ptrdiff_t column = Channels * std::ptrdiff_t(sizeof(T));
    static constexpr std::ptrdiff_t channel = sizeof(T);
};
struct GridSteps {
    std::ptrdiff_t column, channel;
};

// One row into B,G,R,X pixels; X is the alpha, or the top code without one.
template <class T, class Steps>
void RowToQuad(const unsigned char* p, int width, Steps s, bool alpha, T* quad) {
    // The complement is computed as int, and the cast back cuts it to 255 for 8 bits or 65535 for
    // 16.
    const T opaque = T(~T(0));
    for (int x = 0; x < width; ++x, p += s.column, quad += 4) {
        // The arrays hold red first and the library's pixels hold blue first, so samples 0 and 2
        // change places; QuadToRow swaps them back.
        quad[2] = Load<T>(p);
        quad[1] = Load<T>(p + s.channel);
        quad[0] = Load<T>(p + 2 * s.channel);
        quad[3] = alpha ? Load<T>(p + 3 * s.channel) : opaque;
    }
}

template <class T, class Steps>
void QuadToRow(const T* quad, int width, Steps s, bool alpha, unsigned char* p) {
    for (int x = 0; x < width; ++x, p += s.column, quad += 4) {
        Store<T>(p, quad[2]);
        Store<T>(p + s.channel, quad[1]);
        Store<T>(p + 2 * s.channel, quad[0]);
        // Without alpha the output pixel has three samples, and a fourth write would land in the
        // next pixel.
        if (alpha) Store<T>(p + 3 * s.channel, quad[3]);
    }
}

// One row's samples into planes `planeSamples` samples apart.
template <class T, class Steps>
void RowToPlanes(const unsigned char* p, int width, Steps s, int channels, T* planes, std::size_t planeSamples) {
    // The caller has already advanced `planes` to the row. With planes of 8 samples, channel 1 of
    // pixel 3 goes to index 8 + 3 = 11.
    for (int x = 0; x < width; ++x, p += s.column)
        for (int c = 0; c < channels; ++c) planes[planeSamples * std::size_t(c) + std::size_t(x)] = Load<T>(p + c * s.channel);
}

template <class T, class Steps>
void PlanesToRow(const T* planes, std::size_t planeSamples, int channels, int width, Steps s, unsigned char* p) {
    for (int x = 0; x < width; ++x, p += s.column)
        for (int c = 0; c < channels; ++c) Store<T>(p + c * s.channel, planes[planeSamples * std::size_t(c) + std::size_t(x)]);
}

bool IsPacked(const PixelGrid& g, int channels) {
    // The row step plays no part, since each row's start is looked up on its own: padded or
    // vertically flipped images still count as packed. A horizontally flipped one, with a negative
    // column step, does not.
    return g.channelStep == g.sampleBytes && g.columnStep == std::ptrdiff_t(channels) * g.sampleBytes;
}

// Converts a range of rows. The scratch buffers belong to the object, so threads must not share
// one, and it keeps references to the transform, layout and grids, which must outlive it. Input
// channels beyond the layout's colours mean alpha, and the output grid must then have room for it
// after its own colours.
class BandConversion {
public:
    BandConversion(VYRColorManagementTransform& transform, const ConversionLayout& layout, const PixelGrid& in,
                   const PixelGrid& out, std::mutex* turns)
        : m_transform(transform), m_layout(layout), m_in(in), m_out(out), m_turns(turns),
          m_alpha(in.channels > layout.inColours) {}

    bool Run(int y0, int y1) {
        return m_layout.bits == 16 ? RunTyped<uint16_t>(y0, y1) : RunTyped<uint8_t>(y0, y1);
    }

private:
    bool Transform(const VYRImage& source, VYRImage& destination) {
        // Without a mutex the threads call the transform concurrently. With one, the lock covers
        // just the library call, so gathering and scattering still run in parallel.
        if (!m_turns) return m_transform.Transform(&source, &destination, nullptr);
        std::lock_guard<std::mutex> turn(*m_turns);
        return m_transform.Transform(&source, &destination, nullptr);
    }

    template <class T>
    bool RunTyped(int y0, int y1) {
        // Whole rows per chunk: a width of 640 gives 8192 / 640 = 12 rows, and a width of 20000
        // gives 0, raised to 1 so that the loop advances. The width must not be zero here;
        // ConvertGrid returns early for empty grids.
        const int step = std::max(1, int(kChunkPixels / std::size_t(m_in.width)));
        for (int y = y0; y < y1; y += step) {
            const int rows = std::min(step, y1 - y);
            // Stops at the first chunk that fails; rows of earlier chunks have already been
            // written to the output.
            if (!(m_layout.quad ? QuadChunk<T>(y, rows) : PlanarChunk<T>(y, rows))) return false;
        }
        return true;
    }

    template <class T>
    bool QuadChunk(int y0, int rows) {
        const int width = m_in.width;
        // The vector is kept between chunks, so a later chunk of equal or smaller size reuses its
        // memory.
        m_source.resize(std::size_t(width) * std::size_t(rows) * 4 * sizeof(T));
        T* quad = reinterpret_cast<T*>(m_source.data());
        const bool packedIn = IsPacked(m_in, m_in.channels);
        for (int r = 0; r < rows; ++r) {
            T* row = quad + std::size_t(r) * std::size_t(width) * 4;
            const unsigned char* p = m_in.Pixel(y0 + r, 0);
            // The two packed cases pass their steps as types, giving the compiler loops with
            // constant strides. The last case reads the steps from the grid and gives the same
            // result for other layouts.
            if (packedIn && m_alpha) RowToQuad<T>(p, width, PackedSteps<T, 4>{}, true, row);
            else if (packedIn) RowToQuad<T>(p, width, PackedSteps<T, 3>{}, false, row);
            else RowToQuad<T>(p, width, GridSteps{m_in.columnStep, m_in.channelStep}, m_alpha, row);
        }
        // In place: the library's transforms take each whole source row
        // before writing the destination row, and X stays as it was.
        VYRImage image;
        image.SetGeometry(width, rows, QuadType(m_layout.bits));
        image.SetRowByteSize(int(std::size_t(width) * 4 * sizeof(T)));
        image.SetChannelBufferAddress(quad, 0);
        if (!Transform(image, image)) return false;
        // Judged separately from the input, since a packed source may be written into a strided
        // view, or the other way round.
        const bool packedOut = IsPacked(m_out, m_out.channels);
        for (int r = 0; r < rows; ++r) {
            const T* row = quad + std::size_t(r) * std::size_t(width) * 4;
            unsigned char* p = m_out.Pixel(y0 + r, 0);
            if (packedOut && m_alpha) QuadToRow<T>(row, width, PackedSteps<T, 4>{}, true, p);
            else if (packedOut) QuadToRow<T>(row, width, PackedSteps<T, 3>{}, false, p);
            else QuadToRow<T>(row, width, GridSteps{m_out.columnStep, m_out.channelStep}, m_alpha, p);
        }
        return true;
    }

    template <class T>
    bool PlanarChunk(int y0, int rows) {
        const int width = m_in.width;
        const std::size_t planeSamples = std::size_t(width) * std::size_t(rows);
        // The source has a plane for each input channel, alpha included, while the destination has
        // planes for the colours alone: alpha is not transformed and is later copied from the
        // source planes.
        m_source.resize(planeSamples * std::size_t(m_in.channels) * sizeof(T));
        m_destination.resize(planeSamples * std::size_t(m_layout.outColours) * sizeof(T));
        T* source = reinterpret_cast<T*>(m_source.data());
        T* destination = reinterpret_cast<T*>(m_destination.data());
        const GridSteps inSteps{m_in.columnStep, m_in.channelStep};
        for (int r = 0; r < rows; ++r)
            RowToPlanes<T>(m_in.Pixel(y0 + r, 0), width, inSteps, m_in.channels, source + std::size_t(r) * std::size_t(width),
                           planeSamples);
        VYRImage from, to;
        // The view names just the colour planes, so the library does not see an alpha plane lying
        // behind them.
        PlanarView(from, source, rows, m_layout.inColours);
        PlanarView(to, destination, rows, m_layout.outColours);
        if (!Transform(from, to)) return false;
        const GridSteps outSteps{m_out.columnStep, m_out.channelStep};
        for (int r = 0; r < rows; ++r) {
            const std::size_t offset = std::size_t(r) * std::size_t(width);
            unsigned char* p = m_out.Pixel(y0 + r, 0);
            PlanesToRow<T>(destination + offset, planeSamples, m_layout.outColours, width, outSteps, p);
            // The alpha plane follows the input colours in the source and goes after the output
            // colours in the pixel. From RGBA to CMYK with alpha, plane 3 becomes sample 4.
            if (m_alpha)
                PlanesToRow<T>(source + planeSamples * std::size_t(m_layout.inColours) + offset, planeSamples, 1, width,
                               outSteps, p + std::ptrdiff_t(m_layout.outColours) * m_out.channelStep);
        }
        return true;
    }

    // Describes planes lying one after another in `memory` without copying them, so the memory
    // must outlive the image's use. The row size is that of a single plane's row, as each plane
    // has its own address.
    template <class T>
    void PlanarView(VYRImage& image, T* memory, int rows, int planes) const {
        image.SetGeometry(m_in.width, rows, PlanarType(planes, m_layout.bits));
        image.SetRowByteSize(int(std::size_t(m_in.width) * sizeof(T)));
        const std::size_t planeSamples = std::size_t(m_in.width) * std::size_t(rows);
        for (int p = 0; p < planes; ++p) image.SetChannelBufferAddress(memory + planeSamples * std::size_t(p), p);
    }

    VYRColorManagementTransform& m_transform;
    const ConversionLayout& m_layout;
    const PixelGrid& m_in;
    const PixelGrid& m_out;
    std::mutex* m_turns;
    bool m_alpha;
    std::vector<unsigned char> m_source, m_destination;
};

// Each band writes its own slot, so the threads need no lock for their results.
struct BandResult {
    bool ok = true;
    std::string traces;
};

}  // namespace

std::string ConversionLayout::Describe() const {
    return std::string(SpaceName(inColours)) + " " + std::to_string(bits) + "-bit pixels into " +
           SpaceName(outColours) + " ones";
}

// Gives an empty image that carries just a pixel type. The images are static: built once, on the
// first call, and valid as long as the program runs, so the reference may be kept.
const VYRImage& SourceTypeOf(const ConversionLayout& layout) {
    static const VYRImage quad8(0, 0, QuadType(8)), quad16(0, 0, QuadType(16));
    static const VYRImage gray8(0, 0, PlanarType(1, 8)), gray16(0, 0, PlanarType(1, 16));
    static const VYRImage rgb8(0, 0, PlanarType(3, 8)), rgb16(0, 0, PlanarType(3, 16));
    static const VYRImage cmyk8(0, 0, PlanarType(4, 8)), cmyk16(0, 0, PlanarType(4, 16));
    const bool wide = layout.bits == 16;
    if (layout.quad) return wide ? quad16 : quad8;
    if (layout.inColours == 1) return wide ? gray16 : gray8;
    if (layout.inColours == 4) return wide ? cmyk16 : cmyk8;
    return wide ? rgb16 : rgb8;
}

const VYRImage& DestinationTypeOf(const ConversionLayout& layout) {
    // Reuses the source table with the output's colour count in place of the input's. For a quad
    // layout the count is not looked at, and both sides get the same type.
    ConversionLayout flipped = layout;
    flipped.inColours = layout.outColours;
    return SourceTypeOf(flipped);
}

// Finds out whether the transform takes this layout by converting one pixel of zero samples. It
// uses the same code as real work, so the answer covers the gathering and the pixel types too. No
// mutex is passed, so the call does not wait for a turn.
bool ConvertsLayout(VYRColorManagementTransform& transform, const ConversionLayout& layout) {
    uint16_t in[5] = {}, out[5] = {};
    PixelGrid from, to;
    from.data = reinterpret_cast<unsigned char*>(in);
    to.data = reinterpret_cast<unsigned char*>(out);
    from.height = to.height = from.width = to.width = 1;
    from.channels = layout.inColours;
    to.channels = layout.outColours;
    from.sampleBytes = to.sampleBytes = layout.bits / 8;
    from.columnStep = from.channels * from.sampleBytes;
    to.columnStep = to.channels * to.sampleBytes;
    from.channelStep = to.channelStep = from.sampleBytes;
    BandConversion probe(transform, layout, from, to, nullptr);
    const bool ok = probe.Run(0, 1);
    // Traces from the probe are dropped: a refused layout is an answer here, not an error to
    // report.
    TakeTraces();
    return ok;
}

bool ConvertGrid(VYRColorManagementTransform& transform, const ConversionLayout& layout, const PixelGrid& in,
                 const PixelGrid& out, int threads, std::mutex* turns, std::string& error) {
    // An empty image is a success with nothing to do, and returning here also keeps a zero width
    // out of the chunk division.
    if (in.height <= 0 || in.width <= 0) return true;
    const std::size_t pixels = std::size_t(in.height) * std::size_t(in.width);
    // 640 x 480 is 307200 pixels, and 307200 / 65536 gives 4, so such an image uses at most 4
    // bands even when 8 threads are allowed. The band count is also held to the number of rows, so
    // that no band is empty.
    const std::size_t worthwhile = std::max<std::size_t>(1, pixels / kPixelsPerThread);
    const int bands = int(std::max<std::size_t>(1, std::min({std::size_t(std::max(threads, 1)), worthwhile,
                                                             std::size_t(in.height)})));
    std::vector<BandResult> results(std::size_t(bands), BandResult{});
    auto band = [&](int b) {
        // One band's end is computed as the next one's start, so the rows are covered without gap
        // or overlap: 10 rows in 4 bands split at 2, 5 and 7. The 64-bit product keeps height
        // times band from overflowing an int.
        const int y0 = int(int64_t(in.height) * b / bands), y1 = int(int64_t(in.height) * (b + 1) / bands);
        // Clears what earlier work left behind, so that a failure reports its own traces.
        TakeTraces();
        BandConversion conversion(transform, layout, in, out, turns);
        results[std::size_t(b)].ok = conversion.Run(y0, y1);
        if (!results[std::size_t(b)].ok) results[std::size_t(b)].traces = TakeTraces();
    };
    std::vector<std::thread> workers;
    // Band 0 is kept for the calling thread, so workers begin at 1. When a thread cannot be
    // started the counter is not advanced, and it then marks the first band without a worker.
    int started = 1;
    try {
        for (; started < bands; ++started) workers.emplace_back(band, started);
    } catch (const std::system_error&) {
        // No more threads: this one converts the bands left over.
    }
    band(0);
    for (int b = started; b < bands; ++b) band(b);
    // The join must come before the results are read, and before the vector goes away: destroying
    // a thread that is still joinable ends the program.
    for (std::thread& worker : workers) worker.join();
    // The bands do not stop one another, so several may have failed; the lowest-numbered one
    // supplies the message.
    for (const BandResult& result : results)
        if (!result.ok) {
            error = "the transform did not convert " + layout.Describe();
            if (!result.traces.empty()) error += ": " + result.traces;
            return false;
        }
    return true;
}

}  // namespace vyr_python
