// A test fixture whose tests share one private Xvfb: started before the
// suite's first test, stopped after its last. Each test fails with the reason
// while the server is not up.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "xvfb_server.h"

namespace tbtest {

template <int Width = 1024, int Height = 768>
class XvfbFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = std::make_unique<XvfbServer>();
        startError.clear();
        server->start(&startError, Width, Height);
    }
    static void TearDownTestSuite() { server.reset(); }

    // A fixture's own SetUp begins with ASSERT_NO_FATAL_FAILURE(XvfbFixture::SetUp()).
    void SetUp() override { ASSERT_TRUE(startError.empty()) << startError; }

    // ":N", for XOpenDisplay and DISPLAY.
    static const std::string& displayName() { return server->displayName(); }

private:
    static inline std::unique_ptr<XvfbServer> server;
    static inline std::string startError;
};

}  // namespace tbtest
