// A small LV2 host on lilv for the tests: the world loaded from a private
// folder (the built bundle and the LV2 vocabularies, nothing else the machine
// has), a URID map, and one instance of the instrument with every port's
// buffer, run cycle by cycle.
#pragma once

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lv2_bundle_layout.h"
#include "lv2_world_folder.h"

namespace tblv2test {

// One MIDI message at a frame of its cycle (the frame may lie past the cycle:
// the hostile cases).
struct MidiAt {
    std::int64_t frame;
    std::vector<std::uint8_t> bytes;
};

// Every URI the host was asked for, with its number (from 1).
class UridMap {
public:
    UridMap();
    UridMap(const UridMap&) = delete;
    UridMap& operator=(const UridMap&) = delete;

    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID urid) const;
    LV2_URID_Map* mapFeature() { return &mapData; }
    LV2_URID_Unmap* unmapFeature() { return &unmapData; }

private:
    std::vector<std::string> uris;
    LV2_URID_Map mapData;
    LV2_URID_Unmap unmapData;
};

// The lilv world with the instrument's bundle in it.
class Lv2World {
public:
    // Loads every bundle of folder (by default the process's private world:
    // the build's bundle and the vocabularies) and nothing else.
    explicit Lv2World(const Lv2WorldFolder& folder = Lv2WorldFolder::standard());
    // Loads every bundle of lv2Path (folders separated by ':') alone.
    explicit Lv2World(const std::string& lv2Path);
    ~Lv2World();
    Lv2World(const Lv2World&) = delete;
    Lv2World& operator=(const Lv2World&) = delete;

    LilvWorld* world() const { return lilvWorld; }
    // The instrument, or null when the world does not have it.
    const LilvPlugin* plugin() const { return instrument; }
    // Why the world is incomplete (its folder's fault); empty when it is not.
    const std::string& folderError() const { return folderFault; }
    UridMap& urids() { return uridMap; }
    LilvNode* uri(const char* text) const { return lilv_new_uri(lilvWorld, text); }

private:
    LilvWorld* lilvWorld;
    const LilvPlugin* instrument = nullptr;
    std::string folderFault;
    UridMap uridMap;
};

// One instance of the instrument with its port buffers.
class Lv2TestInstance {
public:
    // maxBlockLength 0: the host announces no block length at all.
    Lv2TestInstance(Lv2World& world, double sampleRate, std::int32_t maxBlockLength = 512,
                    bool connectNow = true);
    ~Lv2TestInstance();
    Lv2TestInstance(const Lv2TestInstance&) = delete;
    Lv2TestInstance& operator=(const Lv2TestInstance&) = delete;

    bool valid() const { return instance != nullptr; }
    UridMap& worldUrids() { return world.urids(); }
    LilvInstance* lilvInstance() const { return instance; }

    // Connects every port to this host's buffers (done by the constructor
    // unless connectNow is false, then by this call).
    void connectAll();
    void connect(std::uint32_t port, void* data);
    void activate();
    void deactivate();
    // The index of the port with this symbol; -1 when there is none.
    int portIndex(const char* symbol) const;

    // One cycle: the events into the input sequence (in the order given),
    // then run. The cycle's output is in left and right, the echoed MIDI in
    // echoed; the output buffers are made frames long.
    void run(std::uint32_t frames, const std::vector<MidiAt>& events = {});
    // run in its two halves around the plug-in's own run, for a test that
    // watches only the plug-in: buffers and input before, echoes after.
    void prepareCycle(std::uint32_t frames, const std::vector<MidiAt>& events);
    void finishCycle();

    float controls[tblv2::kParameterCount] = {};
    std::vector<float> left;
    std::vector<float> right;
    std::vector<MidiAt> echoed;
    // Capacity of the MIDI output buffer in bytes (a test may shrink it).
    std::uint32_t midiOutCapacity = 8192;

private:
    void writeInputSequence(const std::vector<MidiAt>& events);

    Lv2World& world;
    LilvInstance* instance = nullptr;
    std::vector<std::uint64_t> midiIn;   // 8-byte aligned sequence storage
    std::vector<std::uint64_t> midiOut;
    LV2_URID sequenceType;
    LV2_URID midiEventType;
};

// Writes a port value into an Lv2TestInstance's controls, for lilv_state_restore.
void setPortValue(const char* symbol, void* instance, const void* value, std::uint32_t size,
                  std::uint32_t type);
// Answers an Lv2TestInstance's control value, for lilv_state_new_from_instance.
const void* getPortValue(const char* symbol, void* instance, std::uint32_t* size,
                         std::uint32_t* type);

}  // namespace tblv2test
