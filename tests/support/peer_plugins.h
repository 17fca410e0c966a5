// Debian's third-party plug-ins that the tests run as peers: installed by
// scripts/install-deps.sh (dpf-plugins-vst).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tbtest {

// Nekobi, from Debian's dpf-plugins-vst.
constexpr const char* kNekobiPath = "/usr/lib/vst/Nekobi-vst.so";

// True when CI is set: a peer missing there is a fault of the install step.
inline bool inContinuousIntegration() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0';
}

}  // namespace tbtest

// In a test or its SetUp: when the peer plug-in at path is missing, skips the
// test, or fails it when CI is set.
#define TBTEST_NEED_PEER_PLUGIN(path)                                                     \
    do {                                                                                  \
        if (!std::filesystem::exists(path)) {                                             \
            if (tbtest::inContinuousIntegration()) {                                      \
                GTEST_FAIL() << (path) << " is missing (CI is set): install Debian's "    \
                                          "dpf-plugins-vst, as scripts/install-deps.sh does"; \
            }                                                                             \
            GTEST_SKIP() << (path) << " is missing: install Debian's dpf-plugins-vst";    \
        }                                                                                 \
    } while (false)
