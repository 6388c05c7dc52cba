/*
 * Adds up rows from the converting threads in atomic counters and turns them into a bar on
 * standard error. One mutex covers the bar's state and its drawing, and Draw and Clear expect the
 * caller to hold it.
 */
#include "cli/commands/convert/Progress.h"

#include <cstdio>

namespace vyr_cli {
namespace {

constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;

}  // namespace

Progress::Progress(int files, bool enabled)
    : m_files(files), m_enabled(enabled), m_start(std::chrono::steady_clock::now()) {}

void Progress::AddRows(long long rows) { m_rows += rows; }

void Progress::RowsWritten(long long rows) {
    m_written += rows;
    if (!m_enabled) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_start < kQuietStart) return;
    // A thread that finds the bar busy skips its redraw instead of waiting; m_lastDraw is read
    // only once the lock is held.
    std::unique_lock<std::mutex> lock(m_draw, std::try_to_lock);
    if (lock.owns_lock() && now - m_lastDraw >= kRedraw) Draw(now);
}

void Progress::FileDone() { ++m_filesDone; }

void Progress::Print(const std::string& line, bool toError) {
    std::lock_guard<std::mutex> lock(m_draw);
    Clear();
    std::fprintf(toError ? stderr : stdout, "%s\n", line.c_str());
    std::fflush(toError ? stderr : stdout);
}

void Progress::Finish() {
    std::lock_guard<std::mutex> lock(m_draw);
    Clear();
}

void Progress::Draw(std::chrono::steady_clock::time_point now) {
    const long long rows = m_rows.load();
    const double fraction = rows > 0 ? double(m_written.load()) / double(rows) : 0.0;
    char bar[kBarWidth + 1];
    // Rounds down: 250 of 1000 rows fill 7 of the 30 places and show 25%.
    const int filled = int(fraction * kBarWidth);
    for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    std::fprintf(stderr, "\r[%s] %3d%%", bar, int(fraction * 100));
    if (m_files > 1) std::fprintf(stderr, "  %d of %d files", m_filesDone.load(), m_files);
    std::fflush(stderr);
    m_lastDraw = now;
    m_shown = true;
}

void Progress::Clear() {
    // With no bar on screen nothing is written, so a run that never drew one gets no stray
    // carriage returns.
    if (!m_shown) return;
    std::fprintf(stderr, "\r%*s\r", kBarWidth + 30, "");
    std::fflush(stderr);
    m_shown = false;
}

}  // namespace vyr_cli
