/*
 * Drives an LV2 instrument through lilv the way a host would. A world loads the bundles on a given
 * path and looks the instrument up, and an instance created in it owns the port buffers. In each
 * cycle the events are packed into an atom sequence, the plug-in runs, and the sequence it wrote
 * is unpacked into echoed. World and instance share one URID map, so the type numbers compared
 * here are those the plug-in was given. The world has to outlive its instances.
 */
#include "lv2_test_host.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>

#include <cstring>

namespace tblv2test {

namespace {

// The atom header, the sequence body and a cycle's padded events have to fit in this.
constexpr std::size_t kMidiInBytes = 65536;

LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<UridMap*>(handle)->map(uri);
}

const char* unmapUrid(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    return static_cast<UridMap*>(handle)->unmap(urid);
}

// Rounds up to a multiple of 8, the alignment of events in an atom sequence: 3 gives 8, 8 stays 8,
// 0 stays 0.
std::uint32_t padded(std::uint32_t size) { return (size + 7u) & ~7u; }

}  // namespace

// Both feature structs carry this object's address as their handle, so a copy would still call
// into the original.
UridMap::UridMap() : mapData{this, mapUri}, unmapData{this, unmapUrid} {}

// A URID is the position in uris plus one, which leaves 0 free as LV2's "no URID". Entries are not
// removed or reordered, so a number once given stays valid.
LV2_URID UridMap::map(const char* uri) {
    for (std::size_t i = 0; i < uris.size(); ++i) {
        if (uris[i] == uri) {
            return static_cast<LV2_URID>(i + 1);
        }
    }
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
}

const char* UridMap::unmap(LV2_URID urid) const {
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

// The folder is loaded even if it reports an error, so callers look at folderError as well as
// plugin.
Lv2World::Lv2World(const Lv2WorldFolder& folder) : Lv2World(folder.path()) {
    folderFault = folder.error();
}

Lv2World::Lv2World(const std::string& lv2Path) : lilvWorld(lilv_world_new()) {
    LilvNode* path = lilv_new_string(lilvWorld, lv2Path.c_str());
    // Has to come before lilv_world_load_all, which would otherwise search the default LV2 path.
    lilv_world_set_option(lilvWorld, LILV_OPTION_LV2_PATH, path);
    lilv_node_free(path);
    lilv_world_load_all(lilvWorld);
    LilvNode* pluginUri = uri(tblv2::kPluginUri);
    instrument = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(lilvWorld), pluginUri);
    lilv_node_free(pluginUri);
}

Lv2World::~Lv2World() { lilv_world_free(lilvWorld); }

// Without a plug-in, or when instantiation fails, the constructor returns early with instance
// still null, which valid() reports.
Lv2TestInstance::Lv2TestInstance(Lv2World& lv2World, double sampleRate,
                                 std::int32_t maxBlockLength, bool connectNow)
    : world(lv2World), midiIn(kMidiInBytes / 8), midiOut(1) {
    UridMap& urids = world.urids();
    sequenceType = urids.map(LV2_ATOM__Sequence);
    midiEventType = urids.map(LV2_MIDI__MidiEvent);
    if (world.plugin() == nullptr) {
        return;
    }
    const LV2_URID intType = urids.map(LV2_ATOM__Int);
    // The values point at the constructor's own parameter and the array is local, so they hold
    // only during instantiation. The zeroed entry ends the list.
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t),
         intType, &maxBlockLength},
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__nominalBlockLength),
         sizeof(std::int32_t), intType, &maxBlockLength},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    const LV2_Feature mapFeature = {LV2_URID__map, urids.mapFeature()};
    const LV2_Feature unmapFeature = {LV2_URID__unmap, urids.unmapFeature()};
    const LV2_Feature optionsFeature = {LV2_OPTIONS__options,
                                        const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature* withOptions[] = {&mapFeature, &unmapFeature, &optionsFeature, nullptr};
    const LV2_Feature* withoutOptions[] = {&mapFeature, &unmapFeature, nullptr};
    instance = lilv_plugin_instantiate(world.plugin(), sampleRate,
                                       maxBlockLength > 0 ? withOptions : withoutOptions);
    if (instance == nullptr) {
        return;
    }
    // The ports' defaults, as a host sets them before the first run.
    std::vector<float> defaults(lilv_plugin_get_num_ports(world.plugin()));
    lilv_plugin_get_port_ranges_float(world.plugin(), nullptr, nullptr, defaults.data());
    // Parameters are ports 0 to kParameterCount - 1, so a port index serves directly as an index
    // into controls.
    for (std::uint32_t i = 0; i < tblv2::kParameterCount; ++i) {
        controls[i] = defaults[i];
    }
    if (connectNow) {
        connectAll();
    }
}

Lv2TestInstance::~Lv2TestInstance() {
    if (instance != nullptr) {
        lilv_instance_free(instance);
    }
}

void Lv2TestInstance::connect(std::uint32_t port, void* data) {
    lilv_instance_connect_port(instance, port, data);
}

void Lv2TestInstance::connectAll() {
    for (std::uint32_t i = 0; i < tblv2::kParameterCount; ++i) {
        connect(i, &controls[i]);
    }
    connect(tblv2::kMidiInPort, midiIn.data());
    // With the capacity of 8192 this makes (8192 + 8) / 8 = 1025 words. prepareCycle announces
    // midiOutCapacity anew each cycle, so raise it only before this call; lowering it later is
    // fine.
    midiOut.assign(padded(midiOutCapacity + sizeof(LV2_Atom)) / 8, 0);
    connect(tblv2::kMidiOutPort, midiOut.data());
    if (left.empty()) {
        left.assign(1, 0.0f);
        right.assign(1, 0.0f);
    }
    connect(tblv2::kLeftOutPort, left.data());
    connect(tblv2::kRightOutPort, right.data());
    writeInputSequence({});
}

void Lv2TestInstance::activate() { lilv_instance_activate(instance); }

void Lv2TestInstance::deactivate() { lilv_instance_deactivate(instance); }

int Lv2TestInstance::portIndex(const char* symbol) const {
    LilvNode* node = lilv_new_string(world.world(), symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(world.plugin(), node);
    lilv_node_free(node);
    return port != nullptr ? static_cast<int>(lilv_port_get_index(world.plugin(), port)) : -1;
}

// The atom size counts the body but not the atom's own header. One 3-byte message gives 8 for the
// sequence body, 16 for the event header and 8 for the padded data: 32. The event's own size stays
// 3.
void Lv2TestInstance::writeInputSequence(const std::vector<MidiAt>& events) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(midiIn.data());
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(bytes);
    sequence->atom.type = sequenceType;
    sequence->body.unit = 0;
    sequence->body.pad = 0;
    std::uint32_t size = sizeof(LV2_Atom_Sequence_Body);
    for (const MidiAt& event : events) {
        LV2_Atom_Event header{};
        header.time.frames = event.frame;
        header.body.size = static_cast<std::uint32_t>(event.bytes.size());
        header.body.type = midiEventType;
        std::uint8_t* at = bytes + sizeof(LV2_Atom) + size;
        std::memcpy(at, &header, sizeof(header));
        std::memcpy(at + sizeof(header), event.bytes.data(), event.bytes.size());
        size += sizeof(header) + padded(header.body.size);
    }
    sequence->atom.size = size;
}

void Lv2TestInstance::run(std::uint32_t frames, const std::vector<MidiAt>& events) {
    prepareCycle(frames, events);
    lilv_instance_run(instance, frames);
    finishCycle();
}

void Lv2TestInstance::prepareCycle(std::uint32_t frames, const std::vector<MidiAt>& events) {
    writeInputSequence(events);
    // The output sequence: its capacity as its size, as hosts hand it over.
    auto* out = reinterpret_cast<LV2_Atom_Sequence*>(midiOut.data());
    // Clearing the type lets finishCycle tell a sequence written in this cycle from one left by
    // the last.
    out->atom.type = 0;
    out->atom.size = midiOutCapacity;
    // Buffers only grow: after 512 frames a 64-frame cycle keeps 512 samples, of which the first
    // 64 are new. Growing may move the storage, so the ports are connected again.
    if (left.size() < frames) {
        left.assign(frames, 0.0f);
        right.assign(frames, 0.0f);
        connect(tblv2::kLeftOutPort, left.data());
        connect(tblv2::kRightOutPort, right.data());
    }
}

void Lv2TestInstance::finishCycle() {
    echoed.clear();
    const auto* out = reinterpret_cast<const LV2_Atom_Sequence*>(midiOut.data());
    if (out->atom.type != sequenceType) {
        return;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&out->body);
    std::uint32_t offset = sizeof(LV2_Atom_Sequence_Body);
    // offset counts from the start of the body. With size 32 and one 3-byte message, the event at
    // 8 is read, offset becomes 32, and the loop ends as no further header fits.
    while (offset + sizeof(LV2_Atom_Event) <= out->atom.size) {
        LV2_Atom_Event header;
        std::memcpy(&header, bytes + offset, sizeof(header));
        const std::uint8_t* data = bytes + offset + sizeof(header);
        if (header.body.type == midiEventType) {
            echoed.push_back({header.time.frames, {data, data + header.body.size}});
        }
        // Events of other types are stepped over too, with the same padding as on the input side.
        offset += sizeof(header) + padded(header.body.size);
    }
}

void setPortValue(const char* symbol, void* user, const void* value, std::uint32_t size,
                  std::uint32_t) {
    auto* instance = static_cast<Lv2TestInstance*>(user);
    const int index = instance->portIndex(symbol);
    // Symbols that are unknown or name a MIDI or audio port are ignored, as is a value that is not
    // float-sized. The type argument is not looked at.
    if (index >= 0 && index < static_cast<int>(tblv2::kParameterCount) && size == sizeof(float)) {
        std::memcpy(&instance->controls[index], value, sizeof(float));
    }
}

const void* getPortValue(const char* symbol, void* user, std::uint32_t* size,
                         std::uint32_t* type) {
    auto* instance = static_cast<Lv2TestInstance*>(user);
    const int index = instance->portIndex(symbol);
    if (index < 0 || index >= static_cast<int>(tblv2::kParameterCount)) {
        *size = 0;
        *type = 0;
        return nullptr;
    }
    *size = sizeof(float);
    *type = instance->worldUrids().map(LV2_ATOM__Float);
    // Points into controls itself, so it lives as long as the instance and shows later changes.
    return &instance->controls[index];
}

}  // namespace tblv2test
