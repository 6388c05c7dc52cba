// Values at given ranks among more values than are kept in memory, exactly,
// in two passes over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vyr_cli {

// The nearest-rank percentile's index (from 0) among n sorted values: the
// smallest value with at least p of the values at or below it.
std::size_t NearestRank(std::size_t n, double p);

// A non-negative float orders as its bits do, so the first pass counts the
// values by their high 16 bits, which places each wanted rank in one group
// of them, and the second pass counts the values of those groups by their
// low 16 bits, which gives the value at the rank. Memory: 512 KB for the
// first table and as much for each group asked for, whatever the count.
// Negative values and NaN count as 0.
class RankTable {
public:
    RankTable();
    // The first pass: every value once.
    void CountHigh(float v) { ++m_high[Bits(v) >> 16]; }
    // After the first pass: asks for the value of index `rank` (from 0)
    // among the values sorted; the i-th call is Value(i).
    void Want(std::size_t rank);
    // The second pass: every value once more.
    void CountLow(float v);
    // After the second pass.
    float Value(std::size_t i) const;

private:
    static constexpr uint32_t kGroups = 65536;
    static uint32_t Bits(float v) {
        if (!(v > 0)) return 0;
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return bits;
    }
    struct Wanted {
        uint32_t group;
        std::size_t within;         // the rank within the group
        std::vector<uint64_t> low;  // held by the first Wanted of a group
    };
    const Wanted& CountsOf(uint32_t group) const;
    std::vector<uint64_t> m_high;
    std::vector<Wanted> m_wanted;
};

}  // namespace vyr_cli
