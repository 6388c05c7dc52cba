// The ratio reporting every benchmark program shares.
//
// RatioReporter prints the usual console table and keeps each benchmark's
// real time per iteration and its items per second: the median when the runs
// are repeated (--benchmark_repetitions), else the single run's. The programs
// print their ratios from it after the table.
//
// TimePaired times two operations in alternating rounds, which holds up
// better on a busy machine than two separate runs: whatever slows one round
// slows both sides of it.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vyr_bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Result {
        double seconds = 0;         // real time per iteration
        double itemsPerSecond = 0;  // all threads together; 0 when not counted
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.str();
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!median && (run.run_type != Run::RT_Iteration || medians_.count(name))) continue;
            if (median) medians_.insert(name);
            Result& r = results_[name];
            r.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const auto items = run.counters.find("items_per_second");
            r.itemsPerSecond = items != run.counters.end() ? double(items->second.value) : 0.0;
        }
    }

    // The result of the benchmark named `name`, or else of the first whose
    // name continues `name` with '/' ("BM_Copy" finds
    // "BM_Copy/min_time:1.000/real_time"); null when none ran.
    const Result* Find(const std::string& name) const {
        const auto exact = results_.find(name);
        if (exact != results_.end()) return &exact->second;
        const std::string prefix = name + "/";
        const auto first = results_.lower_bound(prefix);
        if (first != results_.end() && first->first.compare(0, prefix.size(), prefix) == 0) return &first->second;
        return nullptr;
    }
    // Seconds per iteration, 0 when the benchmark did not run.
    double Seconds(const std::string& name) const {
        const Result* r = Find(name);
        return r ? r->seconds : 0.0;
    }
    double ItemsPerSecond(const std::string& name) const {
        const Result* r = Find(name);
        return r ? r->itemsPerSecond : 0.0;
    }
    // Every result by full benchmark name, in name order.
    const std::map<std::string, Result>& Results() const { return results_; }

private:
    std::map<std::string, Result> results_;
    std::set<std::string> medians_;
};

// Seconds of each round of two operations run alternately, first then second.
struct PairedTimes {
    std::vector<double> first, second;
    double BestFirst() const { return *std::min_element(first.begin(), first.end()); }
    double BestSecond() const { return *std::min_element(second.begin(), second.end()); }
};

inline PairedTimes TimePaired(const std::function<void()>& first, const std::function<void()>& second,
                              int rounds = 5) {
    using Clock = std::chrono::steady_clock;
    PairedTimes times;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = Clock::now();
        first();
        const auto t1 = Clock::now();
        second();
        const auto t2 = Clock::now();
        times.first.push_back(std::chrono::duration<double>(t1 - t0).count());
        times.second.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    return times;
}

}  // namespace vyr_bench
