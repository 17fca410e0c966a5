// Preset and bank files against real plug-ins: a state changed through
// parameters or programs, saved, written out as bytes, read back and loaded
// into a fresh instance renders the same notes to the same bits, for
// Tonebird, for third-party plug-ins that save parameters (Nekobi, Kars) and
// for two that save opaque chunks (amsynth, ZynAddSubFX). A file that does not
// fit is refused and the plug-in keeps every value and name.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "factory_programs.h"
#include "plugin_instance.h"
#include "plugin_library.h"
#include "preset_file.h"
#include "preset_transfer.h"

namespace {

constexpr float kSampleRate = 44100.0f;
constexpr VstInt32 kBlock = 256;
// Each phase lasts 40 blocks of 256 frames, 10240 frames or about 0.23 seconds at 44100 Hz.
constexpr int kNoteBlocks = 40;
constexpr int kReleaseBlocks = 40;

// A plug-in loaded from its file, open and set up for playing.
struct Loaded {
    // Declared before the plug-in because members are destroyed in reverse order: the instance has
    // to go while the library holding its code is still loaded.
    std::unique_ptr<tbhost::PluginLibrary> library;
    std::unique_ptr<tbhost::PluginInstance> plugin;
};

// The result goes through a pointer because ASSERT macros need a function returning void. A failed
// one leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as
// well.
void load(const std::string& path, Loaded* loaded) {
    ASSERT_TRUE(std::filesystem::exists(path))
        << path << " is missing: scripts/install-deps.sh installs it";
    std::string error;
    loaded->library = tbhost::PluginLibrary::load(path, &error);
    ASSERT_TRUE(loaded->library) << error;
    tbhost::HostSettings settings;
    settings.recordCalls = false;
    settings.recordMidiOut = false;
    settings.sampleRate = kSampleRate;
    settings.blockSize = kBlock;
    loaded->plugin = tbhost::PluginInstance::create(*loaded->library, settings);
    ASSERT_TRUE(loaded->plugin);
    // The rate and block size are set after opening and before renderNotes resumes the plug-in.
    // inFreshProcess keeps the same order, so both ways of loading lead to the same setup.
    loaded->plugin->open();
    loaded->plugin->setSampleRate(kSampleRate);
    loaded->plugin->setBlockSize(kBlock);
}

// Two notes held, then released: every output channel, sample for sample.
std::vector<float> renderNotes(tbhost::PluginInstance& plugin) {
    plugin.resume();
    const VstInt32 outputs = plugin.effect()->numOutputs;
    std::vector<std::vector<float>> buffers(static_cast<std::size_t>(outputs),
                                            std::vector<float>(kBlock));
    // These pointers stay valid through all blocks because no buffer is resized after this point.
    std::vector<float*> pointers;
    for (auto& buffer : buffers) {
        pointers.push_back(buffer.data());
    }
    std::vector<float> inputs(kBlock, 0.0f);
    // Every input reads the same silent buffer. The extra entry keeps the array from being empty
    // for a plug-in without inputs, where data() could be null.
    std::vector<float*> inputPointers(static_cast<std::size_t>(plugin.effect()->numInputs) + 1,
                                      inputs.data());
    std::vector<float> rendered;
    for (int block = 0; block < kNoteBlocks + kReleaseBlocks; ++block) {
        // Keys 48 and 55 go down in block 0 and up in block 40, so the comparison covers both the
        // held sound and its release.
        if (block == 0) {
            plugin.sendEvents({tbhost::PluginInstance::midiEvent(0x90, 48, 100, 0),
                               tbhost::PluginInstance::midiEvent(0x90, 55, 80, 17)});
        } else if (block == kNoteBlocks) {
            plugin.sendEvents({tbhost::PluginInstance::midiEvent(0x80, 48, 0, 3),
                               tbhost::PluginInstance::midiEvent(0x80, 55, 0, 9)});
        }
        // Clearing first means that an output the plug-in leaves unwritten counts as silence, and
        // not as a repeat of the block before.
        for (auto& buffer : buffers) {
            std::fill(buffer.begin(), buffer.end(), 0.0f);
        }
        plugin.processReplacing(inputPointers.data(), pointers.data(), kBlock);
        // Samples are stored block by block and channel by channel within a block: with two
        // outputs, 256 samples of the first, then 256 of the second. Two renders can be compared
        // because both use this order.
        for (const auto& buffer : buffers) {
            rendered.insert(rendered.end(), buffer.begin(), buffer.end());
        }
    }
    plugin.suspend();
    return rendered;
}

// Compares bit patterns, not values: 0.0 and -0.0 differ here, while two NaNs of the same bits are
// equal. The size check comes first so that memcmp does not read past the shorter vector.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// One sample beyond 0.0001, about -80 dB of full scale, is enough. The round trip needs this check
// because two silent renders would match and prove nothing.
bool audible(const std::vector<float>& samples) {
    for (float sample : samples) {
        if (sample > 1e-4f || sample < -1e-4f) {
            return true;
        }
    }
    return false;
}

// Through bytes and back, as a file on disk would take it.
tbhost::PresetFile throughBytes(const tbhost::PresetFile& file) {
    tbhost::PresetFile read;
    std::vector<std::string> warnings;
    std::string error;
    // EXPECT and not ASSERT, since this function returns a value; after a failure the caller still
    // gets whatever was parsed.
    EXPECT_TRUE(tbhost::parsePresetFile(tbhost::encodePresetFile(file), &read, &warnings, &error))
        << error;
    EXPECT_TRUE(warnings.empty());
    return read;
}

struct PeerCase {
    const char* name;
    std::string path;
    // Also decides whether roundTrip expects an opaque file and whether the saving process reloads
    // its own file before it renders.
    bool savesChunks;  // what its flags say, as checked by hand
    // The program chosen and the parameters changed before saving.
    VstInt32 program;
    std::vector<std::pair<VstInt32, float>> changes;
    // For a plug-in whose parameters do not reach its sound: the change made
    // in the text of its saved chunk instead (this text becomes that one).
    std::pair<std::string, std::string> chunkEdit;
};

// roundTrip changes a plug-in in one of two ways: by the program and parameter list, or, when the
// first text of the chunk edit is not empty, by that edit alone. In the second case changeState is
// not called, so the program and the list have no effect.
std::vector<PeerCase> peerCases() {
    return {
        {"Tonebird", TONEBIRD_PLUGIN_PATH, false, 4, {{0, 0.75f}, {4, 0.875f}, {11, 0.25f}}, {}},
        {"Nekobi", "/usr/lib/vst/Nekobi-vst.so", false, 0, {{0, 1.0f}, {2, 0.75f}, {5, 0.125f}}, {}},
        {"Kars", "/usr/lib/vst/Kars-vst.so", false, 0, {{1, 0.5f}, {2, 0.25f}}, {}},
        {"amsynth", "/usr/lib/vst/amsynth_vst.so", true, 3, {{1, 0.75f}, {5, 0.25f}}, {}},
        // Its parameters are empty automation slots; its chunk is its whole state
        // as XML, here transposed by three semitones.
        {"ZynAddSubFX", "/usr/lib/vst/ZynAddSubFX.so", true, 0, {},
         {"<par name=\"key_shift\" value=\"64\" />", "<par name=\"key_shift\" value=\"67\" />"}},
    };
}

// The program is selected before the parameters are set, because the edits are meant for that
// program. A program number beyond the plug-in's count is passed over, which lets program 0 stand
// for a plug-in that has none, but a parameter out of range is an error.
bool changeState(tbhost::PluginInstance& plugin, const PeerCase& peer, std::string* error) {
    if (peer.program < plugin.effect()->numPrograms) {
        plugin.setProgram(peer.program);
    }
    for (const auto& change : peer.changes) {
        if (change.first >= plugin.effect()->numParams) {
            *error = "no parameter " + std::to_string(change.first);
            return false;
        }
        plugin.setParameter(change.first, change.second);
    }
    return true;
}

// What one process of its own made of a plug-in: the file it saved, the
// program it stood on and the notes it rendered.
struct Outcome {
    std::string error;  // empty when all went well
    VstInt32 flags = 0;
    VstInt32 program = 0;
    std::vector<std::uint8_t> saved;
    std::vector<float> samples;
};

// Sets the plug-in up in the child; may fill *saved with a file's bytes.
using SetUp = std::function<bool(tbhost::PluginInstance&, std::vector<std::uint8_t>* saved,
                                 std::string* error)>;

// Writes a block as an eight-byte length followed by its bytes, so three bytes of data take eleven
// on the pipe. The length is in the machine's own byte order, which is enough between a process
// and its fork. An empty block is just a length of zero.
void sendBlock(int fd, const void* data, std::size_t size) {
    std::uint64_t length = size;
    (void)!write(fd, &length, sizeof(length));
    const char* bytes = static_cast<const char*>(data);
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped. If a
    // write fails, the block stays short and takeBlock reports it as incomplete.
    while (size > 0) {
        ssize_t put = write(fd, bytes, size);
        if (put <= 0) {
            return;
        }
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
}

// Takes the block at *at and moves *at past it. With a four-byte block at offset 8, the length is
// in bytes 8 to 15, the data in 16 to 19, and *at ends at 20. False means that the text ends
// before the block does.
bool takeBlock(const std::string& all, std::size_t* at, std::string* block) {
    std::uint64_t length = 0;
    if (*at + sizeof(length) > all.size()) {
        return false;
    }
    // Copied rather than read through a cast pointer, since the error text before it can have any
    // length and leave this offset unaligned.
    std::memcpy(&length, all.data() + *at, sizeof(length));
    *at += sizeof(length);
    if (*at + length > all.size()) {
        return false;
    }
    *block = all.substr(*at, length);
    *at += length;
    return true;
}

// Loads the plug-in in a child process, as a host just started would (some
// plug-ins share state between the instances of one process), with HOME a
// folder of the test's own.
Outcome inFreshProcess(const std::string& path, const std::string& home, const SetUp& setUp) {
    Outcome outcome;
    int fds[2];
    if (pipe(fds) != 0) {
        outcome.error = "no pipe";
        return outcome;
    }
    // The child works on a copy of the parent's memory. It can therefore read everything setUp
    // captured, but what setUp writes to captured variables is lost to the parent; results come
    // back only through the blocks sent below.
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // Set before the library is loaded, so that code run at load time already sees the test's
        // folder. The parent's own HOME stays as it was.
        setenv("HOME", home.c_str(), 1);
        std::string error;
        Outcome made;
        auto library = tbhost::PluginLibrary::load(path, &error);
        std::unique_ptr<tbhost::PluginInstance> plugin;
        if (library) {
            tbhost::HostSettings settings;
            settings.recordCalls = false;
            settings.recordMidiOut = false;
            settings.sampleRate = kSampleRate;
            settings.blockSize = kBlock;
            plugin = tbhost::PluginInstance::create(*library, settings);
            // An empty error stands for success in the parent, so a failed creation needs a text
            // of its own.
            error = plugin ? "" : "no effect";
        }
        if (plugin) {
            plugin->open();
            plugin->setSampleRate(kSampleRate);
            plugin->setBlockSize(kBlock);
            // When setUp fails, the flags, program and samples keep their empty defaults. They are
            // still sent, so the parent gets a complete report with the reason in it.
            if (setUp(*plugin, &made.saved, &error)) {
                made.flags = plugin->effect()->flags;
                made.program = plugin->program();
                made.samples = renderNotes(*plugin);
            }
        }
        // The order error, flags, program, saved file, samples is an agreement with the takeBlock
        // calls in the parent. A new field has to be added at the same place on both sides.
        sendBlock(fds[1], error.data(), error.size());
        sendBlock(fds[1], &made.flags, sizeof(made.flags));
        sendBlock(fds[1], &made.program, sizeof(made.program));
        sendBlock(fds[1], made.saved.data(), made.saved.size());
        sendBlock(fds[1], made.samples.data(), made.samples.size() * sizeof(float));
        close(fds[1]);
        // _exit also skips the exit handlers and the unflushed output buffers copied from the
        // parent, which could otherwise print the same test output twice.
        _exit(0);  // the plug-in's own clean-up is not under test
    }
    // The parent has to close its own writing end, or the read loop would never see the end of the
    // pipe and would wait forever.
    close(fds[1]);
    std::string all;
    char buffer[65536];
    ssize_t got = 0;
    // The pipe is emptied before waitpid. The samples alone take 80 * 256 * 4 = 81920 bytes per
    // output channel, more than a Linux pipe holds by default (65536), so a parent that waited
    // first would leave the child stuck in write.
    while ((got = read(fds[0], buffer, sizeof(buffer))) > 0) {
        all.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::size_t at = 0;
    std::string error, flags, program, saved, samples;
    // A child killed by a signal, a block cut short or a number of the wrong size all count as no
    // report. The size checks come before the memcpy calls below, which copy exactly one VstInt32
    // each.
    if (!WIFEXITED(status) || !takeBlock(all, &at, &error) || !takeBlock(all, &at, &flags) ||
        !takeBlock(all, &at, &program) || !takeBlock(all, &at, &saved) ||
        !takeBlock(all, &at, &samples) || flags.size() != sizeof(VstInt32) ||
        program.size() != sizeof(VstInt32)) {
        outcome.error = "the child process ended without its report (status " +
                        std::to_string(status) + ")";
        return outcome;
    }
    outcome.error = error;
    std::memcpy(&outcome.flags, flags.data(), sizeof(VstInt32));
    std::memcpy(&outcome.program, program.data(), sizeof(VstInt32));
    outcome.saved.assign(saved.begin(), saved.end());
    outcome.samples.resize(samples.size() / sizeof(float));
    std::memcpy(outcome.samples.data(), samples.data(), outcome.samples.size() * sizeof(float));
    return outcome;
}

class PeerRoundTrip : public ::testing::TestWithParam<PeerCase> {
protected:
    void SetUp() override {
        // Checked in the parent before any fork, so a plug-in that is not installed fails with the
        // hint on how to install it and not with a child's load error.
        ASSERT_TRUE(std::filesystem::exists(GetParam().path))
            << GetParam().path << " is missing: scripts/install-deps.sh installs it";
        char pattern[] = "/tmp/tonebird-preset-home-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        // amsynth keeps its banks there and makes only the last folder.
        std::filesystem::create_directories(home + "/.local/share");
    }
    void TearDown() override {
        // With an error code remove_all reports failure without throwing, so a folder that cannot
        // be removed does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    // Changes the state, saves it (saver) and renders; then loads the saved
    // file into a fresh instance and renders; then renders one untouched.
    void roundTrip(const std::function<tbhost::PresetFile(tbhost::PluginInstance&)>& saver,
                   bool bank) {
        // Each step runs in a new process but with the same HOME folder. The bank argument has to
        // agree with the saver: it picks the header size for the chunk edit, the load option and
        // the kind of file expected.
        const PeerCase& peer = GetParam();
        std::vector<std::uint8_t> edited;
        // A first process saves the state as it starts, only to obtain the text to edit; its
        // samples are not used.
        if (!peer.chunkEdit.first.empty()) {
            Outcome original = inFreshProcess(
                peer.path, home,
                [&](tbhost::PluginInstance& plugin, std::vector<std::uint8_t>* saved,
                    std::string*) {
                    *saved = tbhost::encodePresetFile(saver(plugin));
                    return true;
                });
            ASSERT_EQ(original.error, "");
            std::string text(original.saved.begin(), original.saved.end());
            // Only the first match is replaced, wherever else the text may occur.
            std::size_t at = text.find(peer.chunkEdit.first);
            ASSERT_NE(at, std::string::npos) << "the chunk no longer holds " << peer.chunkEdit.first;
            text.replace(at, peer.chunkEdit.first.size(), peer.chunkEdit.second);
            // The chunk grew by the edit's difference: its size field and the file's.
            tbhost::PresetFile file;
            std::vector<std::string> warnings;
            std::string error;
            ASSERT_TRUE(tbhost::parsePresetFile(original.saved, &file, &warnings, &error)) << error;
            // The chunk starts after the header and its four-byte size field. The offset still
            // holds after the edit because text inside the chunk changes nothing ahead of it.
            std::size_t chunkStart = (bank ? tbhost::kBankHeaderSize : tbhost::kProgramHeaderSize) + 4;
            file.chunk.assign(text.begin() + static_cast<std::ptrdiff_t>(chunkStart), text.end());
            edited = tbhost::encodePresetFile(file);
        }
        Outcome changed = inFreshProcess(
            peer.path, home,
            [&](tbhost::PluginInstance& plugin, std::vector<std::uint8_t>* saved,
                std::string* error) {
                // The edited file is loaded in place of setting parameters, and the plug-in is
                // then saved again below. The file under test is thus one the plug-in wrote
                // itself, not the edited text.
                if (!edited.empty()) {
                    tbhost::PresetFile file;
                    std::vector<std::string> warnings;
                    tbhost::PresetLoad load;
                    load.bank = bank;
                    if (!tbhost::parsePresetFile(edited, &file, &warnings, error) ||
                        !tbhost::loadPresetFile(plugin, file, load, &warnings, error)) {
                        return false;
                    }
                } else if (!changeState(plugin, peer, error)) {
                    return false;
                }
                tbhost::PresetFile own = saver(plugin);
                *saved = tbhost::encodePresetFile(own);
                if (peer.savesChunks) {
                    // Plays the state as its chunk holds it: amsynth's chunk keeps
                    // its values as text of six digits.
                    std::vector<std::string> warnings;
                    tbhost::PresetLoad load;
                    load.bank = bank;
                    // Without this reload a value such as 0.1234567 would play here in full and as
                    // 0.123457 in the next process, and the renders could differ in their last
                    // bits.
                    return tbhost::loadPresetFile(plugin, own, load, &warnings, error);
                }
                return true;
            });
        ASSERT_EQ(changed.error, "");
        EXPECT_EQ((changed.flags & effFlagsProgramChunks) != 0, peer.savesChunks);
        tbhost::PresetFile file;
        std::vector<std::string> warnings;
        std::string error;
        ASSERT_TRUE(tbhost::parsePresetFile(changed.saved, &file, &warnings, &error)) << error;
        EXPECT_TRUE(warnings.empty());
        EXPECT_EQ(file.bank, bank);
        EXPECT_EQ(file.opaque, peer.savesChunks);

        Outcome loaded = inFreshProcess(
            peer.path, home,
            [&](tbhost::PluginInstance& plugin, std::vector<std::uint8_t>*, std::string* error) {
                std::vector<std::string> found;
                tbhost::PresetLoad load;
                load.bank = bank;
                bool done = tbhost::loadPresetFile(plugin, file, load, &found, error);
                // A warning counts as a failure here: a file saved by the same plug-in has to fit
                // it exactly, with nothing left over or kept.
                if (done && !found.empty()) {
                    *error = "warned: " + found.front();
                    return false;
                }
                return done;
            });
        ASSERT_EQ(loaded.error, "");
        Outcome untouched = inFreshProcess(
            peer.path, home,
            [](tbhost::PluginInstance&, std::vector<std::uint8_t>*, std::string*) { return true; });
        ASSERT_EQ(untouched.error, "");

        // Asserted first, because equal bits mean something only when there is sound.
        ASSERT_TRUE(audible(changed.samples));
        EXPECT_TRUE(sameBits(loaded.samples, changed.samples));
        // The program number is compared for parameter banks only. A single preset may be saved
        // from program 4 and loaded into a fresh instance that stands on program 0, so there the
        // numbers need not agree.
        if (bank && !peer.savesChunks) {
            EXPECT_EQ(loaded.program, changed.program);
        }
        // The change is heard: a state left as it was plays otherwise.
        EXPECT_FALSE(sameBits(untouched.samples, changed.samples));
    }

    std::string home;
};

TEST_P(PeerRoundTrip, ProgramSavedAndLoadedIntoAFreshInstanceRendersTheSameBits) {
    roundTrip([](tbhost::PluginInstance& plugin) { return tbhost::saveProgram(plugin); }, false);
}

TEST_P(PeerRoundTrip, BankSavedAndLoadedIntoAFreshInstanceRendersTheSameBits) {
    roundTrip([](tbhost::PluginInstance& plugin) { return tbhost::saveBank(plugin); }, true);
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerRoundTrip, ::testing::ValuesIn(peerCases()),
                         [](const ::testing::TestParamInfo<PeerCase>& info) {
                             // The name becomes part of the test's name, as in a suffix
                             // "/Tonebird", so each peer's name has to be unique and made of
                             // letters and digits.
                             return std::string(info.param.name);
                         });

// Tonebird's programs as they are when it starts: the factory table.
TEST(TonebirdBank, SavedFromAFreshInstanceIsTheFactoryBank) {
    Loaded tonebird;
    ASSERT_NO_FATAL_FAILURE(load(TONEBIRD_PLUGIN_PATH, &tonebird));
    tbhost::PresetFile bank = throughBytes(tbhost::saveBank(*tonebird.plugin));
    EXPECT_EQ(bank.uniqueId, 0x54427264);  // 'TBrd'
    EXPECT_EQ(bank.currentProgram, 0);
    // An ASSERT, since the loop below indexes the programs and must not run on a shorter list.
    ASSERT_EQ(bank.programs.size(), static_cast<std::size_t>(kTonebirdPrograms));
    for (int i = 0; i < kTonebirdPrograms; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bank.programs[i].name, kFactoryPrograms[i].name);
        // Compared without tolerance: saving, encoding and parsing have to return each float
        // exactly as the table has it.
        EXPECT_EQ(bank.programs[i].values,
                  std::vector<float>(kFactoryPrograms[i].values,
                                     kFactoryPrograms[i].values + kTonebirdParams));
    }
}

TEST(TonebirdBank, LoadedOverChangedProgramsGivesTheFactoryBackAndKeepsEditsOfTheCurrent) {
    Loaded factory;
    Loaded changed;
    ASSERT_NO_FATAL_FAILURE(load(TONEBIRD_PLUGIN_PATH, &factory));
    ASSERT_NO_FATAL_FAILURE(load(TONEBIRD_PLUGIN_PATH, &changed));
    tbhost::PresetFile bank = tbhost::saveBank(*factory.plugin);
    // Each program keeps its own values, so this puts 0.123 into parameter 1 of every one. A load
    // that restored only the current program would be noticed in the loop further down.
    for (VstInt32 i = 0; i < kTonebirdPrograms; ++i) {
        changed.plugin->setProgram(i);
        changed.plugin->setParameter(1, 0.123f);
    }
    // Standing on program 5 makes the later check for program 0 show that the load moved the
    // selection.
    changed.plugin->setProgram(5);
    tbhost::PresetLoad asBank;
    asBank.bank = true;
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(tbhost::loadPresetFile(*changed.plugin, bank, asBank, &warnings, &error)) << error;
    EXPECT_EQ(changed.plugin->program(), 0);  // the bank's current program
    for (VstInt32 i = 0; i < kTonebirdPrograms; ++i) {
        changed.plugin->setProgram(i);
        EXPECT_EQ(changed.plugin->getParameter(1), kFactoryPrograms[i].values[1]) << i;
    }
    // Saving a bank selects each program in turn; the one current and its edits stay.
    changed.plugin->setProgram(6);
    changed.plugin->setParameter(2, 0.777f);
    // Saved while program 6 holds an edit. The checks below want that edit in two places: still in
    // the plug-in, and in the saved bank.
    tbhost::PresetFile again = tbhost::saveBank(*changed.plugin);
    EXPECT_EQ(changed.plugin->program(), 6);
    EXPECT_EQ(changed.plugin->getParameter(2), 0.777f);
    EXPECT_EQ(again.currentProgram, 6);
    EXPECT_EQ(again.programs[6].values[2], 0.777f);
}

// Everything a plug-in shows of its programs, to see that nothing changed.
struct Snapshot {
    VstInt32 program;
    std::vector<std::string> names;
    std::vector<std::vector<float>> values;

    bool operator==(const Snapshot& other) const {
        return program == other.program && names == other.names && values == other.values;
    }
};

// Names can be read by index, but values only by selecting each program. The selection is put back
// at the end, so that taking a snapshot does not itself cause the difference it is meant to find.
Snapshot snapshot(tbhost::PluginInstance& plugin) {
    Snapshot shot;
    shot.program = plugin.program();
    for (VstInt32 p = 0; p < plugin.effect()->numPrograms; ++p) {
        shot.names.push_back(plugin.programNameIndexed(p));
    }
    // Tonebird keeps each program's values; reading them means selecting each.
    for (VstInt32 p = 0; p < plugin.effect()->numPrograms; ++p) {
        plugin.setProgram(p);
        std::vector<float> values;
        for (VstInt32 i = 0; i < plugin.effect()->numParams; ++i) {
            values.push_back(plugin.getParameter(i));
        }
        shot.values.push_back(values);
    }
    // Without this, the plug-in would be left on its last program and the next snapshot would
    // record another number.
    plugin.setProgram(shot.program);
    return shot;
}

// Builds a file whose ID and count are consistent whatever the number of values, so a test can
// make it misfit by size alone: 12 values fit the plug-in, 13 are one too many and 5 too few.
tbhost::PresetFile tonebirdProgram(std::size_t values) {
    tbhost::PresetFile file;
    file.uniqueId = 0x54427264;
    file.pluginVersion = 1;
    file.program.name = "Loaded";
    file.program.values.assign(values, 0.25f);
    file.count = static_cast<std::int32_t>(values);
    return file;
}

// Repeats one program, and count changes its meaning on the way: for 3 programs of 12 values it is
// first 12, the values, and then 3, the programs.
tbhost::PresetFile tonebirdBank(std::size_t programs, std::size_t values) {
    tbhost::PresetFile file = tonebirdProgram(values);
    file.bank = true;
    file.programs.assign(programs, file.program);
    file.count = static_cast<std::int32_t>(programs);
    return file;
}

struct Misfit {
    const char* what;
    tbhost::PresetFile file;
    tbhost::PresetLoad load;
    const char* error;
};

TEST(PresetLoad, FilesThatDoNotFitAreRefusedAndChangeNothing) {
    // Each case starts from a file that would fit and spoils one thing, so the message can come
    // from that one cause.
    tbhost::PresetFile otherId = tonebirdProgram(12);
    otherId.uniqueId = 0x444E656B;  // 'DNek'
    tbhost::PresetFile chunk = tonebirdProgram(12);
    chunk.opaque = true;
    chunk.chunk = {1, 2, 3};
    tbhost::PresetFile badBankProgram = tonebirdBank(8, 12);
    // Only the last program is too long. A loader that wrote programs while checking them would
    // have changed 0 to 6 before it reached this one, and the snapshot would show it.
    badBankProgram.programs[7].values.resize(13, 0.5f);
    const tbhost::PresetLoad asBank{true, false};
    const Misfit cases[] = {
        {"a bank as a preset", tonebirdBank(8, 12), {}, "it is a bank file of 8 programs: give it with --bank"},
        {"a program as a bank", tonebirdProgram(12), asBank, "give it with --preset"},
        {"another plug-in's", otherId, {},
         "another plug-in: its unique ID is 'DNek', this plug-in's 'TBrd' (--force loads it"},
        {"a chunk for a plug-in of parameters", chunk, {}, "it holds a chunk"},
        {"more parameters", tonebirdProgram(13), {}, "it holds 13 parameters, and the plug-in has 12"},
        {"more programs", tonebirdBank(9, 12), asBank, "it holds 9 programs, and the plug-in has 8"},
        {"a bank's last program of more parameters", badBankProgram, asBank,
         "program 7 holds 13 parameters"},
    };
    Loaded tonebird;
    ASSERT_NO_FATAL_FAILURE(load(TONEBIRD_PLUGIN_PATH, &tonebird));
    // A program other than the first is selected, so a refusal that reset the selection to 0 would
    // be caught.
    tonebird.plugin->setProgram(2);
    const Snapshot before = snapshot(*tonebird.plugin);
    for (const Misfit& misfit : cases) {
        SCOPED_TRACE(misfit.what);
        std::vector<std::string> warnings;
        std::string error;
        EXPECT_FALSE(tbhost::loadPresetFile(*tonebird.plugin, misfit.file, misfit.load, &warnings,
                                            &error));
        // The expected text is a part of the message, so the words around it may change without
        // breaking the test.
        EXPECT_NE(error.find(misfit.error), std::string::npos) << error;
        // Compared after every case with the state from before the first, so a change is pinned to
        // the case that made it.
        EXPECT_TRUE(snapshot(*tonebird.plugin) == before);
    }
}

TEST(PresetLoad, AnotherPluginsFileLoadsWithForce) {
    tbhost::PresetFile file = tonebirdProgram(12);
    // The same ID that is refused without force in the test before; everything else in the file
    // fits.
    file.uniqueId = 0x444E656B;
    Loaded tonebird;
    ASSERT_NO_FATAL_FAILURE(load(TONEBIRD_PLUGIN_PATH, &tonebird));
    tbhost::PresetLoad forced;
    forced.force = true;
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(tbhost::loadPresetFile(*tonebird.plugin, file, forced, &warnings, &error)) << error;
    // Parameter 11 is the last of the 12, so the values were loaded to the end.
    EXPECT_EQ(tonebird.plugin->getParameter(11), 0.25f);
    EXPECT_EQ(tonebird.plugin->programName(), "Loaded");
}

TEST(PresetLoad, FewerParametersOrProgramsWarnAndKeepTheRest) {
    Loaded tonebird;
    ASSERT_NO_FATAL_FAILURE(load(TONEBIRD_PLUGIN_PATH, &tonebird));
    std::vector<std::string> warnings;
    std::string error;
    // Five values cover parameters 0 to 4. The checks look at both sides of that border: 4 has the
    // file's 0.25, and 5 still has the factory value of program 0.
    ASSERT_TRUE(tbhost::loadPresetFile(*tonebird.plugin, tonebirdProgram(5), {}, &warnings, &error))
        << error;
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("it holds 5 parameters of the plug-in's 12; the others keep"),
              std::string::npos)
        << warnings[0];
    EXPECT_EQ(tonebird.plugin->getParameter(4), 0.25f);
    EXPECT_EQ(tonebird.plugin->getParameter(5), kFactoryPrograms[0].values[5]);

    // Emptied so that the count below speaks of the second load alone.
    warnings.clear();
    // Three programs cover 0 to 2, and again both sides of the border are checked: 2 has the
    // loaded name, 3 the factory's. The current program is set to 1, which is neither the
    // plug-in's start nor the last in the file.
    tbhost::PresetFile bank = tonebirdBank(3, 12);
    bank.currentProgram = 1;
    ASSERT_TRUE(tbhost::loadPresetFile(*tonebird.plugin, bank, {true, false}, &warnings, &error))
        << error;
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("it holds 3 programs of the plug-in's 8; the others stay"),
              std::string::npos)
        << warnings[0];
    EXPECT_EQ(tonebird.plugin->program(), 1);
    EXPECT_EQ(tonebird.plugin->programNameIndexed(2), "Loaded");
    EXPECT_EQ(tonebird.plugin->programNameIndexed(3), kFactoryPrograms[3].name);
    // Program 3 has to be selected before its values can be read; this comes after the check of
    // the current program, which it would upset.
    tonebird.plugin->setProgram(3);
    EXPECT_EQ(tonebird.plugin->getParameter(0), kFactoryPrograms[3].values[0]);
}

}  // namespace
