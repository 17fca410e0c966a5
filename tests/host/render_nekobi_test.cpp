// A third-party synthesizer rendered by tonebird-host: the host's behaviour
// is enough for a plug-in it was not written with.
#include <gtest/gtest.h>

#include <filesystem>

#include "peer_plugins.h"
#include "render_cli_fixture.h"

namespace tbhost {
namespace {

using tbtest::kNekobiPath;


// Each test gets its own note file, written in SetUp after the check for the plug-in, and midi is
// what the tests pass to render.
class NekobiRender : public RenderCliTest {
protected:
    void SetUp() override {
        TBTEST_NEED_PEER_PLUGIN(kNekobiPath);
        RenderCliTest::SetUp();
        // Notes at 0.25-0.75 s and 1.0-1.25 s.
        midi = input("notes.mid", notesFile({{240, 720}, {960, 1200}}, 45));
    }

    // Root mean square level: {0.3, -0.3} gives 0.3. An empty vector gives 0/0, a NaN, which fails
    // the greater-than checks below.
    double rmsOf(const std::vector<float>& samples) const {
        double sum = 0.0;
        for (float s : samples) {
            sum += static_cast<double>(s) * s;
        }
        return std::sqrt(sum / static_cast<double>(samples.size()));
    }

    std::string midi;
};

TEST_F(NekobiRender, SoundsInMonoForTheWholeSong) {
    tbtest::ProgramResult result =
        render({kNekobiPath, midi, output("nekobi.wav"), "--tail", "0.5"});
    ASSERT_EQ(result.status, 0) << result.err;
    SoundFile sound;
    ASSERT_TRUE(readSoundFile(output("nekobi.wav"), &sound));
    EXPECT_EQ(sound.info.channels, 1);  // its one output
    // The last note ends at tick 1200, 1.25 s or frame 55125. Counting from frame 0 through that
    // frame gives one more, and the 0.5 s tail adds 22050.
    EXPECT_EQ(sound.info.frames, 55125 + 1 + 22050);
    std::int64_t onset = firstSoundAt(sound.channels[0]);
    ASSERT_GE(onset, 0) << "silent";
    // The first note starts at tick 240, 0.25 s or frame 11025.
    EXPECT_LT(std::llabs(onset - 11025), 512) << "first sound at frame " << onset;
    EXPECT_GT(rmsOf(sound.channels[0]), 0.01);
    EXPECT_NE(result.out.find("mono 44100 Hz"), std::string::npos) << result.out;
}

TEST_F(NekobiRender, ProgramNameAndParameterSettingsReachIt) {
    tbtest::ProgramResult loud =
        render({kNekobiPath, midi, output("loud.wav"), "--program", "default", "--set", "7=1"});
    ASSERT_EQ(loud.status, 0) << loud.err;
    tbtest::ProgramResult quiet =
        render({kNekobiPath, midi, output("quiet.wav"), "--set", "7=0.2"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    SoundFile loudSound;
    SoundFile quietSound;
    ASSERT_TRUE(readSoundFile(output("loud.wav"), &loudSound));
    ASSERT_TRUE(readSoundFile(output("quiet.wav"), &quietSound));
    // A ratio needs no known absolute level. If setting 7 had no effect, the two levels would be
    // about equal and this would fail.
    EXPECT_GT(rmsOf(loudSound.channels[0]), 2.0 * rmsOf(quietSound.channels[0]));
}

}  // namespace
}  // namespace tbhost
