// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The network back end against the real ser2net serving altora-sim's pseudo-terminal: a
// whole session as the terminal runs it (connect, polling, a key, the ON key's line
// sequence, disconnect), a port another client holds for a while, and ser2net killed in the
// middle of a session.
#include "core/link/rfc2217/rfc2217_link.h"
#include "core/protocol/key_codes.h"
#include "core/session/amplifier_connection.h"
#include "support/ser2net_rig.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

class RecordingView : public ConnectionView
{
public:
    void onConnecting() override {}
    void onAttempt() override { ++attempts; }
    void onAttemptsOver() override {}
    void onOnline() override { events.push_back("online"); }
    void onConnectFailed() override { events.push_back("failed"); }
    void onScreen(const ReceivedScreen &screen) override
    {
        ++frames;
        std::copy(screen.displayFrame.begin(), screen.displayFrame.end(), lastFrame.begin());
        lastStatus = screen.statusFlags;
    }
    void onLostSync() override { ++lostSyncs; }
    void onOffline() override { events.push_back("offline"); }
    void showLinkError(const std::string &message) override { errors.push_back(message); }

    int attempts = 0;
    int frames = 0;
    int lostSyncs = 0;
    std::array<std::uint8_t, LcdBitmap::DisplayFrameSize> lastFrame{};
    std::uint8_t lastStatus = 0;
    std::vector<std::string> events;
    std::vector<std::string> errors;
};

class Ser2netSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::string(QUORVEL_SER2NET).empty())
            GTEST_SKIP() << "ser2net is not installed (scripts/install-deps installs it)";
        serve({});
    }
    // ser2net with these connection options, and a terminal's connection to it.
    void serve(const std::vector<std::string> &options)
    {
        connection.reset();
        link.reset();
        rig.reset();
        rig = std::make_unique<Ser2netRig>(
            QUORVEL_ALTORA_SIM, QUORVEL_SER2NET,
            std::vector<std::string>{"--pacing", "instant", "--traffic", "off"}, options);
        link = std::make_unique<Rfc2217Link>(Rfc2217Address{"127.0.0.1", rig->port(), false});
        ConnectionTiming timing;
        timing.powerOnPulse = 200ms;
        connection = std::make_unique<AmplifierConnection>(*link, view, handOver, shared, timing);
    }
    void TearDown() override
    {
        if (connection)
            connection->disconnect();
    }

    // Plays the UI thread until `done` holds; false on time-out.
    bool serveUntil(const std::function<bool()> &done, std::chrono::seconds limit = 15s)
    {
        const auto deadline = Clock::now() + limit;
        handOver.serveUntil([&] { return done() || Clock::now() > deadline; });
        return done();
    }

    bool framesArrive(int count)
    {
        const int target = view.frames + count;
        return serveUntil([&] { return view.frames >= target || !view.errors.empty(); })
               && view.errors.empty();
    }

    std::unique_ptr<Ser2netRig> rig;
    std::unique_ptr<Rfc2217Link> link;
    HandOverQueue handOver;
    TerminalState shared;
    RecordingView view;
    std::unique_ptr<AmplifierConnection> connection;
};

// Another client of the same ser2net port, such as a second terminal: holds the port from
// the moment ser2net has opened it for it until the object ends.
class PortHolder
{
public:
    explicit PortHolder(std::uint16_t port)
    {
        const auto deadline = Clock::now() + 10s; // ser2net may still be starting
        while (Clock::now() < deadline) {
            m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                && holdsPort())
                return;
            ::close(m_fd);
            m_fd = -1;
            std::this_thread::sleep_for(50ms);
        }
    }
    ~PortHolder() { release(); }

    bool holds() const { return m_fd >= 0; }
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    // Asks for a timing mark, which ser2net answers once it has opened the serial port.
    bool holdsPort()
    {
        const std::uint8_t mark[] = {0xff, 0xfd, 6};
        if (::send(m_fd, mark, sizeof mark, MSG_NOSIGNAL) != ssize_t(sizeof mark))
            return false;
        std::vector<std::uint8_t> seen;
        const auto deadline = Clock::now() + 2s;
        while (Clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            std::uint8_t chunk[512];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            seen.insert(seen.end(), chunk, chunk + n);
            for (const std::uint8_t verb : {0xfb, 0xfc}) {
                const std::uint8_t answer[] = {0xff, verb, 6};
                if (std::search(seen.begin(), seen.end(), answer, answer + 3) != seen.end())
                    return true;
            }
        }
        return false;
    }

    int m_fd = -1;
};

} // namespace

TEST_F(Ser2netSession, ConnectPollKeysAndOnWorkThroughSer2net)
{
    connection->connect(); // its attempts also wait out ser2net's start
    ASSERT_TRUE(serveUntil([&] { return connection->isOnline() || !view.errors.empty(); }))
        << rig->log();
    ASSERT_TRUE(connection->isOnline()) << (view.errors.empty() ? "" : view.errors[0]);
    ASSERT_TRUE(framesArrive(3)) << rig->log();
    EXPECT_EQ(view.lostSyncs, 0);

    // OPERATE lights a lamp: the next frames say so.
    const std::uint8_t standby = view.lastStatus;
    connection->sendKeyCode(keycode::Operate);
    ASSERT_TRUE(serveUntil([&] { return view.lastStatus != standby || !view.errors.empty(); }));
    const auto operating = view.lastFrame;
    connection->sendKeyCode(keycode::Display);
    ASSERT_TRUE(serveUntil([&] { return view.lastFrame != operating || !view.errors.empty(); }));

    // The ON key: a pulse on the modem lines that ser2net passes to the pty (which has
    // none), then polling again.
    connection->powerOn();
    ASSERT_TRUE(framesArrive(3));
    EXPECT_TRUE(connection->isOnline());

    connection->disconnect();
    EXPECT_FALSE(connection->isOnline());
    EXPECT_FALSE(link->isOpen());
    EXPECT_TRUE(view.errors.empty());
    // And again, as after a disconnect in the terminal.
    connection->connect();
    ASSERT_TRUE(serveUntil([&] { return connection->isOnline() || !view.errors.empty(); }));
    ASSERT_TRUE(framesArrive(2));
}

TEST_F(Ser2netSession, Ser2netKilledMidSessionGoesOfflineWithOneErrorBox)
{
    connection->connect();
    ASSERT_TRUE(serveUntil([&] { return connection->isOnline() || !view.errors.empty(); }))
        << rig->log();
    ASSERT_TRUE(framesArrive(3));

    const auto killedAt = Clock::now();
    rig->killSer2net();
    ASSERT_TRUE(serveUntil([&] { return !view.errors.empty(); }, 10s));
    EXPECT_LT(Clock::now() - killedAt, 3s); // noticed at once, not at a time-out
    EXPECT_FALSE(connection->isOnline());
    EXPECT_EQ(view.events.back(), "offline");
    EXPECT_FALSE(link->isOpen());
    // Only the one box, however long the terminal stays up.
    handOver.serveUntil([start = Clock::now()] { return Clock::now() - start > 500ms; });
    EXPECT_EQ(view.errors.size(), 1u) << view.errors[0];
    EXPECT_NE(view.errors[0].find("#["), std::string::npos) << view.errors[0];
}

// ser2net answers a client of a port in use with its negotiation, a line of text and a
// hang-up: every attempt while the other client holds the port fails, and the first after
// it lets go connects, with no error box, although the port greets with a banner.
TEST_F(Ser2netSession, APortHeldByAnotherClientConnectsSoonAfterItsRelease)
{
    // ser2net sends a banner before it answers what the client asked: that text is no
    // refusal.
    serve({"banner: Welcome to the shack\\r\\n"});
    PortHolder holder(rig->port());
    ASSERT_TRUE(holder.holds()) << rig->log();
    connection->connect();
    const auto heldUntil = Clock::now() + 2s;
    handOver.serveUntil([&] {
        return Clock::now() >= heldUntil || connection->isOnline() || !view.errors.empty();
    });
    ASSERT_TRUE(view.errors.empty()) << view.errors[0];
    ASSERT_FALSE(connection->isOnline()) << "online while another client holds the port";
    EXPECT_GE(view.attempts, 3);

    holder.release();
    const auto released = Clock::now();
    ASSERT_TRUE(serveUntil([&] { return connection->isOnline() || !view.errors.empty(); }))
        << rig->log();
    EXPECT_TRUE(view.errors.empty()) << view.errors[0];
    const auto afterRelease = Clock::now() - released;
    RecordProperty(
        "ms_from_release_to_online",
        int(std::chrono::duration_cast<std::chrono::milliseconds>(afterRelease).count()));
    EXPECT_LT(afterRelease, 1s);
    ASSERT_TRUE(framesArrive(2));
}
