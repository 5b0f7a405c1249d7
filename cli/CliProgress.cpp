// A progress bar on the terminal, for the long exports.
#include "CliProgress.h"

#include "files/FormatNumber.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Stderr.h"

namespace
{
using Clock = std::chrono::steady_clock;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::string Rate(double perSecond)
{
    return ScaledText(perSecond, {{1e6, "%.1f M points/s"}, {1e3, "%.1f k points/s"}, {1, "%.0f points/s"}});
}
}

// Without a positive total there is nothing to measure against, so such a bar stays off even when
// `enabled` is true.
CliProgress::CliProgress(bool enabled, double totalPoints)
    : m_enabled(enabled && totalPoints > 0), m_total(static_cast<long long>(totalPoints)), m_start(Clock::now()), m_lastDraw(m_start)
{
}

CliProgress::~CliProgress()
{
    Clear();
}

// For 50 of 200 points after 10 seconds the fraction is 0.25, so 7 of the 30 places are filled
// (7.5 cut down), the rate is 5 points a second, and the 150 points to go give "0:30 left".
std::string CliProgress::Text(double done, double total, double seconds)
{
    // Capped at 1 because Shrink can bring the total below what is already done; an uncapped
    // fraction would ask for a padding string of negative length.
    const double fraction = total > 0 ? std::min(1.0, done / total) : 0;
    const int width = 30;
    const int filled = static_cast<int>(fraction * width);
    std::string bar = "[" + std::string(filled, '#') + std::string(width - filled, ' ') + "]";
    char text[160];
    const double rate = seconds > 0 ? done / seconds : 0;
    if (rate > 0 && fraction > 0)
    {
        const long left = std::lround((total - done) / rate);
        std::snprintf(text, sizeof text, "%s %3d%%  %s  %ld:%02ld left", bar.c_str(),
                      static_cast<int>(fraction * 100), Rate(rate).c_str(), left / 60, left % 60);
    }
    else
        std::snprintf(text, sizeof text, "%s %3d%%", bar.c_str(), static_cast<int>(fraction * 100));
    return text;
}

void CliProgress::Draw()
{
    if (!m_enabled)
        return;
    const auto now = Clock::now();
    // The first draw, and the first one after a Clear, does not wait, since m_drawn is false then.
    if (m_drawn && now - m_lastDraw < kRedrawInterval)
        return;
    m_lastDraw = now;
    m_drawn = true;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    Stderr::ShowBar(Text(static_cast<double>(m_done.load()), static_cast<double>(m_total.load()), seconds));
}

void CliProgress::Clear()
{
    // A second call does nothing, such as the destructor's after an explicit Clear.
    if (!m_drawn)
        return;
    Stderr::ClearBar();
    m_drawn = false;
}
