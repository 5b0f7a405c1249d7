#ifndef KV_CLI_PROGRESS_H
#define KV_CLI_PROGRESS_H

#include <atomic>
#include <chrono>
#include <string>

/// A progress bar on standard error, for a terminal only: percent done,
/// rate and time left, redrawn at most ten times a second, and cleared at
/// the end. Work is counted in points (samples written).
class CliProgress
{
public:
    /// `enabled` false (not a terminal, or --quiet) draws nothing.
    CliProgress(bool enabled, double totalPoints);
    ~CliProgress();
    /// Counts `points` more as done; may be called from any thread.
    void Add(double points) { m_done.fetch_add(static_cast<long long>(points)); }
    /// Counts `points` fewer to do: the work turned out smaller than
    /// reckoned (a tile of 3 arc-seconds where 1 was assumed).
    void Shrink(double points) { m_total.fetch_sub(static_cast<long long>(points)); }
    /// The points to do, as reckoned now.
    double Total() const { return static_cast<double>(m_total.load()); }
    /// Redraws the bar if a tenth of a second has passed (one thread only).
    void Draw();
    /// Removes the bar from the terminal.
    void Clear();

    /// The bar's text for `done` of `total` points after `seconds`.
    static std::string Text(double done, double total, double seconds);

private:
    bool m_enabled;
    std::atomic<long long> m_total;
    std::atomic<long long> m_done{0};
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
    bool m_drawn = false;
};

#endif
