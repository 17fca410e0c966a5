// tonebird-host run as a user runs it, through tbtest::ChildProcess: what it
// printed and how it ended, within a time limit.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "smf_bytes.h"

namespace tbhost {

// Starts the host binary as a child process under a two-minute limit, reads sound files back into
// memory and gives each test a scratch folder. A test can write its input with
// HostFolderTest::file, hand the returned path to runHost, check the HostRun, then load a file the
// host wrote through readSound and query the Sound. Failures come back as values (status -1 or
// false) rather than as exceptions or test failures, so the caller has to check them.
constexpr int kHostTimeLimitMs = 120000;

struct HostRun {
    int status = -1;  // exit status, -1 when killed or still running at the limit
    std::string out;
    std::string err;
};

inline HostRun runHost(const std::vector<std::string>& args,
                       const std::vector<std::string>& setVariables = {},
                       const std::vector<std::string>& unsetVariables = {}) {
    std::vector<std::string> argv = {TONEBIRD_HOST_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    tbtest::ChildProcess host;
    HostRun run;
    // A failed start leaves status at -1, the same value as a run past the limit; the text put in
    // err tells the two apart.
    if (!host.start(argv, setVariables, unsetVariables)) {
        run.err = "could not start " + argv[0];
        return run;
    }
    bool ended = host.waitForExit(kHostTimeLimitMs);
    run.status = ended ? host.exitCode() : -1;
    run.out = host.out;
    run.err = host.err;
    return run;
}

// A sound file read whole: its format and its samples, interleaved, as
// floats (full scale 1) and, for integer files, as 16-bit steps.
struct Sound {
    SF_INFO info{};
    std::vector<float> samples;
    std::vector<short> steps;

    // The channel-0 index of the first sample above threshold, or -1.
    std::int64_t firstAbove(float threshold, std::int64_t fromFrame = 0) const {
        // Samples are interleaved, so frame f of channel 0 sits at f * channels. In a stereo file,
        // fromFrame 3 starts at index 6 and steps by 2; a hit at index 10 returns frame 5. The
        // other channels are not looked at.
        for (std::size_t i = static_cast<std::size_t>(fromFrame) * info.channels;
             i < samples.size(); i += static_cast<std::size_t>(info.channels)) {
            if (std::fabs(samples[i]) > threshold) {
                return static_cast<std::int64_t>(i) / info.channels;
            }
        }
        return -1;
    }
    float peak() const {
        float peak = 0.0f;
        for (float sample : samples) {
            peak = std::max(peak, std::fabs(sample));
        }
        return peak;
    }
};

inline bool readSound(const std::string& path, Sound* sound) {
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sound->info);
    if (file == nullptr) {
        return false;
    }
    auto count = static_cast<std::size_t>(sound->info.frames) * sound->info.channels;
    sound->samples.assign(count, 0.0f);
    sound->steps.assign(count, 0);
    // The sf_readf functions count frames, not single samples, so the result is compared with
    // info.frames although the buffers hold frames * channels items.
    bool whole = sf_readf_float(file, sound->samples.data(), sound->info.frames) ==
                 sound->info.frames;
    // The float pass leaves the read position at the end; without the rewind the second pass would
    // get no frames and whole would turn false.
    sf_seek(file, 0, SEEK_SET);
    whole = whole &&
            sf_readf_short(file, sound->steps.data(), sound->info.frames) == sound->info.frames;
    sf_close(file);
    return whole;
}

// A private folder per test, removed afterwards.
class HostFolderTest : public testing::Test {
protected:
    void SetUp() override {
        // The counter keeps tests of one process apart, the process id keeps test processes
        // running side by side apart.
        static std::atomic<int> counter{0};
        root = std::filesystem::temp_directory_path() /
               ("tonebird_host_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(root);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::string file(const std::string& name, const smf::Bytes& bytes) {
        std::filesystem::path path = root / name;
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary, closed at the end of this statement, so the bytes are written
        // out before the path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    std::string path(const std::string& name) const { return (root / name).string(); }

    std::vector<std::string> namesIn(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
            names.push_back(entry.path().filename().string());
        }
        // directory_iterator gives no fixed order; sorting lets tests compare the list as a whole.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path root;
};

}  // namespace tbhost
