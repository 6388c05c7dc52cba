/*
 * Collects values through Add and answers percentiles from either the values themselves or a
 * histogram. The constructor chooses between the two from the announced count, and the choice
 * holds for the object's life: a non-empty m_counts means histogram. Above 4 the bins are cut from
 * the bit pattern of the float, so a bin is found with a subtraction and a shift instead of a
 * logarithm.
 */
#include "cli/pipeline/DifferencePercentiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vyr_cli {
namespace {

constexpr double kLinearTop = 4.0, kLinearSteps = 16384.0;  // bins of 2^-14 below 4
constexpr std::size_t kLinearBins = std::size_t(kLinearTop * kLinearSteps);
constexpr uint32_t kFourBits = 0x40800000u;  // 4.0f
constexpr int kDroppedBits = 7;              // of the mantissa's 23: 16 are kept
constexpr uint32_t kTopBits = 0x44800000u;   // 1024.0f
// Eight doublings from 4 to 1024 at 65536 bins each, 524288 in all.
constexpr std::size_t kLogBins = (kTopBits - kFourBits) >> kDroppedBits;
constexpr std::size_t kBins = kLinearBins + kLogBins + 1;  // and the bin of 1024 and above

uint32_t BitsOf(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

float FloatOf(uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace

// For n = 10 and p = 0.95 the rank is ceil(9.5) = 10, so index 9; p = 0 is raised to rank 1, index
// 0. n must be at least 1, as the final subtraction would wrap.
std::size_t NearestRank(std::size_t n, double p) {
    const std::size_t rank = std::size_t(std::ceil(p * double(n)));
    return std::min(n, std::max<std::size_t>(1, rank)) - 1;
}

DifferencePercentiles::DifferencePercentiles(std::size_t count, std::size_t keptAtMost) {
    if (count <= keptAtMost) m_kept.reserve(count);
    else m_counts.assign(kBins, 0);
}

std::size_t DifferencePercentiles::BinOf(float v) {
    // Written as a negation so that NaN, which fails every comparison, lands here too.
    if (!(v > 0)) return 0;
    if (v < float(kLinearTop)) return std::min(kLinearBins - 1, std::size_t(double(v) * kLinearSteps));
    const uint32_t bits = BitsOf(v);
    if (bits >= kTopBits) return kBins - 1;  // and infinity
    // Bit patterns of positive floats rise with their values, so 4.0 gives bin 65536 and 8.0 gives
    // bin 131072.
    return kLinearBins + ((bits - kFourBits) >> kDroppedBits);
}

double DifferencePercentiles::MiddleOf(std::size_t bin) {
    if (bin < kLinearBins) return (double(bin) + 0.5) / kLinearSteps;
    const uint32_t low = kFourBits + (uint32_t(bin - kLinearBins) << kDroppedBits);
    const uint32_t high = low + (1u << kDroppedBits);
    return (double(FloatOf(low)) + double(FloatOf(high))) / 2;
}

void DifferencePercentiles::Add(const float* values, std::size_t n) {
    m_added += n;
    if (Exact()) {
        m_kept.insert(m_kept.end(), values, values + n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        ++m_counts[BinOf(values[i])];
        if (values[i] > m_largest) m_largest = values[i];
    }
}

double DifferencePercentiles::Percentile(double p) {
    if (m_added == 0) return 0;
    const std::size_t rank = NearestRank(m_added, p);
    if (Exact()) {
        // Reorders m_kept, which does no harm to later calls or additions because its order
        // carries no meaning.
        std::nth_element(m_kept.begin(), m_kept.begin() + std::ptrdiff_t(rank), m_kept.end());
        return m_kept[rank];
    }
    // Stops at the first bin whose running total passes the rank: with counts 3, 0, 2 and rank 3
    // it is bin 2.
    std::size_t below = 0, bin = 0;
    while (bin + 1 < kBins && below + m_counts[bin] <= rank) below += m_counts[bin++];
    // The last bin has no upper edge and so no middle.
    if (bin == kBins - 1) return m_largest;
    // A bin's middle may lie past every value in it: never above the largest.
    return std::min(MiddleOf(bin), double(m_largest));
}

}  // namespace vyr_cli
