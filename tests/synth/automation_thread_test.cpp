// The plug-in with all 128 voices held while another thread moves its
// parameters at random for five seconds, as a host's automation does, and the
// audio thread bends them: no voice's oscillator swings past
// kMaxOscillatorSwing, and every output sample stays within what 128 voices
// can sum to, each at most that (amplitude and velocity are at most 1). Also
// built under ThreadSanitizer (TONEBIRD_TSAN_TESTS), where a data race fails
// it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hosted_effect.h"
#include "plugin_instance.h"
#include "tone_engine.h"
#include "tone_voice.h"
#include "tonebird.h"

namespace {

using tbhost::PluginInstance;

// Answers the plug-in's callbacks without logging them, so that both
// threads may call into the plug-in.
class QuietHost : public tbhost::CallbackResponder {
public:
    VstIntPtr respond(VstInt32 opcode, VstInt32, VstIntPtr, void*, float) override {
        switch (opcode) {
            case audioMasterVersion:
                return 2400;
            case audioMasterGetSampleRate:
                return 44100;
            case audioMasterGetBlockSize:
                return kBlock;
            default:
                return 0;
        }
    }
    static constexpr VstInt32 kBlock = 256;
};

// Floats uniform in [0, 1) from a fixed 64-bit linear congruential sequence.
class SeededValues {
public:
    explicit SeededValues(std::uint64_t seed) : state(seed) {}
    float next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>(state >> 40) * (1.0f / 16777216.0f);
    }

private:
    std::uint64_t state;
};

TEST(AutomationThread, AllVoicesUnderRandomAutomationStayWithinTheirSum) {
    tbtest::HostedEffect<Tonebird> hosted;
    PluginInstance* plugin = hosted.host.get();
    plugin->settings().recordCalls = false;
    plugin->open();
    plugin->setSampleRate(44100.0f);
    plugin->setBlockSize(QuietHost::kBlock);
    plugin->resume();
    QuietHost host;
    plugin->setResponder(&host);
    const ToneEngine& engine = *hosted.effect.getEngine();

    // 128 notes at once, one per voice, in "Blips & Bloops": octave factor
    // 4, the pitch envelope on, so that the high notes sweep across half
    // the sample rate.
    std::vector<VstMidiEvent> chord;
    for (int note = 0; note < 128; ++note) {
        chord.push_back(PluginInstance::midiEvent(0x90, static_cast<unsigned char>(note), 127));
    }
    plugin->sendEvents(chord);

    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};
    std::thread automation([&] {
        SeededValues values(24);
        while (!stop.load(std::memory_order_relaxed)) {
            for (int k = 0; k < 10; ++k) {
                const auto index = static_cast<VstInt32>(values.next() * 12.0f);
                plugin->setParameter(index, values.next());
            }
            changes.fetch_add(10, std::memory_order_relaxed);
            std::this_thread::yield();
        }
    });

    // The sum of 128 floats of at most the bound each, with its rounding.
    const double most = 128.0 * kMaxOscillatorSwing * (1.0 + 1e-4);
    std::vector<float> left(QuietHost::kBlock), right(QuietHost::kBlock);
    float* outputs[2] = {left.data(), right.data()};
    SeededValues bends(7);
    double peak = 0.0;
    double widestState = 0.0;
    long blocks = 0;
    long badSamples = 0;
    float firstBad = 0.0f;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        if (blocks % 8 == 4) {
            const auto msb = static_cast<unsigned char>(bends.next() * 128.0f);
            plugin->sendEvents({PluginInstance::midiEvent(0xE0, 0, msb, 100)});
        }
        plugin->processReplacing(nullptr, outputs, QuietHost::kBlock);
        for (float s : left) {
            const double magnitude = std::fabs(static_cast<double>(s));
            if (!(magnitude <= most)) {
                if (badSamples++ == 0) firstBad = s;
            } else {
                peak = std::max(peak, magnitude);
            }
        }
        for (int v = 0; v < kNumVoices; ++v) {
            const ToneVoice& voice = engine.getVoice(v);
            widestState = std::max({widestState, std::fabs(static_cast<double>(voice.getU())),
                                    std::fabs(static_cast<double>(voice.getW()))});
        }
        ++blocks;
    }
    stop.store(true);
    automation.join();
    plugin->setResponder(nullptr);

    EXPECT_LE(widestState, kMaxOscillatorSwing * (1.0 + 1e-6));
    EXPECT_EQ(badSamples, 0) << "first: " << firstBad << ", beyond " << most;
    EXPECT_GT(peak, 1.0) << "the voices sound";
    EXPECT_GT(blocks, 100);
    EXPECT_GT(changes.load(), 1000);
}

}  // namespace
