// The figures every benchmark program prints after its Google Benchmark
// table (or alone, with --paired).
//
// TimePaired times two operations in alternating rounds, which holds up
// better on a busy machine than two separate runs: whatever slows one round
// slows both sides of it. The figures the programs quote are the median of
// the rounds' ratios with their range (PrintFigure), under the machine's
// description (PrintMachine).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vyr_bench {

// The median and the range of a set of measurements.
struct Spread {
    double median = 0, min = 0, max = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
    Spread s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.min = values.front();
    s.max = values.back();
    return s;
}

// Rounds of every paired figure: VYR_BENCH_ROUNDS from the environment, else 11.
inline int PairedRounds() {
    const char* text = std::getenv("VYR_BENCH_ROUNDS");
    const int rounds = text ? std::atoi(text) : 0;
    return rounds > 0 ? rounds : 11;
}

// Seconds of each round of two operations run alternately.
struct PairedTimes {
    std::vector<double> first, second;
    double BestFirst() const { return *std::min_element(first.begin(), first.end()); }
    double BestSecond() const { return *std::min_element(second.begin(), second.end()); }
    Spread First() const { return SpreadOf(first); }
    Spread Second() const { return SpreadOf(second); }
    // The first's time as a multiple of the second's, round by round: the
    // overhead of the first when both make the same engine call.
    Spread TimeRatio() const {
        std::vector<double> r;
        for (std::size_t i = 0; i < first.size(); ++i) r.push_back(first[i] / second[i]);
        return SpreadOf(r);
    }
    // The first's speed as a multiple of the second's, round by round.
    Spread SpeedRatio() const {
        std::vector<double> r;
        for (std::size_t i = 0; i < first.size(); ++i) r.push_back(second[i] / first[i]);
        return SpreadOf(r);
    }
};

// Runs each operation once untimed (so that neither side pays for touching
// its memory first), then `rounds` rounds of both; the order within a round
// alternates (first then second, then second then first), so that neither
// side always runs on caches the other has just filled.
inline PairedTimes TimePaired(const std::function<void()>& first, const std::function<void()>& second,
                              int rounds = PairedRounds()) {
    using Clock = std::chrono::steady_clock;
    auto seconds = [](const std::function<void()>& run) {
        const auto t0 = Clock::now();
        run();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    first();
    second();
    PairedTimes times;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            times.first.push_back(seconds(first));
            times.second.push_back(seconds(second));
        } else {
            times.second.push_back(seconds(second));
            times.first.push_back(seconds(first));
        }
    }
    return times;
}

// Seconds of `rounds` runs of one operation, after one untimed run.
inline Spread TimeRepeated(const std::function<void()>& run, int rounds = PairedRounds()) {
    using Clock = std::chrono::steady_clock;
    run();
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = Clock::now();
        run();
        times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return SpreadOf(times);
}

inline Spread Scaled(Spread s, double factor) {
    s.median *= factor;
    s.min *= factor;
    s.max *= factor;
    if (s.min > s.max) std::swap(s.min, s.max);
    return s;
}

// One figure: "what   median [min-max] unit".
inline void PrintFigure(const std::string& what, const Spread& s, const char* unit = "", int decimals = 2) {
    std::printf("  %-70s %8.*f [%.*f-%.*f]%s\n", what.c_str(), decimals, s.median, decimals, s.min, decimals,
                s.max, unit);
    std::fflush(stdout);
}

// The processor as lscpu names it, the cores and the load, once per program.
inline void PrintMachine() {
    std::string model = "unknown";
    if (FILE* lscpu = popen("lscpu 2>/dev/null", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, lscpu)) {
            std::string text(line);
            if (text.rfind("Model name:", 0) != 0) continue;
            const std::size_t start = text.find_first_not_of(" \t", 11);
            model = start == std::string::npos ? "" : text.substr(start);
            while (!model.empty() && (model.back() == '\n' || model.back() == ' ')) model.pop_back();
            break;
        }
        pclose(lscpu);
    }
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    std::printf("machine: %s, %u hardware threads, load %.1f\n", model.c_str(), std::thread::hardware_concurrency(),
                load);
}

// The heading of a program's paired figures.
inline void PrintPairedHeading() {
    std::printf("\npaired figures: median [min-max] of %d alternating rounds\n", PairedRounds());
    PrintMachine();
}

// What a program runs: the Google Benchmark table unless --paired (taken out
// of the arguments) asks for the paired figures only; the paired figures
// unless a --benchmark_filter picks part of the table.
struct Parts {
    bool table = true, paired = true;
};

inline Parts ChooseParts(int& argc, char** argv) {
    Parts parts;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--paired") == 0) {
            parts.table = false;
            continue;
        }
        if (std::strncmp(argv[i], "--benchmark_filter", 18) == 0) parts.paired = false;
        argv[kept++] = argv[i];
    }
    argc = kept;
    if (!parts.table) parts.paired = true;
    return parts;
}

}  // namespace vyr_bench
