/*
 * Reads an animated PNG page by page, either as a viewer would show it or as the file stores it.
 * Opening it scans the chunk layout, then decodes the default image, whose sample layout and
 * colour information stand for all pages. A page is then read in one of two ways: streamed row by
 * row from a libpng decoder, or composed on a canvas from the first frame up to the wanted one.
 * Choosing a page comes before reading rows, and choosing another starts the reading over.
 */
#include "cli/imagefile/png/ApngBandReader.h"

#include <cstring>
#include <new>
#include <vector>

#include "cli/imagefile/png/ApngCanvas.h"
#include "cli/imagefile/png/ApngFrameStream.h"
#include "cli/imagefile/png/ApngLayout.h"
#include "cli/imagefile/png/PngBandReader.h"

namespace vyr_imagefile {
namespace {

class ApngBandReader : public BandReader {
public:
    bool Open(const InputFile& file, long long maxPixels, int page, ImageFileInfo& info, std::string& error) {
        if (!m_file.Open(file, error)) return false;
        if (!ReadApngLayout(m_file.f, file.Size(), m_layout, error)) return false;
        if (!CheckDeclaredSize(m_layout.width, m_layout.height, maxPixels, error)) return false;
        // A default image outside the animation is a page of its own: 5 frames make 5 pages when
        // it is the first frame, 6 when it is not.
        m_pages = int(m_layout.frames.size()) + (m_layout.animation.defaultImageIsFrame ? 0 : 1);
        // The default image, read with every header chunk, declares what
        // every page does (one IHDR, one profile for the whole file).
        if (!Decode(m_layout.width, m_layout.height, m_layout.defaultImage, true, maxPixels, m_declared, error))
            return false;
        m_declared.animation = m_layout.animation;
        m_declared.pages = m_pages;
        // Kept before another image is decoded, because Decode holds later frames to these values
        // and the canvas is created from them.
        m_channels = m_decoder->Channels();
        m_bits = m_decoder->Bits();
        // Drops the default image's decoder; a page number out of range is refused there.
        if (page != 0) return ReadPage(page, maxPixels, info, error);
        // The decoder of the default image reads it as page 1.
        m_width = m_decoder->Width();
        m_height = m_decoder->Height();
        info = m_declared;
        if (m_layout.animation.defaultImageIsFrame) info.frame = m_layout.frames[0].control;
        return true;
    }

    // A composed page lies complete on the canvas; a streamed one depends on how its decoder
    // works.
    bool HoldsWholeImage() const override { return m_composed || (m_decoder && m_decoder->HoldsWholeImage()); }

    // Only selects a later page: its frames are decoded at the first ReadRows, so damaged frame
    // data shows up there and not here. Each selection composes again from frame 0; when the
    // default image is a frame, reading pages 1, 2 and 3 decodes 2 + 3 + 4 frames.
    bool ReadPage(int page, long long maxPixels, ImageFileInfo& info, std::string& error) override {
        if (!CheckPage(page, error)) return false;
        // The first image is shown as it is stored.
        if (page == 0) return Stream(0, maxPixels, info, error);
        m_decoder.reset();
        m_composed = true;
        m_composedPage = page;
        m_canvasReady = false;
        m_maxPixels = maxPixels;
        m_next = 0;
        m_width = m_layout.width;
        m_height = m_layout.height;
        info = m_declared;
        info.page = page;
        info.frame = AnimationFrame();
        return true;
    }

    // Gives the frame at its own size, which can be smaller than the canvas, with its control data
    // in `info` so the caller can place it.
    bool ReadFrame(int page, long long maxPixels, ImageFileInfo& info, std::string& error) override {
        if (!CheckPage(page, error)) return false;
        return Stream(page, maxPixels, info, error);
    }

    bool ReadRows(unsigned char* rows, int count, std::string& error) override {
        if (!m_composed) {
            if (!m_decoder) return (error = "PNG: no page to read", false);
            return m_decoder->ReadRows(rows, count, error);
        }
        if (!m_canvasReady && !Compose(error)) return false;
        // Subtracting keeps the sum from overflowing: with 100 rows and 96 read, a count of 8 is
        // over the 4 left.
        if (count > m_height - m_next) return (error = "PNG: read past the last row", false);
        for (int i = 0; i < count; ++i) std::memcpy(rows + RowBytes() * std::size_t(i), m_canvas.Row(m_next + i), RowBytes());
        m_next += count;
        return true;
    }

private:
    bool CheckPage(int page, std::string& error) const {
        // Pages count from 0 here and from 1 in the message.
        if (page >= 0 && page < m_pages) return true;
        error = "PNG: no page " + std::to_string(page + 1) + " (the animated PNG holds " + std::to_string(m_pages) +
                (m_layout.animation.defaultImageIsFrame ? " frames)" : " images: a default image and its frames)");
        return false;
    }

    // The frame of page `page`; -1 for a default image that is no frame.
    int FrameOf(int page) const { return m_layout.animation.defaultImageIsFrame ? page : page - 1; }

    // Starts libpng on the image of `width` x `height` whose data is `data`;
    // its samples must be those of the default image.
    bool Decode(int width, int height, const std::vector<PngChunkPlace>& data, bool allHeaderChunks,
                long long maxPixels, ImageFileInfo& info, std::string& error) {
        // The old decoder goes before the stream it was opened on is restarted. If the new one
        // fails, m_decoder stays null and a streamed ReadRows reports that there is no page.
        m_decoder.reset();
        m_stream.Start(m_file.f, m_layout, width, height, data, allHeaderChunks);
        std::unique_ptr<PngBandReader> decoder(new PngBandReader);
        if (!decoder->Open(m_stream, maxPixels, info, error)) return false;
        if (m_channels && (decoder->Channels() != m_channels || decoder->Bits() != m_bits))
            return (error = "PNG: a frame decodes to other samples than the default image", false);
        m_decoder = std::move(decoder);
        return true;
    }

    // Page `page` as stored, read row by row.
    bool Stream(int page, long long maxPixels, ImageFileInfo& info, std::string& error) {
        m_composed = false;
        const int frame = FrameOf(page);
        ImageFileInfo decoded;
        const bool ok = frame < 0 ? Decode(m_layout.width, m_layout.height, m_layout.defaultImage, false, maxPixels,
                                           decoded, error)
                                  : Decode(m_layout.frames[frame].width, m_layout.frames[frame].height,
                                           m_layout.frames[frame].data, false, maxPixels, decoded, error);
        if (!ok) return false;
        m_width = m_decoder->Width();
        m_height = m_decoder->Height();
        info = m_declared;
        info.page = page;
        info.frame = frame < 0 ? AnimationFrame() : m_layout.frames[frame].control;
        return true;
    }

    // Draws the frames up to the page's on the canvas. The first frame's
    // first row is read before memory is spent on the canvas, so that a
    // file whose data is not there is refused first.
    bool Compose(std::string& error) {
        // With a separate default image, page 3 is frame 2, so frames 0 to 2 are drawn.
        const int last = FrameOf(m_composedPage);
        std::unique_ptr<unsigned char[]> rows;
        for (int f = 0; f <= last; ++f) {
            const ApngFrameLayout& frame = m_layout.frames[std::size_t(f)];
            ImageFileInfo decoded;
            if (!Decode(frame.width, frame.height, frame.data, false, m_maxPixels, decoded, error)) return false;
            const std::size_t frameRow = m_decoder->RowBytes();
            std::vector<unsigned char> firstRow(frameRow);
            if (!m_decoder->ReadRows(firstRow.data(), 1, error)) return false;
            if (!rows) {
                if (!m_canvas.Create(m_layout.width, m_layout.height, m_channels, m_bits, error)) return false;
                // One buffer of canvas size serves each frame in turn, so a frame must not be
                // larger than the canvas.
                rows.reset(new (std::nothrow) unsigned char[m_canvas.RowBytes() * std::size_t(m_layout.height)]);
            }
            if (!rows) return (error = "out of memory", false);
            // Rows are packed at the frame's own width: a frame 10 pixels wide at 4 bytes a pixel
            // puts its second row at byte 40, whatever the canvas width.
            std::memcpy(rows.get(), firstRow.data(), frameRow);
            if (frame.height > 1 && !m_decoder->ReadRows(rows.get() + frameRow, frame.height - 1, error)) return false;
            // Runs before the next frame is drawn, so the wanted frame's own disposal is not
            // applied to the page.
            if (f > 0) m_canvas.Dispose();
            if (!m_canvas.Draw(rows.get(), frame.width, frame.height, frame.control, f == 0, error)) return false;
        }
        m_decoder.reset();
        m_canvasReady = true;
        return true;
    }

    FileCloser m_file;
    ApngLayout m_layout;
    ApngFrameStream m_stream;
    // Declared after the file, layout and stream, so it is destroyed before them.
    std::unique_ptr<PngBandReader> m_decoder;
    ImageFileInfo m_declared;
    int m_pages = 1;
    bool m_composed = false, m_canvasReady = false;
    int m_composedPage = 0, m_next = 0;
    long long m_maxPixels = 0;
    ApngCanvas m_canvas;
};

}  // namespace

std::unique_ptr<BandReader> OpenApngReader(const InputFile& file, long long maxPixels, int page, ImageFileInfo& info,
                                           std::string& error) {
    std::unique_ptr<ApngBandReader> reader(new ApngBandReader);
    if (!reader->Open(file, maxPixels, page, info, error)) return nullptr;
    return reader;
}

}  // namespace vyr_imagefile
