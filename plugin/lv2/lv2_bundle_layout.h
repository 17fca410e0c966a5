// What the LV2 bundle of the instrument promises its hosts, shared by the
// plug-in, its UI, the generator of its .ttl files and the tests: the URIs,
// the port indices and the names of the bundle's files.
//
// The URIs live under the vendor's own URN namespace, which needs no web
// domain and never changes: a host's saved sessions name the plug-in by it.
#pragma once

#include <cstdint>

namespace tblv2 {

constexpr const char* kPluginUri = "urn:korvane:tonebird";
constexpr const char* kUiUri = "urn:korvane:tonebird#ui";
// Preset k (k = 0..7) is kPresetUriPrefix followed by k.
constexpr const char* kPresetUriPrefix = "urn:korvane:tonebird#preset-";
// Keys of the saved state: the current program (atom:Int) and the values of
// every parameter (atom:Vector of atom:Float, in parameter order).
constexpr const char* kStateProgramUri = "urn:korvane:tonebird#program";
constexpr const char* kStateParametersUri = "urn:korvane:tonebird#parameters";

constexpr const char* kBundleFolder = "tonebird.lv2";
constexpr const char* kManifestFile = "manifest.ttl";
constexpr const char* kPluginFile = "tonebird.ttl";
constexpr const char* kPresetsFile = "presets.ttl";
constexpr const char* kDspBinary = "tonebird_dsp.so";
constexpr const char* kUiBinary = "tonebird_ui.so";

// Ports: one control input per parameter (index = parameter index), then the
// MIDI sequences, then the two audio outputs.
constexpr std::uint32_t kParameterCount = 12;
constexpr std::uint32_t kMidiInPort = kParameterCount;
constexpr std::uint32_t kMidiOutPort = kParameterCount + 1;
constexpr std::uint32_t kLeftOutPort = kParameterCount + 2;
constexpr std::uint32_t kRightOutPort = kParameterCount + 3;
constexpr std::uint32_t kPortCount = kParameterCount + 4;

// The longest block handed to the instrument when the host announces none.
constexpr std::uint32_t kDefaultMaxBlock = 4096;

}  // namespace tblv2
