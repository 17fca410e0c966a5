// A private LV2 folder for one test: the built bundle and the few LV2
// vocabulary bundles a test reads, copied into a folder of its own, so that
// the world a test loads holds nothing else that is installed on the machine.
#pragma once

#include <string>
#include <vector>

namespace tblv2test {

class PrivateLv2Folder {
public:
    // Copies the build's tonebird.lv2 and each of vocabularies (bundle names
    // such as "units.lv2", from the LV2 package's folder) into a new
    // temporary folder. ok() tells whether all of it was copied.
    explicit PrivateLv2Folder(const std::vector<std::string>& vocabularies = {});
    // Removes the folder and everything in it.
    ~PrivateLv2Folder();
    PrivateLv2Folder(const PrivateLv2Folder&) = delete;
    PrivateLv2Folder& operator=(const PrivateLv2Folder&) = delete;

    bool ok() const { return copied; }
    // The folder, as an LV2 path of one entry.
    const std::string& path() const { return folder; }
    // What went wrong, empty if nothing.
    const std::string& error() const { return problem; }

private:
    std::string folder;
    std::string problem;
    bool copied = false;
};

}  // namespace tblv2test
