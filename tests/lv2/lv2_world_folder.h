// A folder of LV2 bundles that is the whole LV2 world of a test: the build's
// bundle and the LV2 vocabularies (lv2-dev's bundles in /usr/lib/lv2), linked
// in, and nothing else the machine has installed. Whatever else lies in
// /usr/lib/lv2 or ~/.lv2, or LV2_PATH names, stays out of the test's sight.
// Removed with the object.
#pragma once

#include <string>
#include <vector>

namespace tblv2test {

// lv2-dev's bundles: the LV2 vocabularies a host needs to read a plug-in's
// Turtle (ports, atoms, MIDI, state, presets, UIs, units...).
extern const std::vector<std::string> kVocabularyBundles;
// Where lv2-dev installs them.
constexpr const char* kVocabularyFolder = "/usr/lib/lv2";
// The plug-in of the bundle addNeighbour writes.
constexpr const char* kNeighbourUri = "urn:tonebird-test:neighbour";

class Lv2WorldFolder {
public:
    // A new folder under /tmp holding the build's bundle (from
    // TONEBIRD_LV2_FOLDER) and the vocabularies. On a fault (lv2-dev missing)
    // error() says why.
    Lv2WorldFolder();
    ~Lv2WorldFolder();
    Lv2WorldFolder(const Lv2WorldFolder&) = delete;
    Lv2WorldFolder& operator=(const Lv2WorldFolder&) = delete;

    // The folder, for LILV_OPTION_LV2_PATH.
    const std::string& path() const { return folder; }
    // "LV2_PATH=folder", for the environment of an LV2 tool run by a test.
    std::string environment() const { return "LV2_PATH=" + folder; }
    // Empty when the world is complete.
    const std::string& error() const { return fault; }

    // Links one more bundle in, under its own name; false if that fails.
    bool add(const std::string& bundle);
    // Writes a second, unrelated bundle into the folder: the Turtle of a
    // plug-in (kNeighbourUri, one audio input and output) whose library is
    // never loaded by a host that does not instantiate it.
    bool addNeighbour();

    // The folder every Lv2World of this process loads unless told otherwise;
    // made at its first use, removed at the process's end.
    static const Lv2WorldFolder& standard();

private:
    std::string folder;
    std::string fault;
};

}  // namespace tblv2test
