// The JACK tests speak to their private jackd through JACK's own libraries,
// the ones the build linked: in the test process, in the JACK tools a test
// runs and in jackd itself, even on a machine whose linker cache routes
// libjack to another server (PipeWire's libjack registered with ldconfig).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <jack/jack.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "child_process.h"

namespace {

namespace fs = std::filesystem;

std::string canonical(const std::string& path) {
    std::error_code error;
    const fs::path resolved = fs::canonical(path, error);
    return error ? "(no file " + path + ")" : resolved.string();
}

// Where the linker finds library for program (a name looked for in PATH),
// in the environment the test gives its programs.
std::string foundFor(const std::string& program, const std::string& library) {
    const tbtest::ProgramResult r =
        tbtest::runProgram({"sh", "-c", "ldd \"$(command -v \"$0\")\"", program});
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t arrow = line.find(" => ");
        if (line.find(library) != std::string::npos && arrow != std::string::npos) {
            const std::size_t start = arrow + 4;
            return line.substr(start, line.find(" (", start) - start);
        }
    }
    return "(not among " + r.out + r.err + ")";
}

const std::string kLibrary = std::string(TONEBIRD_TEST_JACK_LIBDIR) + "/libjack.so.0";
const std::string kServerLibrary = std::string(TONEBIRD_TEST_JACK_LIBDIR) + "/libjackserver.so.0";

TEST(JackLibrary, TheTestProcessUsesJacksOwn) {
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&jack_client_open), &info), 0);
    EXPECT_EQ(canonical(info.dli_fname), canonical(kLibrary));
}

TEST(JackLibrary, TheToolsAndJackdItRunsUseJacksOwn) {
    struct Case {
        const char* program;
        const std::string& library;
    };
    const Case cases[] = {
        {"jack_lsp", kLibrary},
        {"jack_midiseq", kLibrary},
        {"jalv", kLibrary},
        {"jackd", kServerLibrary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const std::string name = fs::path(c.library).filename().string();
        EXPECT_EQ(canonical(foundFor(c.program, name)), canonical(c.library));
    }
}

}  // namespace
