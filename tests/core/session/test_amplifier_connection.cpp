// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The connection and its workers against a scripted link, with the test's own
// thread playing the UI thread.
#include "core/session/amplifier_connection.h"
#include "sim/sim_link.h"
#include "support/scripted_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

using namespace std::chrono_literals;
using Bytes = ScriptedLink::Bytes;

namespace {

Bytes GoodFrame(std::uint8_t status = 0xF8, std::uint8_t fill = 0x20)
{
    return frame::responseFrame(status, Bytes(360, fill));
}

// Records what the connection reports, for the tests to compare afterwards. The members have no
// lock: the callbacks run on the test's thread, which serves the hand-overs, and the tests read
// the members from that same thread.
class FakeView : public ConnectionView
{
public:
    void onConnecting() override { events.push_back("connecting"); }
    void onAttempt() override
    {
        // Counted before the comparison, so abortAfter = 3 asks for the abort during the third
        // call, and again on later calls if there were any. Zero turns it off.
        ++attempts;
        // The operator closes the progress window.
        if (abortAfter > 0 && attempts >= abortAfter && connection)
            connection->requestAbort();
    }
    void onAttemptsOver() override { events.push_back("halt"); }
    void onOnline() override { events.push_back("online"); }
    void onConnectFailed() override { events.push_back("failed"); }
    void onScreen(const ReceivedScreen &screen) override
    {
        if (frameDelay.count())
            std::this_thread::sleep_for(frameDelay);
        ++frames;
        lastStatus = screen.statusFlags;
        shown.emplace_back(Bytes(screen.displayFrame.begin(), screen.displayFrame.end()),
                           screen.statusFlags);
    }
    void onLostSync() override { ++lostSyncs; }
    void onOffline() override { events.push_back("offline"); }
    void showLinkError(const std::string &message) override { errors.push_back(message); }

    // Not owned. Fixture sets it; tests that build their own connection leave it null, and
    // abortAfter then has no effect.
    AmplifierConnection *connection = nullptr;
    int abortAfter = 0;
    int attempts = 0;
    int frames = 0;
    int lostSyncs = 0;
    std::uint8_t lastStatus = 0;
    std::vector<std::pair<Bytes, std::uint8_t>> shown; // every screen and its status
    std::chrono::milliseconds frameDelay{0};
    std::vector<std::string> events;
    std::vector<std::string> errors;
};

// Wires one connection to a scripted link and a recording view. The connection is declared last
// because it is built from the other members: they exist before it and are destroyed after it.
struct Fixture {
    explicit Fixture(ConnectionTiming t = Fast())
        : connection(link, view, handOver, shared, t)
    {
        view.connection = &connection;
    }

    // Short pauses make many cycles fit into a few milliseconds. The pulse stays at 50 ms so that
    // a test can still act while it lasts.
    static ConnectionTiming Fast()
    {
        ConnectionTiming t;
        t.attemptPause = 1ms;
        t.pollPause = 1ms;
        t.powerOnPulse = 50ms;
        return t;
    }

    // Plays the UI thread until `done` holds; false on time-out.
    bool serveUntil(const std::function<bool()> &done, std::chrono::seconds limit = 10s)
    {
        // The time limit is part of the condition given to the queue. done() is asked once more at
        // the end, so a time-out returns false unless the condition holds by then; it can run many
        // times and must have no side effects.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        handOver.serveUntil([&] { return done() || std::chrono::steady_clock::now() > deadline; });
        return done();
    }

    // Also ends at the first error box, so a failed connect returns false at once instead of using
    // up the 10 s.
    bool Connect()
    {
        connection.connect();
        return serveUntil([&] { return connection.isOnline() || !view.errors.empty(); })
               && connection.isOnline();
    }

    HandOverQueue handOver;
    TerminalState shared;
    ScriptedLink link;
    FakeView view;
    AmplifierConnection connection;
};

} // namespace

TEST(AmplifierConnection, ConnectConfiguresTheLineSendsLeaveCodeOnceThenPolls)
{
    Fixture f;
    for (int i = 0; i < 5; ++i)
        f.link.QueueAnswer(GoodFrame(0xE8));
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(f.serveUntil([&] { return f.view.frames >= 5; }));
    f.connection.disconnect();

    const auto calls = f.link.Calls();
    const std::vector<std::string> configure = {
        "open",           "minimiseLatency", "resetDevice", "setBaudRate", "setDataCharacteristics",
        "setFlowControl", "setTimeouts",     "setDtr",      "clearRts"};
    ASSERT_GE(calls.size(), configure.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 9), configure);
    const auto writes = f.link.Writes();
    EXPECT_EQ(writes.front(), (Bytes{0x55, 0x55, 0x55, 0x01, 101, 101}));
    // Exactly one leave frame, with code 101 twice at its end, may appear in the whole session;
    // the write after it is already the poll query.
    EXPECT_EQ(std::count(writes.begin(), writes.end(), Bytes{0x55, 0x55, 0x55, 0x01, 101, 101}), 1);
    EXPECT_EQ(writes[1], (Bytes{0x55, 0x55, 0x55, 0x01, 0x80, 0x80}));
    EXPECT_EQ(f.view.lastStatus, 0xE8);
    EXPECT_EQ(f.view.events, (std::vector<std::string>{"connecting", "halt", "online", "offline"}));
    EXPECT_TRUE(f.view.errors.empty());
    EXPECT_FALSE(f.link.isOpen());
}

TEST(AmplifierConnection, NoDeviceGivesEveryAttemptThenTheOpenError)
{
    Fixture f;
    f.link.SetOpenFailures(1000, FT_DEVICE_NOT_FOUND);
    f.connection.connect();
    ASSERT_TRUE(f.serveUntil([&] { return !f.view.errors.empty(); }));
    EXPECT_EQ(f.link.CountOf("open"), 100);
    EXPECT_EQ(f.view.attempts, 100);
    EXPECT_EQ(f.view.errors, std::vector<std::string>{"USB DEVICE NOT FOUND...  #[1063]"});
    EXPECT_EQ(f.view.events, (std::vector<std::string>{"connecting", "halt", "failed"}));
    EXPECT_FALSE(f.connection.isOnline());
}

TEST(AmplifierConnection, AbortEndsAfterTheAttemptUnderWay)
{
    Fixture f;
    f.link.SetOpenFailures(1000);
    // The abort is asked for in the third onAttempt(). The link would go on failing, so a count of
    // 3 shows that no fourth attempt began, and the box carries the abort text in place of the
    // open error.
    f.view.abortAfter = 3;
    f.connection.connect();
    ASSERT_TRUE(f.serveUntil([&] { return !f.view.errors.empty(); }));
    EXPECT_EQ(f.link.CountOf("open"), 3);
    EXPECT_EQ(f.view.errors, std::vector<std::string>{"PROCESS ABORTED...  #[1063]"});
}

TEST(AmplifierConnection, AbortDuringASuccessfulAttemptStillConnects)
{
    Fixture f;
    f.view.abortAfter = 1;
    EXPECT_TRUE(f.Connect());
    f.connection.disconnect();
}

TEST(AmplifierConnection, FailingConfigurationCallNamesItsSiteAndClosesTheDevice)
{
    // One row per configuration call after the open, in calling order; the numbers run from 1065
    // to 1072 with it, so the message tells which call failed although the status is the same in
    // each row.
    const std::pair<const char *, const char *> cases[] = {
        {"minimiseLatency", "FT_OTHER_ERROR  #[1065]"},
        {"resetDevice", "FT_OTHER_ERROR  #[1066]"},
        {"setBaudRate", "FT_OTHER_ERROR  #[1067]"},
        {"setDataCharacteristics", "FT_OTHER_ERROR  #[1068]"},
        {"setFlowControl", "FT_OTHER_ERROR  #[1069]"},
        {"setTimeouts", "FT_OTHER_ERROR  #[1070]"},
        {"setDtr", "FT_OTHER_ERROR  #[1071]"},
        {"clearRts", "FT_OTHER_ERROR  #[1072]"},
    };
    for (const auto &[op, message] : cases) {
        Fixture f;
        f.link.FailCall(op, 0, FT_OTHER_ERROR);
        f.connection.connect();
        ASSERT_TRUE(f.serveUntil([&] { return !f.view.errors.empty(); })) << op;
        EXPECT_EQ(f.view.errors, std::vector<std::string>{message});
        EXPECT_EQ(f.view.events.back(), "failed") << op;
        EXPECT_FALSE(f.link.isOpen()) << op;
        EXPECT_FALSE(f.connection.isOnline()) << op;
    }
}

TEST(AmplifierConnection, IdAddressingOpensBySerialOnlyWithAString)
{
    {
        // The shared state is filled in before Connect(), because the choice between open and
        // openBySerialNumber is made while connecting.
        Fixture f;
        f.shared.idString = "FT12AB";
        f.shared.idAddressing = true;
        ASSERT_TRUE(f.Connect());
        EXPECT_EQ(f.link.CountOf("openBySerialNumber"), 1);
        EXPECT_EQ(f.link.LastSerial(), "FT12AB");
        f.connection.disconnect();
    }
    for (auto [id, enabled] : {std::pair{"", true}, std::pair{"FT12AB", false}}) {
        Fixture f;
        f.shared.idString = id;
        f.shared.idAddressing = enabled;
        ASSERT_TRUE(f.Connect());
        EXPECT_EQ(f.link.CountOf("openBySerialNumber"), 0);
        EXPECT_EQ(f.link.CountOf("open"), 1);
        f.connection.disconnect();
    }
}

TEST(AmplifierConnection, SilentAmplifierBlanksAndTheImageReturns)
{
    Fixture f;
    ASSERT_TRUE(f.Connect()); // no answer queued: every exchange loses sync
    ASSERT_TRUE(f.serveUntil([&] { return f.view.lostSyncs >= 3; }));
    EXPECT_TRUE(f.connection.isOnline());
    EXPECT_EQ(f.view.frames, 0);
    f.link.QueueAnswer(GoodFrame());
    ASSERT_TRUE(f.serveUntil([&] { return f.view.frames >= 1; }));
    EXPECT_TRUE(f.view.errors.empty());
    f.connection.disconnect();
}

TEST(AmplifierConnection, ShortPayloadsDrawOverTheLastScreenAndBadFramesDrawNothing)
{
    Fixture f;
    // Four answers give three screens. The bad one leaves no trace, not even its status 0xF9; the
    // empty one shows the old picture with status 0xFE.
    f.link.QueueAnswer(GoodFrame(0xF8, 0x21));
    Bytes bad = GoodFrame(0xF9, 0x22);
    bad.back() ^= 0x01; // wrong checksum
    f.link.QueueAnswer(bad);
    f.link.QueueAnswer(frame::responseFrame(0xFE, {}));
    f.link.QueueAnswer(frame::responseFrame(0xE8, Bytes(100, 0x23)));
    ASSERT_TRUE(f.Connect());
    // Then the amplifier falls silent: lost sync draws nothing either.
    ASSERT_TRUE(f.serveUntil([&] { return f.view.lostSyncs >= 1; }));
    f.connection.disconnect();

    // The 100 new bytes replace the start of the picture, and the other 260 keep 0x21 from the
    // first frame.
    Bytes partly(360, 0x21);
    std::fill_n(partly.begin(), 100, 0x23);
    const std::vector<std::pair<Bytes, std::uint8_t>> expected = {
        {Bytes(360, 0x21), 0xF8}, {Bytes(360, 0x21), 0xFE}, {partly, 0xE8}};
    EXPECT_EQ(f.view.shown, expected);
}

TEST(AmplifierConnection, BrokenLinkGoesOfflineWithOneErrorBox)
{
    Fixture f;
    f.link.QueueAnswer(GoodFrame());
    // Index 1 is the second purge. A poll cycle starts with a purge, so the first cycle can finish
    // before the link breaks in the next one.
    f.link.FailCall("purge", 1, FT_IO_ERROR);
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(f.serveUntil([&] { return !f.view.errors.empty(); }));
    EXPECT_EQ(f.view.errors, std::vector<std::string>{"FATAL ERROR ON USB LINK...  #[1296]"});
    EXPECT_FALSE(f.connection.isOnline());
    EXPECT_FALSE(f.connection.hasPollWorker());
    EXPECT_EQ(f.view.events.back(), "offline");
    const auto calls = f.link.Calls();
    // The search for close starts at the discard, so the test holds the order: pending output is
    // dropped before the device is closed.
    const auto b = std::find(calls.begin(), calls.end(), "discardPendingOutput");
    ASSERT_NE(b, calls.end());
    EXPECT_NE(std::find(b, calls.end(), "close"), calls.end());
    // Nothing polls any more.
    const int purges = f.link.CountOf("purge");
    // With a 1 ms poll pause, a worker still running would purge several times in 30 ms; serve()
    // then runs any hand-over left behind, which could raise a second box.
    std::this_thread::sleep_for(30ms);
    f.handOver.serve();
    EXPECT_EQ(f.link.CountOf("purge"), purges);
    EXPECT_EQ(f.view.errors.size(), 1u);
}

TEST(AmplifierConnection, UnexpectedFailureInTheExchangeEndsTheConnectionWithItsMessage)
{
    // Throws instead of returning a status, to reach the path for errors the poll cycle does not
    // expect. The count covers reads of the whole connection, so the third read fails whichever
    // cycle it falls in.
    class FailingLink : public ScriptedLink
    {
    public:
        FT_STATUS read(std::uint8_t *buffer, std::uint32_t count, std::uint32_t &got) override
        {
            if (++m_reads == 3)
                throw std::runtime_error("driver lost its buffers");
            return ScriptedLink::read(buffer, count, got);
        }

    private:
        int m_reads = 0;
    };
    HandOverQueue handOver;
    TerminalState shared;
    FailingLink link;
    FakeView view;
    AmplifierConnection connection(link, view, handOver, shared, Fixture::Fast());
    connection.connect();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    handOver.serveUntil(
        [&] { return !view.errors.empty() || std::chrono::steady_clock::now() > deadline; });
    EXPECT_EQ(view.errors, std::vector<std::string>{"driver lost its buffers"});
    EXPECT_FALSE(connection.isOnline());
    EXPECT_FALSE(connection.hasPollWorker());
    EXPECT_FALSE(link.isOpen());
}

TEST(AmplifierConnection, PowerOnPulsesTheLinesWithoutPollingThenPollsAgain)
{
    Fixture f;
    ASSERT_TRUE(f.Connect());
    // powerOn() ends the poll worker before it returns, so the purge count taken next stands still
    // until polling restarts.
    f.connection.powerOn();
    EXPECT_FALSE(f.connection.hasPollWorker());
    const int queriesAtStart = f.link.CountOf("purge");
    ASSERT_TRUE(f.serveUntil([&] { return f.connection.hasPollWorker(); }));
    const auto calls = f.link.Calls();
    auto it = std::find(calls.begin(), calls.end(), "clearDtr");
    ASSERT_NE(it, calls.end());
    // Nothing is exchanged during the pulse: the four line calls follow each other.
    EXPECT_EQ(std::vector<std::string>(it, it + 4),
              (std::vector<std::string>{"clearDtr", "setRts", "setDtr", "clearRts"}));
    EXPECT_EQ(std::count(calls.begin(), it, std::string("purge")), queriesAtStart);
    ASSERT_TRUE(f.serveUntil([&] { return f.link.CountOf("purge") > queriesAtStart; }));
    f.connection.disconnect();
}

TEST(AmplifierConnection, StopDoesNotWaitOutTheReadOfASilentAmplifier)
{
    // A real read time-out: the amplifier is off and never answers.
    HandOverQueue handOver;
    TerminalState shared;
    SimLinkOptions options;
    options.pacing = SimPacing::Instant;
    options.poweredOn = false;
    SimLink link("LINEAR_1", options);
    FakeView view;
    AmplifierConnection connection(link, view, handOver, shared, Fixture::Fast());
    connection.connect();
    handOver.serveUntil([&] { return connection.isOnline() || !view.errors.empty(); });
    ASSERT_TRUE(connection.isOnline());
    std::this_thread::sleep_for(100ms); // the worker now waits in its 1200 ms read
    const auto start = std::chrono::steady_clock::now();
    connection.stopPollWorker();
    // The read began at most about 100 ms before the stop, so waiting it out would take some 1100
    // ms more. A limit of 600 ms tells that apart from a read that was cut short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 600ms);
    EXPECT_EQ(view.lostSyncs, 0); // the cut-short exchange is not shown as a silent amplifier
    // Later reads wait their time-out again.
    std::uint8_t byte = 0;
    std::uint32_t got = 0;
    // The stop must cut short one read and leave nothing behind that ends later ones early. The
    // 140 ms limit below leaves 10 ms of tolerance for the timer.
    link.setTimeouts(150, 150);
    const auto readStart = std::chrono::steady_clock::now();
    EXPECT_EQ(link.read(&byte, 1, got), FT_OK);
    EXPECT_GE(std::chrono::steady_clock::now() - readStart, 140ms);
    connection.disconnect();
}

TEST(AmplifierConnection, SecondOnDuringThePulseIsIgnored)
{
    Fixture f;
    ASSERT_TRUE(f.Connect());
    f.connection.powerOn();
    f.connection.powerOn();
    ASSERT_TRUE(f.serveUntil([&] { return f.connection.hasPollWorker(); }));
    EXPECT_EQ(f.link.CountOf("clearDtr"), 1);
    EXPECT_EQ(f.link.CountOf("setRts"), 1);
    // Once the sequence has ended, ON works again.
    f.connection.powerOn();
    // Three in total: one from connecting and one from each of the two pulses.
    ASSERT_TRUE(f.serveUntil([&] { return f.link.CountOf("clearRts") == 3; }));
    f.connection.disconnect();
}

TEST(AmplifierConnection, DisconnectDuringThePulseLeavesPollingOff)
{
    Fixture f;
    ASSERT_TRUE(f.Connect());
    f.connection.powerOn();
    f.connection.disconnect();
    // Longer than the 50 ms pulse, so a sequence that outlived the disconnect would have reached
    // the point where it restarts polling.
    std::this_thread::sleep_for(80ms);
    f.serveUntil([] { return false; }, 0s);
    f.handOver.serve();
    EXPECT_FALSE(f.connection.hasPollWorker());
    EXPECT_FALSE(f.connection.isOnline());
}

TEST(AmplifierConnection, StoppingWhileAHandOverIsInFlightNeverDeadlocks)
{
    Fixture f;
    f.view.frameDelay = 1ms;
    ASSERT_TRUE(f.Connect());
    // The stop runs on the thread the worker's hand-over is waiting for, so it has to serve that
    // hand-over while it waits for the worker to end. A deadlock would show as a hang, since no
    // time limit applies here.
    for (int i = 0; i < 200; ++i) {
        f.link.QueueAnswer(GoodFrame());
        // Let the worker reach its hand-over, then stop it while it waits there.
        std::this_thread::sleep_for(std::chrono::microseconds(100 * (i % 7)));
        f.connection.stopPollWorker();
        f.connection.startPollWorker();
    }
    f.connection.disconnect();
    EXPECT_FALSE(f.connection.hasPollWorker());
}

TEST(AmplifierConnection, FrozenPollingPausesAndStopStillEndsIt)
{
    Fixture f;
    ASSERT_TRUE(f.Connect());
    f.connection.setPollingSuspended(true);
    std::this_thread::sleep_for(20ms);
    f.handOver.serve();
    const int purges = f.link.CountOf("purge");
    std::this_thread::sleep_for(30ms);
    f.handOver.serve();
    // One more purge is allowed for a worker that had passed its pause check just before the
    // count.
    EXPECT_LE(f.link.CountOf("purge"), purges + 1);
    f.connection.disconnect(); // resumes, terminates and joins
    EXPECT_FALSE(f.connection.hasPollWorker());
}

TEST(AmplifierConnection, FreezeKeepsTheImageTheExchangeUnderWayWouldChange)
{
    // The freeze comes while an exchange is done and its hand-over waits: neither a new
    // frame nor a lost sync may reach the frozen display, nor after the ON key.
    for (const bool answer : {true, false}) {
        // With an answer queued the waiting outcome is a frame, without one a lost sync; each is
        // tried with and without the ON key, which ends the old worker and so has to deal with its
        // hand-over.
        for (const bool powerOn : {false, true}) {
            Fixture f;
            if (answer)
                f.link.QueueAnswer(GoodFrame());
            ASSERT_TRUE(f.Connect());
            std::this_thread::sleep_for(20ms); // the worker waits in its frame hand-over
            f.connection.setPollingSuspended(true);
            const int frames = f.view.frames;
            const int lostSyncs = f.view.lostSyncs;
            if (powerOn)
                f.connection.powerOn();
            for (int i = 0; i < 30; ++i) {
                std::this_thread::sleep_for(1ms);
                f.handOver.serve();
            }
            EXPECT_EQ(f.view.frames, frames) << answer << powerOn;
            EXPECT_EQ(f.view.lostSyncs, lostSyncs) << answer << powerOn;
            f.connection.disconnect();
        }
    }
}

TEST(AmplifierConnection, FreezeHoldsAcrossPowerOnAndEndsWithTheConnection)
{
    // The check mark of the freeze command stays on through the ON key, so the poll
    // worker started after the pulse must not refresh the still image.
    for (const bool freezeDuringPulse : {false, true}) {
        Fixture f;
        ASSERT_TRUE(f.Connect());
        if (!freezeDuringPulse)
            f.connection.setPollingSuspended(true);
        f.connection.powerOn();
        if (freezeDuringPulse)
            f.connection.setPollingSuspended(true);
        ASSERT_TRUE(f.serveUntil([&] { return f.connection.hasPollWorker(); }));
        // No tolerance of one here, unlike a freeze during polling: this worker is new and has to
        // be paused before its first purge.
        const int purges = f.link.CountOf("purge");
        for (int i = 0; i < 30; ++i) {
            std::this_thread::sleep_for(1ms);
            f.handOver.serve();
        }
        EXPECT_EQ(f.link.CountOf("purge"), purges) << freezeDuringPulse;

        // A new connection starts live, as the main window shows it.
        f.connection.disconnect();
        ASSERT_TRUE(f.Connect());
        // The count runs on over both connections, as the link is the same, so passing it by more
        // than one takes purges of the new worker.
        EXPECT_TRUE(f.serveUntil([&] { return f.link.CountOf("purge") > purges + 1; }));
        f.connection.disconnect();
    }
}

TEST(AmplifierConnection, ShutdownDuringAttemptsEndsQuicklyWithoutABox)
{
    ConnectionTiming slow = Fixture::Fast();
    // With 300 ms between attempts, the shutdown after 20 ms falls into the first pause. All 100
    // attempts would take about 30 s, far beyond the 2 s allowed.
    slow.attemptPause = 300ms;
    Fixture f(slow);
    f.link.SetOpenFailures(1000);
    f.connection.connect();
    std::this_thread::sleep_for(20ms);
    const auto start = std::chrono::steady_clock::now();
    // Nobody serves the queue from outside, so shutdown() itself has to get the worker past a
    // hand-over it may be waiting in.
    f.connection.shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(f.view.errors.empty());
    EXPECT_LE(f.link.CountOf("open"), 2);
}

TEST(AmplifierConnection, ReapingAnEndedWorkerRunsNoOtherHandOverMeanwhile)
{
    // A one-shot whose hand-over starts another worker (as the end of power-on starts
    // polling) is waiting while the UI thread reaps a worker that has ended.
    Fixture f;
    std::atomic<bool> handingOver{false};
    std::atomic<bool> startedFromHandOver{false};
    f.connection.startTask([&](Worker &w) {
        handingOver = true;
        w.runOnUi([&] {
            f.connection.startTask([](Worker &) {});
            startedFromHandOver = true;
        });
    });
    while (!handingOver)
        std::this_thread::sleep_for(1ms);
    // The reference is good until the worker is reaped, so it is not used after the next
    // startTask().
    Worker &ended = f.connection.startTask([](Worker &) {});
    while (!ended.finished())
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms); // the hand-over above is queued by now

    // If reaping served the queue, the waiting hand-over would call startTask() from inside this
    // startTask(). It has to stay queued until serveUntil() below runs it.
    f.connection.startTask([](Worker &) {}); // reaps `ended`
    EXPECT_TRUE(f.serveUntil([&] { return startedFromHandOver.load(); }));
    // The first task holds references to the two flags, which are destroyed before the fixture, so
    // the workers have to end here.
    f.connection.shutdown();
}

TEST(AmplifierConnection, WhatAStoppedWorkerStillHandsOverIsNotShown)
{
    Fixture f;
    for (int i = 0; i < 3; ++i)
        f.link.QueueAnswer(GoodFrame());
    ASSERT_TRUE(f.Connect());
    // The worker's next outcome waits in the queue: nobody serves it yet.
    std::this_thread::sleep_for(50ms);
    const int shown = f.view.frames;
    // The hand-over has to be served or the worker could not end, yet its result must be dropped:
    // the frame count stays as it was.
    f.connection.stopPollWorker(); // serves the waiting hand-over while it waits
    EXPECT_EQ(f.view.frames, shown);
    EXPECT_FALSE(f.connection.hasPollWorker());
    f.connection.disconnect();
}
