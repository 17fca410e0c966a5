// The bundle's DSP library instantiated on several threads at once, as hosts
// loading a session do: every instance is made, plays a cycle and goes. The
// library is opened straight from the built bundle (no LV2 world is read).
// The ThreadSanitizer build runs this test too, which catches any state the
// instantiations share without synchronisation.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lv2_bundle_layout.h"

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 6;
constexpr std::uint32_t kFrames = 64;

// A URID map that several instances may call at once.
class SharedUridMap {
public:
    SharedUridMap() : feature{LV2_URID__map, &mapData} {}
    const LV2_Feature* mapFeature() const { return &feature; }

private:
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri) {
        auto* self = static_cast<SharedUridMap*>(handle);
        std::lock_guard<std::mutex> lock(self->mutex);
        for (std::size_t i = 0; i < self->uris.size(); ++i) {
            if (self->uris[i] == uri) {
                return static_cast<LV2_URID>(i + 1);
            }
        }
        self->uris.emplace_back(uri);
        return static_cast<LV2_URID>(self->uris.size());
    }

    std::mutex mutex;
    std::vector<std::string> uris;
    LV2_URID_Map mapData{this, map};
    LV2_Feature feature;
};

struct DspLibrary {
    void* handle = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    ~DspLibrary() {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
};

// One instance from start to end: instantiate, connect, activate, one cycle
// with its MIDI input empty. Answers whether all of it worked.
bool playOneInstance(const LV2_Descriptor* descriptor, const std::string& bundle,
                     const LV2_Feature* const* features) {
    LV2_Handle instance = descriptor->instantiate(descriptor, 44100.0, bundle.c_str(), features);
    if (instance == nullptr) {
        return false;
    }
    float controls[tblv2::kParameterCount] = {};
    for (std::uint32_t i = 0; i < tblv2::kParameterCount; ++i) {
        descriptor->connect_port(instance, i, &controls[i]);
    }
    LV2_Atom_Sequence midiIn{};
    midiIn.atom.size = sizeof(LV2_Atom_Sequence_Body);
    descriptor->connect_port(instance, tblv2::kMidiInPort, &midiIn);
    std::vector<float> left(kFrames), right(kFrames);
    descriptor->connect_port(instance, tblv2::kLeftOutPort, left.data());
    descriptor->connect_port(instance, tblv2::kRightOutPort, right.data());
    if (descriptor->activate != nullptr) {
        descriptor->activate(instance);
    }
    descriptor->run(instance, kFrames);
    if (descriptor->deactivate != nullptr) {
        descriptor->deactivate(instance);
    }
    descriptor->cleanup(instance);
    return true;
}

TEST(Lv2InstantiateThreads, InstancesMadeAtOnceAllWork) {
    const std::string bundle = std::string(TONEBIRD_LV2_FOLDER) + "/" + tblv2::kBundleFolder + "/";
    DspLibrary library;
    library.handle = dlopen((bundle + tblv2::kDspBinary).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library.handle, nullptr) << dlerror();
    auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library.handle, "lv2_descriptor"));
    ASSERT_NE(entry, nullptr);
    library.descriptor = entry(0);
    ASSERT_NE(library.descriptor, nullptr);

    SharedUridMap urids;
    const LV2_Feature* features[] = {urids.mapFeature(), nullptr};
    std::atomic<int> ready{0};
    std::atomic<int> worked{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                // All threads of a round leave this wait together.
                ready.fetch_add(1);
                while (ready.load() < kThreads * (round + 1)) {
                    std::this_thread::yield();
                }
                if (playOneInstance(library.descriptor, bundle, features)) {
                    worked.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(worked.load(), kThreads * kRounds);
}

}  // namespace
