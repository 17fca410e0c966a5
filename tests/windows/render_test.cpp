// tonebird-host.exe render under wine against the Linux build's render: every
// shipped example, played with its program, gives the same audio sample for
// sample (32-bit float files, so no rounding to integers hides a difference).
#include <gtest/gtest.h>

#include <sndfile.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "windows_build.h"

namespace tbwin {
namespace {

// One row of the examples table, kept as text because the values go straight into a command line.
struct Example {
    std::string file;     // in the examples folder
    std::string program;
    std::string options;  // further render options, as words for the shell
};

// examples/programs.txt: file, program and options, tab-separated.
std::vector<Example> examples() {
    // A table that cannot be opened gives an empty list, which the test refuses, so a wrong folder
    // does not pass as nothing to compare.
    std::vector<Example> list;
    std::ifstream table(std::string(TONEBIRD_EXAMPLES_DIR) + "/programs.txt");
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> fields;
        std::stringstream row(line);
        std::string field;
        while (std::getline(row, field, '\t')) {
            fields.push_back(field);
        }
        // A row may leave out trailing fields. "kicks.mid<tab>6" splits into two, and the third
        // becomes an empty option text. Fields past the third are dropped.
        fields.resize(3);
        list.push_back({fields[0], fields[1], fields[2]});
    }
    return list;
}

struct Audio {
    int channels = 0;
    int sampleRate = 0;
    std::vector<float> samples;  // interleaved
};

bool readAudio(const std::string& path, Audio& audio) {
    // libsndfile wants this structure zeroed before a file is opened for reading, and fills it in
    // from the file's header.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        return false;
    }
    audio.channels = info.channels;
    audio.sampleRate = info.samplerate;
    // A frame holds one sample for each channel, so 100 stereo frames need room for 200 floats.
    audio.samples.resize(static_cast<size_t>(info.frames) * info.channels);
    // The readf calls count in frames and not in samples, so the result is compared with
    // info.frames. A file cut short therefore counts as unreadable.
    sf_count_t read = sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    return read == info.frames;
}

// The summary render prints after the output's name, without the speed,
// which differs from run to run.
std::string summaryWithoutSpeed(const std::string& text, const std::string& output) {
    // The summary is the last line printed. textLines also drops the carriage returns, so Windows
    // and Linux output can be compared.
    std::string line = textLines(text).empty() ? "" : textLines(text).back();
    std::size_t speed = line.find("x real time");
    if (speed != std::string::npos) {
        // Cuts from the comma before the speed to the end of its words: "out.wav: 2 s, 35x real
        // time" becomes "out.wav: 2 s". Text after the speed stays.
        std::size_t start = line.rfind(", ", speed);
        line.erase(start, speed + std::strlen("x real time") - start);
    }
    if (line.compare(0, output.size() + 2, output + ": ") != 0) {
        // The output's name goes into this text, and the two renders write to different names. So
        // when both lack a summary, the comparison still fails.
        return "(no summary for " + output + ") " + line;
    }
    // Skips the name and the ": " after it, leaving the part that should be equal on both systems.
    return line.substr(output.size() + 2);
}

class WindowsRender : public ::testing::TestWithParam<WindowsBuild> {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the six X's, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/tonebird-windows-render-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { runCommand("rm -rf " + shellQuoted(folder)); }

    // A new folder for each test, so the outputs of one are not seen by another.
    std::string folder;
};

TEST_P(WindowsRender, ExamplesSoundTheSameAsOnLinuxSampleForSample) {
    const std::vector<Example> list = examples();
    ASSERT_FALSE(list.empty()) << "no examples in " << TONEBIRD_EXAMPLES_DIR;
    // The Linux render comes first in each round and sets what the Windows render is held to.
    for (const Example& example : list) {
        SCOPED_TRACE(example.file + " with " + example.program);
        const std::string input = std::string(TONEBIRD_EXAMPLES_DIR) + "/" + example.file;
        const std::string options =
            "--program " + shellQuoted(example.program) + " --bits 32f " + example.options;
        const std::string linuxOutput = folder + "/linux.wav";
        const std::string windowsOutput = folder + "/windows.wav";

        CommandResult linux = runCommand(std::string(TONEBIRD_HOST_PATH) + " render " +
                                         shellQuoted(TONEBIRD_PLUGIN_PATH) + " " +
                                         shellQuoted(input) + " " + shellQuoted(linuxOutput) +
                                         " " + options);
        ASSERT_EQ(linux.status, 0) << linux.errors;
        CommandResult windows = runUnderWine(
            GetParam().host, "render " + shellQuoted(windowsPath(GetParam().plugin)) + " " +
                                 shellQuoted(windowsPath(input)) + " " +
                                 shellQuoted(windowsPath(windowsOutput)) + " " + options);
        ASSERT_EQ(windows.status, 0) << windows.errors << windows.output;
        EXPECT_EQ(summaryWithoutSpeed(windows.output, windowsPath(windowsOutput)),
                  summaryWithoutSpeed(linux.output, linuxOutput));

        Audio expected;
        Audio actual;
        // Both files are read back through the same reader, so a difference comes from the renders
        // and not from the reading.
        ASSERT_TRUE(readAudio(linuxOutput, expected));
        ASSERT_TRUE(readAudio(windowsOutput, actual));
        EXPECT_EQ(actual.channels, expected.channels);
        EXPECT_EQ(actual.sampleRate, expected.sampleRate);
        // The loop below runs over the expected length and indexes both lists, so the lengths must
        // be equal before it starts.
        ASSERT_EQ(actual.samples.size(), expected.samples.size());
        // Two empty files would be equal as well. This also makes sample 0 and a channel count
        // above 0 certain for the message further down.
        ASSERT_GT(expected.samples.size(), 0u);
        size_t differing = 0;
        size_t first = 0;
        for (size_t i = 0; i < expected.samples.size(); ++i) {
            // Bit for bit: the same float, not merely a close one.
            if (std::memcmp(&actual.samples[i], &expected.samples[i], sizeof(float)) != 0) {
                if (differing++ == 0) {
                    first = i;
                }
            }
        }
        // Samples are interleaved, so dividing by the channel count gives the frame: sample 7 of a
        // stereo file lies in frame 3.
        EXPECT_EQ(differing, 0u) << "first at frame " << first / expected.channels << ": "
                                 << actual.samples[first] << " against "
                                 << expected.samples[first];
        // The render left only its output behind.
        EXPECT_EQ(runCommand("ls -A " + shellQuoted(folder)).output, "linux.wav\nwindows.wav\n");
        runCommand("rm -f " + shellQuoted(linuxOutput) + " " + shellQuoted(windowsOutput));
    }
}

TEST_P(WindowsRender, OutputReplacesAnExistingFileAndNamesItRelativeToTheCurrentFolder) {
    const std::string input = std::string(TONEBIRD_EXAMPLES_DIR) + "/kicks.mid";
    {
        // The inner block closes the file, and so writes its text out, before the render starts.
        std::ofstream old(folder + "/out.wav");
        old << "an older file";
    }
    CommandResult r = runUnderWine(GetParam().host,
                                   "render " + shellQuoted(windowsPath(GetParam().plugin)) + " " +
                                       shellQuoted(windowsPath(input)) + " out.wav --tail 0",
                                   folder);
    ASSERT_EQ(r.status, 0) << r.errors;
    Audio audio;
    // The older text is not an audio file, so it can be read as one only if the render has
    // replaced it.
    ASSERT_TRUE(readAudio(folder + "/out.wav", audio)) << "the old file is still there";
    EXPECT_EQ(audio.channels, 2);
    EXPECT_EQ(runCommand("ls -A " + shellQuoted(folder)).output, "out.wav\n");
}

TEST_P(WindowsRender, UnwritableOutputIsReportedAndLeavesNothing) {
    const std::string input = std::string(TONEBIRD_EXAMPLES_DIR) + "/kicks.mid";
    // The test does not create the "missing" folder, so there is no place for the output to go.
    const std::string missing = windowsPath(folder + "/missing/out.wav");
    CommandResult r = runUnderWine(GetParam().host,
                                   "render " + shellQuoted(windowsPath(GetParam().plugin)) + " " +
                                       shellQuoted(windowsPath(input)) + " " + shellQuoted(missing));
    EXPECT_NE(r.status, 0);
    // The message must name the path as it was given, drive letter included. The reason after the
    // colon is left open here, while the second case below fixes it.
    EXPECT_NE(r.errors.find("cannot write '" + missing + "': "), std::string::npos) << r.errors;
    runCommand("mkdir " + shellQuoted(folder + "/taken.wav"));
    r = runUnderWine(GetParam().host, "render " + shellQuoted(windowsPath(GetParam().plugin)) +
                                          " " + shellQuoted(windowsPath(input)) + " taken.wav",
                     folder);
    EXPECT_NE(r.status, 0);
    // Here the output's name is already taken by a folder. The name was given relative to the
    // current folder and is reported the same way.
    EXPECT_NE(r.errors.find("cannot write 'taken.wav': Is a directory"), std::string::npos)
        << r.errors;
    EXPECT_EQ(runCommand("ls -A " + shellQuoted(folder)).output, "taken.wav\n");
}

INSTANTIATE_TEST_SUITE_P(Builds, WindowsRender, ::testing::ValuesIn(windowsBuilds()),
                         [](const auto& info) { return buildName(info.param); });

}  // namespace
}  // namespace tbwin
