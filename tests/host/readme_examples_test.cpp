// The README's examples of rendering a song run as written.
#include <gtest/gtest.h>

#include "child_process.h"

namespace tbhost {
namespace {

TEST(ReadmeExamples, RenderingASongRunsAsWritten) {
    tbtest::ChildProcess script;
    ASSERT_TRUE(script.start({"bash", TONEBIRD_SOURCE_DIR "/tests/host/run_readme_examples.sh",
                              TONEBIRD_SOURCE_DIR "/README.md", TONEBIRD_BUILD_DIR,
                              TONEBIRD_PLUGIN_PATH}));
    ASSERT_TRUE(script.waitForExit(240000)) << script.err;
    EXPECT_EQ(script.exitCode(), 0) << script.out << script.err;
    EXPECT_NE(script.out.find("ran 2 blocks"), std::string::npos) << script.out;
    // The render's summary, with the level the example's gain leaves.
    EXPECT_NE(script.out.find("tune.flac: "), std::string::npos) << script.out;
    EXPECT_EQ(script.err.find("samples clipped"), std::string::npos) << script.err;
}

}  // namespace
}  // namespace tbhost
