/*
 * Decodes a TIFF page's row groups on several calling threads and assembles the bands they ask
 * for. Decode walks the groups a band touches and claims those still unclaimed for DecodeClaimed,
 * which drops the lock, reads strips or tiles through DecodeGroup, then retakes the lock to
 * publish the group as Stored, Direct or Failed. Group states, byte counts and spare buffers are
 * shared under m_lock, while a libtiff handle and a scratch buffer stay with one Decode call.
 * Suits has to accept the layout before a decoder is built, since the constructor divides by the
 * group height.
 */
#include "cli/imagefile/tiff/TiffParallelDecoder.h"

#include <algorithm>
#include <cstring>

namespace vyr_imagefile {

bool TiffParallelDecoder::Suits(const TiffLayout& layout, std::size_t rowBytes) {
    switch (layout.compression) {
        case COMPRESSION_LZW:
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
        case COMPRESSION_ZSTD:
        case COMPRESSION_PACKBITS:
        case COMPRESSION_LZMA: break;
        default: return false;
    }
    // Pixels the reader hands out as libtiff decodes them: any kind whose
    // rows the reader changes after reading (CIELab) is read in order.
    switch (layout.photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_RGB:
        case PHOTOMETRIC_PALETTE:
        case PHOTOMETRIC_SEPARATED: break;
        default: return false;
    }
    const uint32_t groupRows = layout.tiled ? layout.tileLength : layout.rowsPerStrip;
    // A zero height would divide by zero in the constructor, and a page that is a single group
    // leaves nothing to share between threads.
    if (groupRows == 0 || groupRows >= layout.height) return false;
    return uint64_t(groupRows) * rowBytes <= kMaxGroupBytes;
}

// The group count is rounded up so that a short last group counts: 1000 rows in groups of 128 give
// (1000 + 127) / 128 = 8. m_group is sized here once, so references to its elements stay valid
// while the lock is released.
TiffParallelDecoder::TiffParallelDecoder(TIFF* tif, uint64_t fileSize, const TiffLayout& layout, std::size_t rowBytes)
    : m_layout(layout),
      m_rowBytes(rowBytes),
      m_groupRows(layout.tiled ? layout.tileLength : layout.rowsPerStrip),
      m_groups((layout.height + m_groupRows - 1) / m_groupRows),
      m_handles(TIFFFileno(tif), fileSize, TIFFCurrentDirOffset(tif), layout),
      m_group(m_groups) {}

// The last group may be short: with 1000 rows in groups of 128, group 7 starts at row 896 and has
// 104.
uint32_t TiffParallelDecoder::GroupRows(uint32_t group) const {
    return std::min(m_groupRows, m_layout.height - group * m_groupRows);
}

// Needs m_lock held. Bands may claim groups out of order, so the index steps over those already
// taken: with 1 and 2 claimed first, claiming 0 moves it from 0 to 3.
void TiffParallelDecoder::Claim(uint32_t group) {
    m_group[group].state = State::Decoding;
    while (m_nextUnclaimed < m_groups && m_group[m_nextUnclaimed].state != State::Unclaimed) ++m_nextUnclaimed;
}

bool TiffParallelDecoder::Decode(int firstRow, int rows, unsigned char* out, std::string& error) {
    TiffHandlePool::Handle* handle = nullptr;
    std::vector<unsigned char> scratch;
    const uint32_t first = uint32_t(firstRow), end = uint32_t(firstRow + rows);
    std::unique_lock<std::mutex> lock(m_lock);
    ++m_callers;
    bool ok = true;
    // A band of rows 100 to 299 over groups of 128 visits groups 0, 1 and 2. Only group 1 (rows
    // 128 to 255) lies wholly inside, and it is decoded into `out` from row 28 on.
    for (uint32_t g = first / m_groupRows; ok && g * m_groupRows < end; ++g) {
        const uint32_t y0 = g * m_groupRows, y1 = y0 + GroupRows(g);
        Group& group = m_group[g];
        if (group.state == State::Unclaimed) {
            Claim(g);
            // A group inside this band is decoded straight into it.
            const bool inside = y0 >= first && y1 <= end;
            ok = DecodeClaimed(lock, g, inside ? out + std::size_t(y0 - first) * m_rowBytes : nullptr, false, handle,
                               scratch);
            // A direct group has nothing left to copy, and going on would reach the state test
            // below, which accepts Stored alone. If it failed, the loop condition ends the walk.
            if (inside) continue;
        }
        // Another thread decodes it: this one decodes the next group no
        // band has claimed yet meanwhile, while fewer groups are stored
        // ahead than threads ask.
        while (ok && group.state == State::Decoding) {
            // m_storedBytes already includes groups still being decoded, so the limit covers
            // memory about to be filled. After a failure no more work is started ahead.
            if (m_storedAhead < m_callers && m_nextUnclaimed < m_groups && m_failure.empty() &&
                m_storedBytes + std::size_t(GroupRows(m_nextUnclaimed)) * m_rowBytes <= kStoreBytes) {
                const uint32_t next = m_nextUnclaimed;
                Claim(next);
                ++m_storedAhead;
                // The result is not taken into `ok`: a failure stays in that group's state and in
                // m_failure, and stops the band that needs the group. The loop then tests the
                // awaited group again, which may have finished meanwhile.
                DecodeClaimed(lock, next, nullptr, true, handle, scratch);
            } else {
                // The wake-up may be for another group, so the loop tests the state, and the
                // chance to decode ahead, once more.
                m_groupDone.wait(lock);
            }
        }
        if (!ok || group.state != State::Stored) {
            ok = false;
            break;
        }
        const uint32_t from = std::max(y0, first), to = std::min(y1, end);
        const unsigned char* stored = group.rows.data() + std::size_t(from - y0) * m_rowBytes;
        // The stored rows stay while any of them is still to be copied.
        lock.unlock();
        std::memcpy(out + std::size_t(from - first) * m_rowBytes, stored, std::size_t(to - from) * m_rowBytes);
        lock.lock();
        // Bands add up their shares: rows 0 to 99 and then 100 to 127 of a 128-row group make 100
        // + 28, and whoever completes the sum releases the buffer.
        group.copied += to - from;
        if (group.copied == GroupRows(g)) {
            m_storedBytes -= group.rows.size();
            m_spare.push_back(std::move(group.rows));
            group.rows = std::vector<unsigned char>();
            if (group.ahead) --m_storedAhead;
        }
    }
    --m_callers;
    // Read before unlocking, as m_failure is shared. It may name a group outside this band that
    // failed first.
    if (!ok) error = m_failure.empty() ? "TIFF: corrupt or truncated image data" : m_failure;
    lock.unlock();
    if (handle) m_handles.Return(handle);
    return ok;
}

bool TiffParallelDecoder::DecodeClaimed(std::unique_lock<std::mutex>& lock, uint32_t g, unsigned char* direct,
                                        bool ahead, TiffHandlePool::Handle*& handle,
                                        std::vector<unsigned char>& scratch) {
    const std::size_t storing = direct ? 0 : std::size_t(GroupRows(g)) * m_rowBytes;
    // Reserved before the lock is dropped, so that other threads count these bytes when they test
    // kStoreBytes.
    m_storedBytes += storing;
    std::vector<unsigned char> stored;
    if (storing && !m_spare.empty()) {
        stored = std::move(m_spare.back());
        m_spare.pop_back();
    }
    lock.unlock();
    std::string error, where;
    // Borrowed at the first group and kept through the reference for the caller's later ones;
    // Decode returns it.
    bool ok = handle || (handle = m_handles.Borrow(error)) != nullptr;
    if (ok && storing) {
        // A spare buffer may come from a group of another height. The exact size matters, because
        // Decode later subtracts rows.size() from m_storedBytes.
        stored.resize(storing);
        direct = stored.data();
    }
    // A group libtiff reported an error in is refused, even when the call
    // that decoded it gave every byte.
    if (ok) TiffHandlePool::ClearError(*handle);
    if (ok && (!DecodeGroup(*handle, g, direct, scratch, where) || !TiffHandlePool::LastError(*handle).empty())) {
        ok = false;
        error = "TIFF: corrupt or truncated image data (" + where + ")";
        const std::string reason = TiffHandlePool::LastError(*handle);
        if (!reason.empty()) error += ": " + reason;
    }
    lock.lock();
    Group& group = m_group[g];
    if (!ok) {
        m_storedBytes -= storing;  // a group that failed stores nothing
        group.state = State::Failed;
        if (m_failure.empty()) m_failure = error;
    } else if (storing == 0) {
        group.state = State::Direct;
    } else {
        group.state = State::Stored;
        group.ahead = ahead;
        group.rows = std::move(stored);
    }
    // All threads wait on one condition for different groups, so each has to wake and look.
    // Failures are announced too, or a band waiting for this group would never return.
    m_groupDone.notify_all();
    return ok;
}

bool TiffParallelDecoder::DecodeGroup(TiffHandlePool::Handle& handle, uint32_t group, unsigned char* out,
                                      std::vector<unsigned char>& scratch, std::string& where) const {
    TIFF* tif = TiffHandlePool::Tiff(handle);
    return m_layout.tiled ? DecodeTiles(tif, group, out, scratch, where) : DecodeStrips(tif, group, out, scratch, where);
}

namespace {

std::string RowsOf(uint32_t y0, uint32_t rows) {
    return "rows " + std::to_string(y0) + " to " + std::to_string(y0 + rows - 1);
}

// Interleaves one plane's samples into rows of `channels` samples.
void SpreadPlane(const unsigned char* plane, std::size_t samples, int sampleBytes, int channels, int index,
                 unsigned char* out) {
    // For plane 1 of three 16-bit channels, writing starts at byte 2 and steps by 6: bytes 2, 8,
    // 14 and so on.
    out += std::size_t(index * sampleBytes);
    const std::size_t step = std::size_t(channels * sampleBytes);
    if (sampleBytes == 1) {
        for (std::size_t i = 0; i < samples; ++i, out += step) *out = plane[i];
        return;
    }
    for (std::size_t i = 0; i < samples; ++i, plane += sampleBytes, out += step) std::memcpy(out, plane, std::size_t(sampleBytes));
}

}  // namespace

bool TiffParallelDecoder::DecodeStrips(TIFF* tif, uint32_t group, unsigned char* out,
                                       std::vector<unsigned char>& scratch, std::string& where) const {
    const uint32_t y0 = group * m_groupRows, rows = GroupRows(group);
    const TiffSamples& samples = m_layout.unpacked;
    const bool unpacking = samples.unpacking != TiffUnpacking::None;
    if (unpacking || m_layout.planar == PLANARCONFIG_CONTIG) {
        const uint32_t strip = TIFFComputeStrip(tif, y0, 0);
        where = "strip " + std::to_string(strip) + ", " + RowsOf(y0, rows);
        // Packed samples are read at the file's own row size into scratch and unpacked row by row;
        // otherwise the strip lands in `out` directly.
        const std::size_t fileRow = unpacking ? TiffFileRowBytes(samples, m_layout.width) : m_rowBytes;
        const std::size_t bytes = fileRow * rows;
        unsigned char* into = out;
        if (unpacking) {
            scratch.resize(bytes);
            into = scratch.data();
        }
        if (TIFFReadEncodedStrip(tif, strip, into, tmsize_t(bytes)) != tmsize_t(bytes)) return false;
        if (unpacking)
            for (uint32_t r = 0; r < rows; ++r)
                UnpackTiffRow(samples, into + fileRow * r, m_layout.width, out + m_rowBytes * r);
        return true;
    }
    const int channels = samples.channels, sampleBytes = samples.bits / 8;
    // The share of one plane: 1000 RGB pixels of 16 bits make 6000-byte rows, so 128 rows take
    // 6000 / 3 * 128 = 256000 bytes.
    const std::size_t planeBytes = m_rowBytes / std::size_t(channels) * rows;
    scratch.resize(planeBytes);
    for (int s = 0; s < channels; ++s) {
        const uint32_t strip = TIFFComputeStrip(tif, y0, uint16_t(s));
        where = "strip " + std::to_string(strip) + ", " + RowsOf(y0, rows) + " of plane " + std::to_string(s);
        if (TIFFReadEncodedStrip(tif, strip, scratch.data(), tmsize_t(planeBytes)) != tmsize_t(planeBytes)) return false;
        SpreadPlane(scratch.data(), planeBytes / std::size_t(sampleBytes), sampleBytes, channels, s, out);
    }
    return true;
}

bool TiffParallelDecoder::DecodeTiles(TIFF* tif, uint32_t group, unsigned char* out,
                                      std::vector<unsigned char>& scratch, std::string& where) const {
    const uint32_t y0 = group * m_groupRows, lines = GroupRows(group);
    const bool separate = m_layout.planar == PLANARCONFIG_SEPARATE;
    const int channels = m_layout.unpacked.channels, sampleBytes = m_layout.unpacked.bits / 8;
    const int planes = separate ? channels : 1;
    const std::size_t pixelBytes = std::size_t(separate ? 1 : channels) * std::size_t(sampleBytes);
    const tmsize_t tileBytes = TIFFTileSize(tif);
    const std::size_t tileLine = std::size_t(m_layout.tileWidth) * pixelBytes;
    // The copies below step through the tile by the layout's own measures, so a smaller tile
    // buffer would be read past its end.
    if (tileBytes <= 0 || std::size_t(tileBytes) < tileLine * m_layout.tileLength) return false;
    scratch.resize(std::size_t(tileBytes));
    for (int s = 0; s < planes; ++s)
        for (uint32_t x0 = 0; x0 < m_layout.width; x0 += m_layout.tileWidth) {
            const uint32_t tile = TIFFComputeTile(tif, x0, y0, 0, uint16_t(s));
            where = "tile " + std::to_string(tile) + ", " + RowsOf(y0, lines);
            if (TIFFReadEncodedTile(tif, tile, scratch.data(), tileBytes) < 0) return false;
            // Tiles reach past the right edge: at width 1000 and tile width 256, the last starts
            // at 768 and gives 232 pixels. `lines` likewise leaves out padding below the last row.
            const uint32_t across = std::min<uint32_t>(m_layout.tileWidth, m_layout.width - x0);
            for (uint32_t r = 0; r < lines; ++r) {
                const unsigned char* in = scratch.data() + tileLine * r;
                unsigned char* row = out + m_rowBytes * r;
                if (!separate)
                    std::memcpy(row + std::size_t(x0) * pixelBytes, in, std::size_t(across) * pixelBytes);
                else
                    SpreadPlane(in, across, sampleBytes, channels, s, row + std::size_t(x0) * std::size_t(channels * sampleBytes));
            }
        }
    return true;
}

}  // namespace vyr_imagefile
