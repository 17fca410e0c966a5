// Folders for one run of tonebird-host render: inputs, an output folder that
// must hold nothing but what the command wrote, and its logs.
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

// Gives each test its own temporary folder, runs the command in a child process and reads back
// what it wrote. A test builds MIDI bytes with notesFile, stores them with input, names a target
// with output and calls render, then checks the target with readSoundFile and the leftovers with
// outputFolder. The path in root ties these steps together: it is set before the test body and its
// folder is removed afterwards.
class RenderCliTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps apart test programs running at the same time, the counter the tests
        // within one process.
        static std::atomic<int> counter{0};
        root = std::filesystem::temp_directory_path() /
               ("render_cli_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(root / "in");
        std::filesystem::create_directories(root / "out");
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::string input(const std::string& name, const smf::Bytes& bytes) {
        std::string path = (root / "in" / name).string();
        // The stream is a temporary, so the file is flushed and closed when this statement ends,
        // before a child process opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string output(const std::string& name) const { return (root / "out" / name).string(); }

    // Runs tonebird-host render with args to its end (within the limit).
    tbtest::ProgramResult render(std::vector<std::string> args,
                                 const std::vector<std::string>& environment = {}) {
        args.insert(args.begin(), {TONEBIRD_HOST_PATH, "render"});
        return tbtest::runProgram(args, environment);
    }

    std::vector<std::string> outputFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root / "out")) {
            names.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified; sorting lets a test compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path root;
};

// 120 bpm at 480 ticks a quarter: a tick lasts 1/960 s.
inline smf::Bytes notesFile(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& notes,
                            std::uint8_t note = 60) {
    // notes: (on tick, off tick) pairs in time order, not overlapping
    smf::Bytes events;
    std::uint32_t now = 0;
    // MIDI stores distances between events, so now holds the last note-off: (0, 240) and (300,
    // 480) give the deltas 0, 240, 60 and 180. An overlap would wrap the unsigned difference.
    for (auto [on, off] : notes) {
        events = smf::join({events, smf::event(on - now, {0x90, note, 100}),
                            smf::event(off - on, {0x80, note, 0})});
        now = off;
    }
    return smf::singleTrackFile(events);
}

struct SoundFile {
    // Zeroed because libsndfile expects format to be 0 when it opens a file for reading.
    SF_INFO info{};
    std::vector<std::vector<float>> channels;
};

inline bool readSoundFile(const std::string& path, SoundFile* sound) {
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sound->info);
    if (file == nullptr) {
        return false;
    }
    std::vector<float> interleaved(static_cast<std::size_t>(sound->info.frames) *
                                   sound->info.channels);
    // This call counts frames, not samples, hence a buffer of frames times channels.
    sf_count_t read = sf_readf_float(file, interleaved.data(), sound->info.frames);
    sf_close(file);
    sound->channels.assign(static_cast<std::size_t>(sound->info.channels), {});
    for (sf_count_t i = 0; i < read; ++i) {
        for (int c = 0; c < sound->info.channels; ++c) {
            sound->channels[c].push_back(interleaved[i * sound->info.channels + c]);
        }
    }
    // Fewer frames than the header claims count as failure, though those read stay in channels.
    return read == sound->info.frames;
}

// The first sample whose magnitude exceeds threshold, or -1.
inline std::int64_t firstSoundAt(const std::vector<float>& samples, std::size_t from = 0,
                                 float threshold = 0.0f) {
    // The index returned counts from the start of samples, even when the search begins later.
    for (std::size_t i = from; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > threshold) {
            return static_cast<std::int64_t>(i);
        }
    }
    return -1;
}

}  // namespace tbhost
