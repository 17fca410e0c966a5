/*
 * Draws a one-line render progress bar and redraws it in place with a carriage return. Each update
 * is reduced to thousandths of the expected length, which limits how often the terminal is written
 * to; finishing erases the line if one was drawn.
 */
#include "progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace tbhost {

namespace {

constexpr int kBarWidth = 40;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

ProgressBar::ProgressBar(std::int64_t totalFrames, std::uint32_t sampleRate)
    : total(totalFrames), rate(sampleRate), enabled(isatty(STDERR_FILENO) == 1) {}

void ProgressBar::update(std::int64_t framesDone) {
    if (!enabled || total <= 0) {
        return;
    }
    // A render may run on past the expected total (the tail until quiet).
    int permille = static_cast<int>(std::min<std::int64_t>(framesDone, total) * 1000 / total);
    auto now = std::chrono::steady_clock::now();
    bool last = framesDone >= total;
    // An unchanged permille is skipped even at the end; otherwise the first and last draws ignore
    // the 100 ms limit.
    if (permille == lastPermille || (!last && drawn && now - lastDraw < kRedrawInterval)) {
        return;
    }
    lastPermille = permille;
    lastDraw = now;
    // Rounds down: 390 permille gives 15 of the 40 cells.
    int filled = permille * kBarWidth / 1000;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '-');
    std::fprintf(stderr, "\rrendering [%s] %3d%%  %.1f / %.1f s", bar.c_str(), permille / 10,
                 static_cast<double>(framesDone) / rate, static_cast<double>(total) / rate);
    std::fflush(stderr);
    drawn = true;
}

void ProgressBar::finish() {
    if (drawn) {
        // ESC [ K erases from the cursor to the end of the line.
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        drawn = false;
    }
}

}  // namespace tbhost
