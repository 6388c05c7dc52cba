// A TIFF page's compressed rows decoded on every thread that asks for a
// band: the page is cut into row groups, each decoded whole by one thread
// through a libtiff handle of its own (TiffHandlePool) — a strip of every
// plane, or a row of tiles. A group that lies inside one band is decoded
// straight into it; one that spans bands is decoded once into a store that
// every band it reaches copies its rows from, freed when the last of its
// rows is copied. A thread whose band waits for a group another thread is
// decoding decodes the next unclaimed group meanwhile (at most one group
// ahead per calling thread, and while the store holds less than
// kStoreBytes), so that groups taller than the bands are still decoded on
// several threads in bounded memory.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <tiffio.h>

#include "cli/imagefile/tiff/TiffHandlePool.h"
#include "cli/imagefile/tiff/TiffHeader.h"

namespace vyr_imagefile {

class TiffParallelDecoder {
public:
    // Whether `layout` is decoded this way: compressed by a codec whose
    // strips and tiles decode on their own (LZW, Deflate, Zstandard,
    // PackBits, LZMA), of gray, RGB, palette or CMYK pixels, in more than
    // one row group.
    // A group larger than kMaxGroupBytes is read in order instead: every
    // thread may hold one.
    static bool Suits(const TiffLayout& layout, std::size_t rowBytes);
    static constexpr std::size_t kMaxGroupBytes = std::size_t(32) << 20;
    // What the store may hold before a waiting thread stops decoding ahead.
    static constexpr std::size_t kStoreBytes = std::size_t(24) << 20;

    // For the page `tif` is at (its descriptor shared, as TiffHandlePool
    // says), handing out rows of `rowBytes` bytes.
    TiffParallelDecoder(TIFF* tif, uint64_t fileSize, const TiffLayout& layout, std::size_t rowBytes);

    // Rows `firstRow` to `firstRow + rows - 1` into `out`. Any number of
    // threads at once, each for rows no other asks for; every row of the
    // page is asked for once. False with a message naming the strip or tile
    // that does not decode.
    bool Decode(int firstRow, int rows, unsigned char* out, std::string& error);

private:
    enum class State : uint8_t { Unclaimed, Decoding, Stored, Direct, Failed };
    struct Group {
        State state = State::Unclaimed;
        bool ahead = false;   // stored before a band asked for it
        uint32_t copied = 0;  // rows copied out of the store
        std::vector<unsigned char> rows;
    };

    uint32_t GroupRows(uint32_t group) const;
    // Decodes group `group` whole into `out` (GroupRows(group) rows).
    bool DecodeGroup(TiffHandlePool::Handle& handle, uint32_t group, unsigned char* out,
                     std::vector<unsigned char>& scratch, std::string& error) const;
    bool DecodeStrips(TIFF* tif, uint32_t group, unsigned char* out, std::vector<unsigned char>& scratch,
                      std::string& where) const;
    bool DecodeTiles(TIFF* tif, uint32_t group, unsigned char* out, std::vector<unsigned char>& scratch,
                     std::string& where) const;
    // Decodes group `group`, just claimed, into the store or into `direct`
    // (then no other band needs it); the lock is held on entry and on return.
    bool DecodeClaimed(std::unique_lock<std::mutex>& lock, uint32_t group, unsigned char* direct, bool ahead,
                       TiffHandlePool::Handle*& handle, std::vector<unsigned char>& scratch);
    void Claim(uint32_t group);

    TiffLayout m_layout;
    const std::size_t m_rowBytes;
    const uint32_t m_groupRows, m_groups;
    TiffHandlePool m_handles;

    std::mutex m_lock;
    std::condition_variable m_groupDone;
    std::vector<Group> m_group;
    uint32_t m_nextUnclaimed = 0;  // no group before it is unclaimed
    int m_callers = 0;             // threads inside Decode
    int m_storedAhead = 0;         // groups stored by threads whose bands did not need them yet
    std::size_t m_storedBytes = 0; // the rows in the store, and those being decoded into it
    // Stored rows whose group is copied out, kept for the next group: memory
    // allocated and freed on many threads would stay with each thread's
    // allocator arena.
    std::vector<std::vector<unsigned char>> m_spare;
    std::string m_failure;         // the first group that did not decode
};

}  // namespace vyr_imagefile
