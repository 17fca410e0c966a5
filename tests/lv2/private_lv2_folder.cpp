/*
 * Copies LV2 bundles into a fresh temporary folder on construction and deletes that folder on
 * destruction; the first step that fails leaves its message for error() and ends the constructor
 * with ok() still false.
 */
#include "private_lv2_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "lv2_bundle_layout.h"

namespace tblv2test {

namespace {

// Where Debian's lv2-dev package puts the vocabularies' bundles.
constexpr const char* kVocabularyFolder = "/usr/lib/lv2";

}  // namespace

PrivateLv2Folder::PrivateLv2Folder(const std::vector<std::string>& vocabularies) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "tonebird-lv2-XXXXXX").string();
    // On success mkdtemp replaces the six X's in place, so pattern then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        problem = "cannot make a folder from " + pattern;
        return;
    }
    // Set before any copying, so the destructor also removes a half-filled folder; if mkdtemp
    // failed it stays empty and nothing is removed.
    folder = pattern;
    std::error_code error;
    const fs::path bundle = fs::path(TONEBIRD_LV2_FOLDER) / tblv2::kBundleFolder;
    fs::copy(bundle, fs::path(folder) / tblv2::kBundleFolder, fs::copy_options::recursive, error);
    if (error) {
        problem = "cannot copy " + bundle.string() + ": " + error.message();
        return;
    }
    for (const std::string& name : vocabularies) {
        const fs::path from = fs::path(kVocabularyFolder) / name;
        fs::copy(from, fs::path(folder) / name, fs::copy_options::recursive, error);
        if (error) {
            problem = "cannot copy " + from.string() + " (Debian package lv2-dev): " +
                      error.message();
            return;
        }
    }
    copied = true;
}

PrivateLv2Folder::~PrivateLv2Folder() {
    if (!folder.empty()) {
        // With an error_code, remove_all reports failure instead of throwing a filesystem_error,
        // which would terminate the program if it left a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

}  // namespace tblv2test
