// Preset and bank files on disk: written whole through a temporary file
// beside the target, so that a file there is replaced complete or not at all
// (its permissions kept, a symbolic link written through), and read back with
// the file named in every message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "preset_storage.h"

namespace {

namespace fs = std::filesystem;

// Gives every test an empty folder of its own and a preset of three values. As the folder starts
// empty, a test can compare the exact list of names in it, and a temporary file left behind shows
// up as one name too many.
class PresetStorage : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/tonebird-preset-storage-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        file.uniqueId = 0x54427264;
        file.pluginVersion = 1;
        file.program.name = "Stored";
        file.program.values = {0.25f, 0.5f, 1.0f};
        // Has to agree with the number of values above; change the two together.
        file.count = 3;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string at(const std::string& name) const { return folder + "/" + name; }
    // A path that cannot be opened reads as an empty string, so a match with text that is not
    // empty also proves that the file is there.
    std::string contents(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            found.push_back(entry.path().filename().string());
        }
        // Directory entries come in no fixed order; sorting lets the tests compare against a
        // written list.
        std::sort(found.begin(), found.end());
        return found;
    }

    std::string folder;
    tbhost::PresetFile file;
};

TEST_F(PresetStorage, WritesTheFileWholeAndReadsItBack) {
    std::string error;
    ASSERT_TRUE(tbhost::writePresetFile(at("a.fxp"), file, &error)) << error;
    EXPECT_EQ(names(), std::vector<std::string>{"a.fxp"});
    const std::vector<std::uint8_t> bytes = tbhost::encodePresetFile(file);
    EXPECT_EQ(contents(at("a.fxp")), std::string(bytes.begin(), bytes.end()));
    tbhost::PresetFile read;
    std::vector<std::string> warnings;
    ASSERT_TRUE(tbhost::readPresetFile(at("a.fxp"), &read, &warnings, &error)) << error;
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(read.program.name, "Stored");
    EXPECT_EQ(read.program.values, file.program.values);
}

TEST_F(PresetStorage, AReplacedFileKeepsItsPermissionsAndALinkIsWrittenThrough) {
    std::ofstream(at("kept.fxp")) << "old";
    // Set explicitly because the umask shapes the mode of a new file: with 022 it would be 0644,
    // and the check below would depend on who runs the test.
    ASSERT_EQ(chmod(at("kept.fxp").c_str(), 0640), 0);
    // The link's target is relative, so it resolves against the link's folder and not the working
    // directory.
    fs::create_symlink("kept.fxp", at("link.fxp"));
    std::string error;
    ASSERT_TRUE(tbhost::writePresetFile(at("link.fxp"), file, &error)) << error;
    EXPECT_TRUE(fs::is_symlink(at("link.fxp")));
    const std::vector<std::uint8_t> bytes = tbhost::encodePresetFile(file);
    EXPECT_EQ(contents(at("kept.fxp")), std::string(bytes.begin(), bytes.end()));
    struct stat status {};
    ASSERT_EQ(stat(at("kept.fxp").c_str(), &status), 0);
    // The mask drops the file type bits: a regular file's 0100640 becomes 0640.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(names(), (std::vector<std::string>{"kept.fxp", "link.fxp"}));
}

TEST_F(PresetStorage, WritesThatCannotBeDoneChangeNothing) {
    fs::create_directory(at("taken.fxp"));
    // A file inside the folder shows afterwards that the folder was neither emptied nor replaced.
    std::ofstream(at("taken.fxp/inside")) << "untouched";
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {at("taken.fxp"), "cannot write '" + at("taken.fxp") + "': Is a directory"},
        {at("missing/x.fxp"),
         "cannot write '" + at("missing/x.fxp") + "': No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(tbhost::writePresetFile(c.path, file, &error));
        EXPECT_EQ(error, c.error);
        // One name left means that neither a temporary file nor the folder 'missing' was created.
        EXPECT_EQ(names(), std::vector<std::string>{"taken.fxp"});
        EXPECT_EQ(contents(at("taken.fxp/inside")), "untouched");
    }
}

TEST_F(PresetStorage, ReadsThatCannotBeDoneNameTheFile) {
    fs::create_directory(at("folder.fxp"));
    // Four bytes, fewer than the 12 the header check asks for first, hence "ends at 4" below.
    std::ofstream(at("short.fxp")) << "CcnK";
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {at("none.fxp"), "'" + at("none.fxp") + "': No such file or directory"},
        {at("folder.fxp"), "'" + at("folder.fxp") + "': Is a directory"},
        {at("short.fxp"), "'" + at("short.fxp") +
                              "': truncated: the header needs bytes 0 to 12, and the file ends at 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        tbhost::PresetFile read;
        std::vector<std::string> warnings;
        std::string error;
        EXPECT_FALSE(tbhost::readPresetFile(c.path, &read, &warnings, &error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
