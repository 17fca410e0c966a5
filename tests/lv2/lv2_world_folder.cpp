/*
 * Builds a throwaway folder of symbolic links, so an LV2 host pointed at it sees just the bundles
 * linked or written there. The constructor makes the folder first and then fills it through add(),
 * stopping at the first failure with the reason in fault. It doesn't throw for a missing bundle,
 * so callers check error() before using the path.
 */
#include "lv2_world_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "lv2_bundle_layout.h"

namespace tblv2test {

namespace fs = std::filesystem;

// Each name is joined to kVocabularyFolder, and a single missing one makes the constructor report
// a fault.
const std::vector<std::string> kVocabularyBundles = {
    "atom.lv2",    "buf-size.lv2",        "core.lv2",    "data-access.lv2", "dynmanifest.lv2",
    "event.lv2",   "instance-access.lv2", "log.lv2",     "midi.lv2",        "morph.lv2",
    "options.lv2", "parameters.lv2",      "patch.lv2",   "port-groups.lv2", "port-props.lv2",
    "presets.lv2", "resize-port.lv2",     "schemas.lv2", "state.lv2",       "time.lv2",
    "ui.lv2",      "units.lv2",           "uri-map.lv2", "urid.lv2",        "worker.lv2",
};

Lv2WorldFolder::Lv2WorldFolder() {
    // A writable array, because mkdtemp replaces the six X's in place.
    char name[] = "/tmp/tonebird-lv2-world-XXXXXX";
    if (mkdtemp(name) == nullptr) {
        fault = "cannot make a folder under /tmp";
        return;
    }
    // Set before the first add(), which builds its link paths from it; while it is empty the
    // destructor removes nothing.
    folder = name;
    if (!add(std::string(TONEBIRD_LV2_FOLDER) + "/" + tblv2::kBundleFolder)) {
        fault = "the build's bundle is missing from " TONEBIRD_LV2_FOLDER;
        return;
    }
    for (const std::string& bundle : kVocabularyBundles) {
        if (!add(std::string(kVocabularyFolder) + "/" + bundle)) {
            fault = std::string(kVocabularyFolder) + "/" + bundle +
                    " is missing (Debian package lv2-dev)";
            return;
        }
    }
}

Lv2WorldFolder::~Lv2WorldFolder() {
    if (!folder.empty()) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);  // the links only, never what they point to
    }
}

bool Lv2WorldFolder::add(const std::string& bundle) {
    std::error_code error;
    if (!fs::is_directory(bundle, error)) {
        return false;
    }
    // The link takes the last path component: "/usr/lib/lv2/atom.lv2" becomes "atom.lv2" in the
    // folder. A name already present fails. The target is stored as given, so a relative path
    // would resolve from the folder, not the working directory.
    fs::create_directory_symlink(bundle, fs::path(folder) / fs::path(bundle).filename(), error);
    return !error;
}

bool Lv2WorldFolder::addNeighbour() {
    const fs::path bundle = fs::path(folder) / "neighbour.lv2";
    std::error_code error;
    // Also false when the directory already exists, so a second call returns false and leaves the
    // first one's files alone.
    if (!fs::create_directory(bundle, error)) {
        return false;
    }
    const std::string prefixes =
        "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
        "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n";
    std::ofstream manifest(bundle / "manifest.ttl");
    manifest << prefixes << "<" << kNeighbourUri << ">\n"
             << "    a lv2:Plugin ;\n"
             << "    lv2:binary <neighbour.so> ;\n"
             << "    rdfs:seeAlso <neighbour.ttl> .\n";
    std::ofstream plugin(bundle / "neighbour.ttl");
    plugin << prefixes << "<" << kNeighbourUri << ">\n"
           << "    a lv2:Plugin, lv2:AmplifierPlugin ;\n"
           << "    doap:name \"Neighbour\" ;\n"
           << "    lv2:port [\n"
           << "        a lv2:AudioPort, lv2:InputPort ;\n"
           << "        lv2:index 0 ;\n"
           << "        lv2:symbol \"in\" ;\n"
           << "        lv2:name \"In\"\n"
           << "    ], [\n"
           << "        a lv2:AudioPort, lv2:OutputPort ;\n"
           << "        lv2:index 1 ;\n"
           << "        lv2:symbol \"out\" ;\n"
           << "        lv2:name \"Out\"\n"
           << "    ] .\n";
    // Closing flushes the buffers, so a late write error still shows in the stream states tested
    // below.
    manifest.close();
    plugin.close();
    return manifest && plugin;
}

const Lv2WorldFolder& Lv2WorldFolder::standard() {
    // Built once per process; a fault met then stays for every later caller.
    static const Lv2WorldFolder folder;
    return folder;
}

}  // namespace tblv2test
