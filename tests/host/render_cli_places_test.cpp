// Where a render writes: a device, a FIFO or a descriptor the system names
// as a file is written in place and never replaced; a failed write, a closed
// standard output and a terminal are refused; a legal long name is taken; a
// loop of links fails; every signal that ends the process removes the
// temporary file. Device nodes are made in the test's own folder.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host_run.h"
#include "smf_bytes.h"
#include "spawned_host.h"

namespace tbhost {
namespace {

// Runs the host's render command against unusual output places and checks its ending, its two
// output streams and what is left in the out folder. RenderPlaces supplies a one-note song and the
// argument list. Tests that need only captured output go through runHost; those that choose the
// descriptors or send a signal start the process with spawnHost and collect it with waitForHost.
// They close their own copies of the descriptors given to the host, since a copy kept open can
// hide the end of a stream. Bytes from a FIFO, pipe or terminal are judged by isWholeWav.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether bytes are a whole WAV file: RIFF, with the length its header gives.
::testing::AssertionResult isWholeWav(const std::string& bytes) {
    // The size test comes first, so that the tag comparisons and the length bytes read below lie
    // inside the string.
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        return ::testing::AssertionFailure() << bytes.size() << " bytes, not a WAV file";
    }
    std::uint32_t length = 0;
    // The length is little-endian, so the loop goes from byte 7 down to byte 4: bytes 24 01 00 00
    // in hex give 1 * 256 + 36 = 292, which stands for a file of 300 bytes.
    for (int i = 3; i >= 0; --i) {
        // The cast matters where char is signed: a byte above 127 would otherwise be taken as a
        // negative number.
        length = length * 256 + static_cast<unsigned char>(bytes[4 + i]);
    }
    // The RIFF length leaves out the first eight bytes, which are the tag and the length field
    // itself.
    if (length + 8 != bytes.size()) {
        return ::testing::AssertionFailure()
               << "the header says " << length + 8 << " bytes, the file has " << bytes.size();
    }
    return ::testing::AssertionSuccess();
}

class RenderPlaces : public HostFolderTest {
protected:
    void SetUp() override {
        HostFolderTest::SetUp();
        // Only the output goes into this folder; songs go to "in" and err.txt lies beside it.
        // Tests can therefore compare the whole listing of "out" to notice a leftover temporary
        // file.
        std::filesystem::create_directories(root / "out");
    }
    // Half a second of one note.
    std::string song() {
        return file("in/song.mid", smf::singleTrackFile(smf::join(
                                       {smf::event(0, {0x90, 69, 100}), smf::event(480, {0x80, 69, 0})})));
    }
    // Options come after the positional arguments: renderTo("-", {"--force"}) gives render, the
    // plug-in, the song, "-", "--force".
    std::vector<std::string> renderTo(const std::string& output,
                                      const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"render", TONEBIRD_PLUGIN_PATH, song(), output};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

// ---- devices and FIFOs ---------------------------------------------------

struct NodeCase {
    const char* name;
    mode_t type;      // S_IFCHR or S_IFIFO
    unsigned minor;   // of major 1, for a device
    int status;
    const char* error;  // what standard error holds, or ""
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const NodeCase& node, std::ostream* out) { *out << node.name; }

class RenderToNodes : public RenderPlaces, public testing::WithParamInterface<NodeCase> {};

TEST_P(RenderToNodes, AreWrittenInPlaceAndStayWhatTheyAre) {
    const NodeCase& c = GetParam();
    std::string node = path("out/node");
    // On Linux, major 1 holds the null device at minor 3 and the full device at minor 7. Making a
    // device node needs privilege, so a refusal stops the test here with the system's reason.
    ASSERT_EQ(mknod(node.c_str(), c.type | 0666, c.type == S_IFCHR ? makedev(1, c.minor) : 0), 0)
        << std::strerror(errno);
    // The FIFO's reader, opened without waiting for a writer, so that it
    // ends even should the host never open the FIFO.
    std::string received;
    // Atomic because the main thread sets it while the reader polls it. The string received needs
    // no lock, as it is looked at only after the join.
    std::atomic<bool> hostEnded{false};
    std::thread reader;
    if (c.type == S_IFIFO) {
        reader = std::thread([&] {
            int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK);
            bool connected = false;
            while (fd >= 0) {
                pollfd wait{fd, POLLIN, 0};
                // The 20 ms limit lets the loop look at hostEnded again even when nothing arrives.
                int ready = poll(&wait, 1, 20);
                char buffer[65536];
                // A count of -1 stands for "nothing ready" and stays distinct from 0, which read
                // gives when no writer has the FIFO open.
                ssize_t count = ready > 0 ? read(fd, buffer, sizeof buffer) : -1;
                if (count > 0) {
                    connected = true;
                    // End of file counts as the end only once data has come, because before that
                    // it may mean that no writer has opened the FIFO yet. If nothing ever came,
                    // the reader stops when the host is over.
                    received.append(buffer, static_cast<std::size_t>(count));
                } else if ((count == 0 && connected) || (ready == 0 && hostEnded && !connected)) {
                    break;
                } else if (count == 0 && hostEnded) {
                    break;
                }
            }
            close(fd);
        });
    }
    HostRun run = runHost(renderTo(node, {"--type", "wav"}));
    // Set only after runHost has returned; set earlier, it could make the reader give up before
    // the host opens the FIFO.
    hostEnded = true;
    if (reader.joinable()) {
        reader.join();
        EXPECT_TRUE(isWholeWav(received));
    }
    EXPECT_EQ(run.status, c.status) << run.err;
    if (*c.error != '\0') {
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    } else {
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.rfind(node + ": ", 0), 0u) << run.out;
    }
    struct stat after {};
    // lstat does not follow links, so a link put in the node's place would show up as a changed
    // type.
    ASSERT_EQ(lstat(node.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, c.type) << "the node was replaced";
    if (c.type == S_IFCHR) {
        // The type alone would not reveal a different character device, so the device number is
        // compared too.
        EXPECT_EQ(after.st_rdev, makedev(1, c.minor));
    }
    EXPECT_EQ(namesIn("out"), std::vector<std::string>{"node"});
}

// Writing to the full device fails with ENOSPC, hence status 1. Its expected text begins at
// "/out/node" because it is searched for inside the message, whatever folder comes before it.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RenderToNodes,
    testing::Values(NodeCase{"NullDevice", S_IFCHR, 3, 0, ""},
                    NodeCase{"FullDevice", S_IFCHR, 7, 1,
                             "/out/node': No space left on device"},
                    NodeCase{"Fifo", S_IFIFO, 0, 0, ""}),
    [](const testing::TestParamInfo<NodeCase>& info) { return std::string(info.param.name); });

// The names of open descriptors are the descriptor itself: here a pipe.
TEST_F(RenderPlaces, NamesOfStandardOutputAreWrittenInPlace) {
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        // The type is given because these names have no extension to choose it by, and --quiet
        // keeps the summary out of the pipe that carries the sound.
        HostRun run = runHost(renderTo(name, {"--type", "wav", "--quiet"}));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(isWholeWav(run.out));
    }
}

// ---- standard output closed, a pipe closed, a terminal -------------------

TEST_F(RenderPlaces, AClosedStandardOutputIsAFailure) {
    struct Case {
        std::string output;
        bool summaryOnError;  // the summary goes to standard error for '-'
    };
    // With "-" the sound itself cannot be written. With a named file only the summary is bound for
    // standard output, and losing that must give status 1 as well.
    for (const Case& c : {Case{"-", true}, Case{path("out/song.wav"), false}}) {
        SCOPED_TRACE(c.output);
        std::string errPath = path("err.txt");
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t host = spawnHost(renderTo(c.output), -1, err);
        close(err);
        int status = waitForHost(host);
        std::string said = readWhole(errPath);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1) << said;
        EXPECT_NE(said.find("cannot write standard output: Bad file descriptor"), std::string::npos)
            << said;
        if (c.summaryOnError) {
            EXPECT_EQ(said.find("peak"), std::string::npos) << "no summary of a failure: " << said;
        }
    }
}

TEST_F(RenderPlaces, APipeClosedByItsReaderEndsAsSigpipe) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string errPath = path("err.txt");
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t host = spawnHost(renderTo("-"), ends[1], err);
    close(err);
    // While this process held the read end, the pipe would still have a reader and the host's
    // writes would raise no SIGPIPE.
    close(ends[0]);
    close(ends[1]);
    int status = waitForHost(host);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << ": " << readWhole(errPath);
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_EQ(readWhole(errPath), "");
}

// Owns the master side of a pseudo-terminal. slaveName stays empty if any step of the setup fails,
// which is what the test checks. It must not be copied, as each copy would close the same
// descriptor.
struct Terminal {
    int master = -1;
    std::string slaveName;
    Terminal() {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) {
            slaveName = ptsname(master);
        }
    }
    ~Terminal() {
        if (master >= 0) {
            close(master);
        }
    }
    // What arrives until every writer closed the terminal.
    std::string readAll() {
        std::string bytes;
        char buffer[65536];
        ssize_t count = 0;
        // On Linux, reading the master fails with EIO once the last slave descriptor is closed, so
        // the loop ends on -1 as well as on 0.
        while ((count = read(master, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
        return bytes;
    }
};

TEST_F(RenderPlaces, BinaryGoesToATerminalOnlyWhenForced) {
    struct Case {
        std::vector<std::string> options;
        int status;
    };
    for (const Case& c : {Case{{}, 1}, Case{{"--force"}, 0}}) {
        SCOPED_TRACE(c.status);
        Terminal terminal;
        ASSERT_FALSE(terminal.slaveName.empty()) << std::strerror(errno);
        int slave = open(terminal.slaveName.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        termios raw {};
        tcgetattr(slave, &raw);
        // Without raw mode the terminal would turn each byte 0x0A into 0x0D 0x0A, and the WAV
        // would no longer match its header.
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        std::string errPath = path("err.txt");
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t host = spawnHost(renderTo("-", c.options), slave, err);
        close(err);
        // This copy has to go before readAll, which would otherwise wait for a writer that is the
        // test itself.
        close(slave);
        // The terminal is drained before the host is waited for: its buffer is small, and a host
        // blocked on a full one would never end.
        std::string shown = terminal.readAll();
        int status = waitForHost(host);
        std::string said = readWhole(errPath);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << said;
        if (c.status == 0) {
            EXPECT_TRUE(isWholeWav(shown));
        } else {
            EXPECT_EQ(shown, "");
            EXPECT_NE(said.find("cannot write standard output: it is a terminal"), std::string::npos)
                << said;
            EXPECT_NE(said.find("--force"), std::string::npos) << said;
        }
    }
}

// ---- names ---------------------------------------------------------------

TEST_F(RenderPlaces, ANameAsLongAsTheSystemTakesIsWritten) {
    // File names on common Linux file systems end at 255 bytes. These lengths leave 7, 4 and 0
    // bytes spare, so a temporary name formed by adding a suffix to the full name soon fails to
    // fit.
    for (std::size_t length : {248u, 251u, 255u}) {
        SCOPED_TRACE(length);
        std::string name = std::string(length - 4, 'n') + ".wav";
        HostRun run = runHost(renderTo(path("out/" + name)));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(namesIn("out"), std::vector<std::string>{name});
        Sound sound;
        EXPECT_TRUE(readSound(path("out/" + name), &sound));
        // Removed so that the next round's listing holds its own name alone.
        std::filesystem::remove(path("out/" + name));
    }
}

TEST_F(RenderPlaces, ALoopOfLinksFailsAndStaysALoop) {
    // The targets are relative to the links' own folder, so a.wav leads to b.wav and back, and
    // following either gives ELOOP.
    std::filesystem::create_symlink("b.wav", root / "out" / "a.wav");
    std::filesystem::create_symlink("a.wav", root / "out" / "b.wav");
    HostRun run = runHost(renderTo(path("out/a.wav")));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tonebird-host: cannot write '" + path("out/a.wav") +
                           "': " + std::strerror(ELOOP) + "\n");
    EXPECT_EQ(namesIn("out"), (std::vector<std::string>{"a.wav", "b.wav"}));
    EXPECT_TRUE(std::filesystem::is_symlink(root / "out" / "a.wav"));
    EXPECT_TRUE(std::filesystem::is_symlink(root / "out" / "b.wav"));
}

// ---- signals -------------------------------------------------------------

struct EndingSignal {
    const char* name;
    int offsetFromRtMin;  // -1: not a real-time signal
    int number;
    // With glibc SIGRTMIN is found at run time, so the table keeps an offset and adds it here:
    // offset 3 gives SIGRTMIN + 3, while -1 falls back to number.
    int signal() const { return offsetFromRtMin >= 0 ? SIGRTMIN + offsetFromRtMin : number; }
};

void PrintTo(const EndingSignal& ending, std::ostream* out) { *out << ending.name; }

class RenderEndingSignals : public RenderPlaces, public testing::WithParamInterface<EndingSignal> {};

// Any signal whose default action ends the process: the temporary file goes,
// and the process ends by that signal, so that a shell sees 128 + N.
TEST_P(RenderEndingSignals, RemoveTheTemporaryFileAndEndTheProcess) {
    const int number = GetParam().signal();
    std::string errPath = path("err.txt");
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int out = open(path("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Ten minutes at 384 kHz in blocks of one frame: long enough to be stopped.
    pid_t host = spawnHost({"render", GENERIC_PLUGIN_PATH, song(), path("out/song.wav"), "--rate",
                            "384000", "--block", "1", "--tail", "600"},
                           out, err);
    close(err);
    close(out);
    constexpr int kPollMs = 10;
    int status = 0;
    // The signal is held back until a name appears in "out"; sent sooner, it could end the host
    // before there is a temporary file to remove.
    for (int waited = 0; namesIn("out").empty() && waited < kHostTimeLimitMs; waited += kPollMs) {
        // With WNOHANG, waitpid gives 0 while the child still runs; any other result means that
        // the render ended early or the wait failed.
        ASSERT_EQ(waitpid(host, &status, WNOHANG), 0) << "ended before writing: "
                                                       << readWhole(errPath);
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    ASSERT_FALSE(namesIn("out").empty()) << "no temporary file appeared";
    kill(host, number);
    status = waitForHost(host);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << ": " << readWhole(errPath);
    EXPECT_EQ(WTERMSIG(status), number);
    // The message after << is evaluated only when the check fails, so element 0 is not touched on
    // an empty list.
    EXPECT_TRUE(namesIn("out").empty()) << namesIn("out")[0];
    std::string said = readWhole(errPath);
    // SIGPIPE ends the host without a word, as in the closed pipe test; the other signals are
    // named in the message.
    if (number == SIGPIPE) {
        EXPECT_EQ(said, "");
    } else {
        EXPECT_EQ(said, std::string("tonebird-host: interrupted by ") + GetParam().name +
                            "; nothing was written\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, RenderEndingSignals,
    testing::Values(EndingSignal{"SIGPIPE", -1, SIGPIPE}, EndingSignal{"SIGQUIT", -1, SIGQUIT},
                    EndingSignal{"SIGUSR1", -1, SIGUSR1}, EndingSignal{"SIGUSR2", -1, SIGUSR2},
                    EndingSignal{"SIGALRM", -1, SIGALRM}, EndingSignal{"SIGXCPU", -1, SIGXCPU},
                    EndingSignal{"SIGRTMIN+3", 3, 0}),
    [](const testing::TestParamInfo<EndingSignal>& info) {
        std::string name = info.param.name;
        // GoogleTest takes only letters, digits and underscores here, so "SIGRTMIN+3" becomes
        // "SIGRTMIN". Without a plus sign find gives npos, and substr keeps the whole name.
        return name.substr(0, name.find('+'));
    });

}  // namespace
}  // namespace tbhost
