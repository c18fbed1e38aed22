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
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using namespace std::chrono_literals;

// One altora-sim process; its first output line is the pty's path.
class SimProcess
{
public:
    explicit SimProcess(std::vector<std::string> args)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        args.insert(args.begin(), ALTORA_SIM);
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, ALTORA_SIM, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_out = out[0];
    }
    ~SimProcess()
    {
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
        while (::poll(&fd, 1, 5000) > 0) {
            char c;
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
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    // Exit code of a process that ends by itself.
    int wait()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
};

class AltoraSimOnAPty : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sysfs.add({"ttyUSB0", "1-2", "0403", "6001", "0600", "A10KX3QZ", "ALTORA bridge"});
    }

    std::string node() const { return (sysfs.Root() / "dev/ttyUSB0").string(); }

    // Opened and set as the terminal's connect sets it.
    void openLink(SerialPortLink &link, std::uint32_t baud = 115200)
    {
        ASSERT_EQ(link.openBySerialNumber("A10KX3QZ"), FT_OK);
        ASSERT_EQ(link.setBaudRate(baud), FT_OK);
        ASSERT_EQ(link.setDataCharacteristics(FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE), FT_OK);
        ASSERT_EQ(link.setTimeouts(1200, 1200), FT_OK);
    }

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
        ASSERT_TRUE(fs::is_symlink(node()));
        EXPECT_EQ(sim.stop(signal), 0) << signal;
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

TEST(AltoraSimCommandLine, WrongArgumentsExitWithTwoAndHelpPrintsTheUsage)
{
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
    SimProcess help({"--help"});
    const std::string first = help.firstLine();
    EXPECT_EQ(first.rfind("Usage: altora-sim", 0), 0u) << first;
    EXPECT_EQ(help.wait(), 0);
}

} // namespace
