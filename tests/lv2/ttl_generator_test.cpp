// tonebird-lv2-ttl as the build runs it: from the built instrument it writes
// the bundle's three files (the same bytes each time), and it fails, saying
// why, for a file that is no plug-in or a plug-in the bundle's ports do not
// describe, so that a broken bundle can never be built quietly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "child_process.h"
#include "lv2_bundle_layout.h"

namespace {

constexpr int kLimitMs = 60000;

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class TtlGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/tonebird-ttl-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        output = folder;
    }
    void TearDown() override {
        for (const char* name : {tblv2::kManifestFile, tblv2::kPluginFile, tblv2::kPresetsFile}) {
            unlink((output + "/" + name).c_str());
        }
        rmdir(output.c_str());
    }

    // Runs the generator; its exit code, with what it printed in *err.
    int generate(const std::vector<std::string>& arguments, std::string* err) {
        std::vector<std::string> argv = {TONEBIRD_TTL_GENERATOR_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        tbtest::ChildProcess generator;
        EXPECT_TRUE(generator.start(argv));
        EXPECT_TRUE(generator.waitForExit(kLimitMs));
        *err = generator.err;
        return generator.exitCode();
    }

    std::string output;
};

TEST_F(TtlGeneratorTest, WritesTheBundlesFilesAgainByteForByte) {
    std::string err;
    ASSERT_EQ(generate({TONEBIRD_PLUGIN_PATH, output}, &err), 0) << err;
    const std::string bundle = std::string(TONEBIRD_LV2_FOLDER) + "/" + tblv2::kBundleFolder;
    for (const char* name : {tblv2::kManifestFile, tblv2::kPluginFile, tblv2::kPresetsFile}) {
        const std::string written = readFile(output + "/" + name);
        EXPECT_FALSE(written.empty()) << name;
        EXPECT_EQ(written, readFile(bundle + "/" + name)) << name;
    }
}

struct Refusal {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    const char* says;
};

class TtlGeneratorRefusalTest : public TtlGeneratorTest,
                                public ::testing::WithParamInterface<Refusal> {};

TEST_P(TtlGeneratorRefusalTest, FailsAndSaysWhy) {
    std::vector<std::string> arguments = GetParam().arguments;
    if (arguments.size() == 1) {
        arguments.push_back(output);
    }
    std::string err;
    EXPECT_EQ(generate(arguments, &err), GetParam().exitCode);
    EXPECT_NE(err.find(GetParam().says), std::string::npos) << err;
    EXPECT_EQ(access((output + "/" + tblv2::kManifestFile).c_str(), F_OK), -1)
        << "a manifest was written all the same";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TtlGeneratorRefusalTest,
    ::testing::Values(
        Refusal{"NoArguments", {}, 2, "usage:"},
        Refusal{"NotAPlugin", {NOT_A_PLUGIN_PATH}, 1, "not-a-plugin"},
        Refusal{"MissingFile", {"/nonexistent/tonebird.so"}, 1, "/nonexistent/tonebird.so"},
        Refusal{"OtherPorts", {GENERIC_PLUGIN_PATH}, 1, "not the 12 parameters"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
