// A progress line on standard error while files are converted: shown only
// when standard error is a terminal, the work has lasted a second, and it
// was not silenced; redrawn at most ten times a second.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

namespace vyr_cli {

class Progress {
public:
    Progress(int files, bool enabled);
    // A file of `rows` rows was opened.
    void AddRows(long long rows);
    // `rows` more rows were written.
    void RowsWritten(long long rows);
    // A file is done, converted or not.
    void FileDone();
    // Prints a line on standard output (or standard error), clear of the bar.
    void Print(const std::string& line, bool toError);
    // Removes the bar.
    void Finish();

private:
    void Draw(std::chrono::steady_clock::time_point now);
    void Clear();

    const int m_files;
    const bool m_enabled;
    const std::chrono::steady_clock::time_point m_start;
    std::atomic<long long> m_rows{0}, m_written{0};
    std::atomic<int> m_filesDone{0};
    std::mutex m_draw;
    std::chrono::steady_clock::time_point m_lastDraw;
    bool m_shown = false;
};

}  // namespace vyr_cli
