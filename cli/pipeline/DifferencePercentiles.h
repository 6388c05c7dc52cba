// Percentiles of many colour differences in one pass over them, in memory
// that does not grow with their number: the values themselves while they
// are few enough, sorted exactly; beyond, a histogram of fine bins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vyr_cli {

// The nearest-rank percentile's index (from 0) among n sorted values: the
// smallest value with at least p of the values at or below it.
std::size_t NearestRank(std::size_t n, double p);

// The histogram's bins: 2^-14 wide from 0 to 4; from 4 to 1024 each
// power-of-two range cut into 65536 bins (the float's exponent and its 16
// high mantissa bits), 2^-14 wide from 4 to 8, 2^-13 from 8 to 16 and so on;
// one bin for 1024 and above. A percentile is its bin's middle, so it is at
// most 2^-15 (0.0000306) from the exact value below 8 and at most 2^-17 of
// the value above; in the last bin it is the largest value. 4.5 MB of
// counts, whatever the number of values. Negative values and NaN count as 0.
class DifferencePercentiles {
public:
    // For `count` values to come: up to `keptAtMost` of them are kept and
    // their percentiles found exactly; more are counted in the histogram.
    DifferencePercentiles(std::size_t count, std::size_t keptAtMost);
    void Add(const float* values, std::size_t n);
    // The nearest-rank percentile p (0..1) of the values added so far.
    double Percentile(double p);
    bool Exact() const { return m_counts.empty(); }

private:
    static std::size_t BinOf(float v);
    static double MiddleOf(std::size_t bin);

    std::vector<float> m_kept;
    std::vector<uint64_t> m_counts;
    std::size_t m_added = 0;
    float m_largest = 0;
};

}  // namespace vyr_cli
