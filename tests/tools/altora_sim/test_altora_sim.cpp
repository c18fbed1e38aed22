// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// altora-sim as a process, reached the way the terminal reaches an amplifier: the
// serial back end finds an FTDI bridge in sysfs whose device node is the program's pty.

#include "core/link/serial/serial_port_link.h"
#include "core/protocol/key_codes.h"
#include "core/session/poll_cycle.h"
#include "support/fake_sysfs.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Starts altora-sim as a child process and exercises it through its pty, its control socket,
// signals and its command line. SimProcess owns the child and the read end of its output pipe; the
// link tests wait for firstLine before they open anything, since that line shows the pty is there.
// The fixture registers a bridge in a FakeSysfs and passes the matching device path as --link, so
// a SerialPortLink opened by serial number ends up on the simulator's pty. runPollCycle then shows
// what a terminal would see, while order injects faults between polls.
extern char **environ;

namespace {

using namespace std::chrono_literals;

// One altora-sim process; its first output line is the pty's path.
class SimProcess
{
public:
    // With `errorsToo`, standard error comes on the same pipe as standard output.
    explicit SimProcess(std::vector<std::string> args, bool errorsToo = false)
    {
        // If no pipe can be made, both members keep -1 and nothing is started.
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicate on standard output does not inherit close-on-exec, so it survives the exec
        // while both original pipe ends close in the child.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        if (errorsToo)
            posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        // The program name goes in before any pointers are taken, because inserting may move the
        // strings.
        args.insert(args.begin(), ALTORA_SIM);
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        // The pid is unspecified after a failed spawn, so it is reset to keep the destructor from
        // signalling a stranger.
        if (posix_spawn(&m_pid, ALTORA_SIM, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The parent's own write end is closed by now; otherwise read would never report end of
        // file after the child exits.
        m_out = out[0];
    }
    ~SimProcess()
    {
        // A pid that stop or wait has already reaped is -1 here, so a reused number is not hit.
        // The waitpid after the kill leaves no zombie.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }

    // The first line of output, or "" when none comes within the time.
    std::string firstLine()
    {
        std::string line;
        pollfd fd{m_out, POLLIN, 0};
        // The 5000 ms limit applies to each byte, not to the whole line. Reading byte by byte
        // leaves later output in the pipe.
        while (::poll(&fd, 1, 5000) > 0) {
            char c;
            // End of file or an error also ends the line, and whatever was collected so far is
            // returned.
            if (::read(m_out, &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        return line;
    }

    // Sends the signal and returns the exit code (-1 when it did not end normally in time).
    int stop(int signal)
    {
        ::kill(m_pid, signal);
        // 500 tries with 10 ms between them give the process about five seconds. WNOHANG makes
        // waitpid return 0 while it still runs.
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        // m_pid is kept on this path, so the destructor still kills and reaps the process.
        return -1;
    }

    // Exit code of a process that ends by itself.
    int wait()
    {
        // Blocks without a time limit, so it suits only runs that are expected to finish on their
        // own.
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
};

// One line to altora-sim's control socket, and its one-line answer.
std::string order(const std::string &socketPath, const std::string &line)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // snprintf cuts the path to the fixed size of sun_path and always terminates it.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        const std::string sent = line + "\n";
        // The answer is read only if the whole line went out. A failed connect or a short write
        // yields "", which matches none of the expected answers.
        if (::write(fd, sent.data(), sent.size()) == ssize_t(sent.size())) {
            char c;
            while (::read(fd, &c, 1) == 1 && c != '\n')
                answer += c;
        }
    }
    ::close(fd);
    return answer;
}

class AltoraSimOnAPty : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The serial number here is the one openLink asks for, and ttyUSB0 is the name node()
        // builds its path from.
        sysfs.add({"ttyUSB0", "1-2", "0403", "6001", "0600", "A10KX3QZ", "ALTORA bridge"});
    }

    std::string node() const { return (sysfs.Root() / "dev/ttyUSB0").string(); }

    // Opened and set as the terminal's connect sets it.
    void openLink(SerialPortLink &link, std::uint32_t baud = 115200)
    {
        // ASSERT macros need a function returning void, so the link comes in by reference instead
        // of being returned.
        ASSERT_EQ(link.openBySerialNumber("A10KX3QZ"), FT_OK);
        ASSERT_EQ(link.setBaudRate(baud), FT_OK);
        ASSERT_EQ(link.setDataCharacteristics(FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE), FT_OK);
        ASSERT_EQ(link.setTimeouts(1200, 1200), FT_OK);
    }

    // As a fixture member it is new for each test and outlives the SimProcess and links in the
    // test body.
    FakeSysfs sysfs;
};

TEST_F(AltoraSimOnAPty, AnswersPollsAndKeysThroughTheSerialBackEnd)
{
    SimProcess sim({"--pacing", "instant", "--link", node()});
    const std::string pty = sim.firstLine();
    ASSERT_EQ(pty.rfind("/dev/pts/", 0), 0u) << pty;
    EXPECT_EQ(fs::read_symlink(node()), pty);

    SerialPortLink link(sysfs.Paths());
    openLink(link);
    PollOutcome outcome = runPollCycle(link);
    ASSERT_EQ(outcome.kind, PollOutcome::Kind::Screen) << outcome.message;
    const std::uint8_t before = outcome.screen.statusFlags;
    EXPECT_NE(outcome.screen.payload, decltype(outcome.screen.payload){}) << "a blank screen";

    // OPERATE lights the OP lamp, a 0 bit in the status flags.
    ASSERT_EQ(sendCommandFrame(link, keycode::Operate), FT_OK);
    // Gives the simulator time to take in the key before the next poll asks for the status flags.
    std::this_thread::sleep_for(50ms);
    outcome = runPollCycle(link);
    ASSERT_EQ(outcome.kind, PollOutcome::Kind::Screen) << outcome.message;
    EXPECT_NE(outcome.screen.statusFlags, before);
}

TEST_F(AltoraSimOnAPty, HearsOnlyNoiseAtAnotherSpeed)
{
    SimProcess sim({"--pacing", "instant", "--link", node()});
    ASSERT_FALSE(sim.firstLine().empty());
    SerialPortLink link(sysfs.Paths());
    openLink(link, 9600);
    // Shorter than the 1200 ms from openLink, so that the poll expected to fail gives up sooner.
    ASSERT_EQ(link.setTimeouts(300, 300), FT_OK);
    EXPECT_NE(runPollCycle(link).kind, PollOutcome::Kind::Screen);

    // Back at the amplifier's speed on the same open port, it answers.
    ASSERT_EQ(link.setBaudRate(115200), FT_OK);
    EXPECT_EQ(runPollCycle(link).kind, PollOutcome::Kind::Screen);
}

TEST_F(AltoraSimOnAPty, EndsCleanlyOnTerminateSignalsAndRemovesItsLink)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SimProcess sim({"--link", node()});
        ASSERT_FALSE(sim.firstLine().empty());
        // Checked first, so that the link's absence after the signal proves it was removed.
        ASSERT_TRUE(fs::is_symlink(node()));
        EXPECT_EQ(sim.stop(signal), 0) << signal;
        // symlink_status looks at the link itself. Following it would report a leftover link as
        // absent once the pty is gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(node()))) << signal;
    }
}

TEST_F(AltoraSimOnAPty, NeverReplacesAFileThatIsNotALink)
{
    TempFolder folder;
    const std::string file = folder.file("precious");
    writeWholeFile(file, "keep me");
    SimProcess sim({"--link", file});
    EXPECT_EQ(sim.wait(), 1);
    EXPECT_EQ(readWholeFile(file), "keep me");
}

TEST_F(AltoraSimOnAPty, FaultsOrderedOnTheControlSocketReachTheSerialBackEnd)
{
    TempFolder folder;
    const std::string control = folder.file("sim.ctl");
    // With every=1000 the start-up fault stays out of the way of the few polls made here; the
    // statistics below count only the ordered one.
    SimProcess sim({"--pacing", "instant", "--link", node(), "--control", control, "--fault",
                    "wrong-checksum:every=1000"});
    ASSERT_FALSE(sim.firstLine().empty());
    SerialPortLink link(sysfs.Paths());
    openLink(link);
    ASSERT_EQ(link.setTimeouts(200, 200), FT_OK);
    ASSERT_EQ(runPollCycle(link).kind, PollOutcome::Kind::Screen);

    EXPECT_EQ(order(control, "no-answer"), "ok no-answer");
    // The order affects a single response: this poll loses sync and the next one gets a screen
    // again.
    EXPECT_EQ(runPollCycle(link).kind, PollOutcome::Kind::LostSync);
    EXPECT_EQ(runPollCycle(link).kind, PollOutcome::Kind::Screen);
    EXPECT_EQ(order(control, "stall:ms=0"), "error: ms=0: not a whole number from 1 to 600000");
    // Three polls have been made, one of them hit by the fault; the refused stall order adds
    // nothing. The fault is still pending after one good screen, and the poll below turns it into
    // recovered=1 pending=0.
    EXPECT_EQ(order(control, "stats"),
              "responses=3 faults=1 recovered=0 pending=1 no-answer=1/0/0 keys=0");
    EXPECT_EQ(runPollCycle(link).kind, PollOutcome::Kind::Screen);
    EXPECT_EQ(order(control, "stats").rfind("responses=4 faults=1 recovered=1 pending=0", 0), 0u);

    // The device goes, so the open port fails; it comes back under the same path.
    EXPECT_EQ(order(control, "vanish:s=1"), "ok vanish:s=1");
    EXPECT_EQ(runPollCycle(link).kind, PollOutcome::Kind::LinkFailure);
    link.close();
    SerialPortLink again(sysfs.Paths());
    EXPECT_NE(again.openBySerialNumber("A10KX3QZ"), FT_OK) << "open while the device is gone";
    // Half a second longer than the one second the device was ordered to stay away.
    std::this_thread::sleep_for(1500ms);
    openLink(again);
    EXPECT_EQ(runPollCycle(again).kind, PollOutcome::Kind::Screen);
    EXPECT_EQ(sim.stop(SIGTERM), 0);
}

TEST(AltoraSimCommandLine, AWrongFaultEndsTheProgramWithTwoAndSaysWhy)
{
    const struct {
        const char *fault;
        const char *message;
    } cases[] = {
        {"bogus", "altora-sim: --fault bogus: unknown fault kind 'bogus'; known kinds: "
                  "no-answer, broken-sync, wrong-length, wrong-checksum, truncated, wrong-type, "
                  "garbage, noise, stall, vanish"},
        {"", "altora-sim: --fault : a fault is KIND[:option=value,...]"},
        {"noise:ms=0", "altora-sim: --fault noise:ms=0: ms=0: not a whole number from 1 to "
                       "600000"},
        {"truncated:chance=2", "altora-sim: --fault truncated:chance=2: chance=2: not a "
                               "probability above 0 and at most 1 (such as 0.05)"},
        {"vanish:ms=5", "altora-sim: --fault vanish:ms=5: vanish takes no option 'ms'; it "
                        "takes every, chance, s"},
        {"garbage:every=2,chance=0.5", "altora-sim: --fault garbage:every=2,chance=0.5: every "
                                       "and chance exclude each other"},
    };
    for (const auto &c : cases) {
        // Standard error is merged in because firstLine reads just the one pipe and the messages
        // must be found there.
        SimProcess sim({"--fault", c.fault}, true);
        const std::string said = sim.firstLine();
        // A prefix test, so text after the expected message is allowed.
        EXPECT_EQ(said.rfind(c.message, 0), 0u) << c.fault << " said: " << said;
        EXPECT_EQ(sim.wait(), 2) << c.fault;
    }
    // For these only the exit status is checked; the output is not read.
    for (const auto &args : std::vector<std::vector<std::string>>{
             {"--fault"}, {"--seed", "x"}, {"--control", ""}, {"--faults-from-stdin", "yes"}}) {
        SimProcess sim(args);
        EXPECT_EQ(sim.wait(), 2) << args.front();
    }
}

TEST(AltoraSimCommandLine, WrongArgumentsExitWithTwoAndHelpPrintsTheUsage)
{
    // Covers unknown values, a missing value, a serial number of 17 characters and a stray
    // argument.
    const std::vector<std::vector<std::string>> wrong = {
        {"--pacing", "fast"},
        {"--power"},
        {"--power", "maybe"},
        {"--traffic", "1"},
        {"--serial", "0123456789ABCDEFG"},
        {"extra"},
    };
    for (const auto &args : wrong) {
        SimProcess sim(args);
        EXPECT_EQ(sim.wait(), 2) << args.front();
    }
    // Without errorsToo the pipe carries standard output alone, so the usage text has to be
    // printed there.
    SimProcess help({"--help"});
    const std::string first = help.firstLine();
    EXPECT_EQ(first.rfind("Usage: altora-sim", 0), 0u) << first;
    EXPECT_EQ(help.wait(), 0);
}

} // namespace
