/*
 * Finds exact values at given ranks by counting instead of sorting. Want uses the first pass's
 * table to turn a rank into a group and a remainder, CountLow fills a second table for that group,
 * and Value walks it to rebuild the float's bits. The calls must come in that order, with each
 * pass complete before the next step.
 */
#include "cli/pipeline/RankTable.h"

#include <algorithm>
#include <cmath>

namespace vyr_cli {

// For n = 10 and p = 0.25, ceil(2.5) = 3 gives index 2; p = 0 is lifted to rank 1. n must be at
// least 1, because 1 is subtracted from an unsigned number.
std::size_t NearestRank(std::size_t n, double p) {
    const std::size_t rank = std::size_t(std::ceil(p * double(n)));
    return std::min(n, std::max<std::size_t>(1, rank)) - 1;
}

RankTable::RankTable() : m_high(kGroups, 0) {}

void RankTable::Want(std::size_t rank) {
    std::size_t below = 0;
    uint32_t group = 0;
    while (group + 1 < kGroups && below + m_high[group] <= rank) below += m_high[group++];
    bool counted = false;
    for (const Wanted& w : m_wanted) counted = counted || w.group == group;
    // The remainder is the rank less all values in lower groups: with counts 3 and 5 in the first
    // two groups, rank 4 falls in the second with remainder 1.
    m_wanted.push_back({group, rank - below, std::vector<uint64_t>()});
    // Only the first request for a group gets a table. CountLow and CountsOf both stop at the
    // first match, so they reach that same one.
    if (!counted) m_wanted.back().low.assign(kGroups, 0);
}

void RankTable::CountLow(float v) {
    const uint32_t bits = Bits(v);
    for (Wanted& w : m_wanted)
        if (w.group == bits >> 16) {
            ++w.low[bits & 0xFFFF];
            return;
        }
}

const RankTable::Wanted& RankTable::CountsOf(uint32_t group) const {
    for (const Wanted& w : m_wanted)
        if (w.group == group) return w;
    return m_wanted.front();
}

float RankTable::Value(std::size_t i) const {
    const Wanted& w = m_wanted[i];
    const std::vector<uint64_t>& low = CountsOf(w.group).low;
    std::size_t below = 0;
    uint32_t at = 0;
    while (at + 1 < kGroups && below + low[at] <= w.within) below += low[at++];
    const uint32_t bits = (w.group << 16) | at;
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace vyr_cli
