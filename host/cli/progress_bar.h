// A progress bar on standard error, drawn only when standard error is a
// terminal, and wiped when done.
#pragma once

#include <chrono>
#include <cstdint>

namespace tbhost {

class ProgressBar {
public:
    ProgressBar(std::int64_t totalFrames, std::uint32_t sampleRate);
    ~ProgressBar() { finish(); }

    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(std::int64_t framesDone);
    void finish();

private:
    std::int64_t total;
    std::uint32_t rate;
    bool enabled;
    bool drawn = false;
    int lastPermille = -1;
    std::chrono::steady_clock::time_point lastDraw;
};

}  // namespace tbhost
