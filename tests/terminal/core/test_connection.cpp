// The connection and its workers against a scripted link, with the test's own
// thread playing the UI thread.
#include "connection.h"
#include "scripted_link.h"
#include "sim_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using Bytes = ScriptedLink::Bytes;

namespace {

// One fill value for all 360 data bytes keeps the picture dull on purpose: the part a test tells
// frames apart by is the status byte, which FakeView stores in lastStatus.
Bytes GoodFrame(std::uint8_t status = 0xF8, std::uint8_t fill = 0x20)
{
    return frame::ResponseFrame(status, Bytes(360, fill));
}

// Records what the connection reports, in order, so a test can compare the whole event list. Only
// `visible` is atomic. The other members are plain, so callbacks and checks must run on the thread
// that serves the hand-over queue.
class FakeView : public ConnectionView {
public:
    void OnConnecting() override { events.push_back("connecting"); visible = true; }
    bool ProgressWindowVisible() const override { return visible; }
    // Plays the operator's abort by hiding the window from attempt number abortAfter on. With
    // abortAfter at 3 the third call clears `visible`; with 0 the view does not abort.
    void OnAttempt() override
    {
        ++attempts;
        if (abortAfter > 0 && attempts >= abortAfter)
            visible = false;
    }
    void OnAttemptsOver() override { events.push_back("halt"); visible = false; }
    void OnOnline() override { events.push_back("online"); }
    void OnConnectFailed() override { events.push_back("failed"); }
    // Clears frameReady when it takes a frame, so the same frame is not counted twice. A call with
    // the flag down changes no count.
    void OnFrame(PollState &state) override
    {
        // Sleeping before the frame is taken holds the hand-over open longer, which gives a stop
        // more chance to arrive while one is in flight.
        if (frameDelay.count())
            std::this_thread::sleep_for(frameDelay);
        if (state.frameReady) {
            state.frameReady = false;
            ++frames;
            lastStatus = state.statusFlags;
        }
    }
    void OnLostSync() override { ++lostSyncs; }
    void OnOffline() override { events.push_back("offline"); }
    void ShowLinkError(const std::string &message) override { errors.push_back(message); }

    std::atomic<bool> visible{false};
    int abortAfter = 0;
    int attempts = 0;
    int frames = 0;
    int lostSyncs = 0;
    std::uint8_t lastStatus = 0;
    std::chrono::milliseconds frameDelay{0};
    std::vector<std::string> events;
    std::vector<std::string> errors;
};

struct Fixture {
    explicit Fixture(ConnectionTiming t = Fast()) : connection(link, view, handOver, shared, t) {}

    // With 1 ms pauses even a hundred failed attempts finish in a fraction of a second. The pulse
    // stays at 50 ms so that a test can still press a key or disconnect while it runs.
    static ConnectionTiming Fast()
    {
        ConnectionTiming t;
        t.attemptPause = 1ms;
        t.pollPause = 1ms;
        t.powerOnPulse = 50ms;
        return t;
    }

    // Plays the UI thread until `done` holds; false on time-out.
    bool ServeUntil(const std::function<bool()> &done, std::chrono::seconds limit = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // The deadline sits inside the condition, so a state that does not come about ends the
        // wait as well. Asking done() once more afterwards tells the two endings apart.
        handOver.ServeUntil([&] { return done() || std::chrono::steady_clock::now() > deadline; });
        return done();
    }

    // Waits for either outcome, online or an error box, so a refused connection returns false
    // straight away and does not use up the ten seconds.
    bool Connect()
    {
        connection.actOpenExecute();
        return ServeUntil([&] { return connection.IsOnline() || !view.errors.empty(); })
            && connection.IsOnline();
    }

    // The connection holds on to the four objects above it, so it has to stay the last member: it
    // is then built after them and destroyed before them.
    HandOverQueue handOver;
    TerminalState shared;
    ScriptedLink link;
    FakeView view;
    Connection connection;
};

} // namespace

TEST(Connection, ConnectConfiguresTheLineSendsLeaveCodeOnceThenPolls)
{
    Fixture f;
    // 0xE8 differs from GoodFrame's default 0xF8, so finding it in lastStatus shows that the byte
    // really travelled from the link to the view.
    for (int i = 0; i < 5; ++i)
        f.link.QueueAnswer(GoodFrame(0xE8));
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(f.ServeUntil([&] { return f.view.frames >= 5; }));
    // Closing ends the polling first, so the call and write lists copied below are final. It also
    // adds the "offline" event and closes the link, both checked at the end.
    f.connection.actCloseExecute();

    const auto calls = f.link.Calls();
    const std::vector<std::string> configure = {
        "FT_Open", "OperationA", "FT_ResetDevice", "FT_SetBaudRate", "FT_SetDataCharacteristics",
        "FT_SetFlowControl", "FT_SetTimeouts", "FT_SetDtr", "FT_ClrRts"};
    ASSERT_GE(calls.size(), configure.size());
    // Only the first nine calls are compared, since the calls that polling adds after them vary
    // with timing.
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 9), configure);
    const auto writes = f.link.Writes();
    EXPECT_EQ(writes.front(), (Bytes{0x55, 0x55, 0x55, 0x01, 101, 101}));
    // The frame with 101 must be the first write and must not come again. The frame with 0x80,
    // which starts the polling, is the one right behind it.
    EXPECT_EQ(std::count(writes.begin(), writes.end(), Bytes{0x55, 0x55, 0x55, 0x01, 101, 101}), 1);
    EXPECT_EQ(writes[1], (Bytes{0x55, 0x55, 0x55, 0x01, 0x80, 0x80}));
    EXPECT_EQ(f.view.lastStatus, 0xE8);
    // "halt" before "online" fixes the order: the progress window is told that the attempts are
    // over before the view hears of the connection.
    EXPECT_EQ(f.view.events, (std::vector<std::string>{"connecting", "halt", "online", "offline"}));
    EXPECT_TRUE(f.view.errors.empty());
    EXPECT_FALSE(f.link.IsOpen());
}

TEST(Connection, NoDeviceGivesEveryAttemptThenTheOpenError)
{
    Fixture f;
    // A thousand failures are far more than the attempts made, so it is the connection's own limit
    // of 100 that ends the loop, not the script running dry.
    f.link.SetOpenFailures(1000, FT_DEVICE_NOT_FOUND);
    f.connection.actOpenExecute();
    ASSERT_TRUE(f.ServeUntil([&] { return !f.view.errors.empty(); }));
    EXPECT_EQ(f.link.CountOf("FT_Open"), 100);
    EXPECT_EQ(f.view.attempts, 100);
    EXPECT_EQ(f.view.errors, std::vector<std::string>{"USB DEVICE NOT FOUND...  #[1063]"});
    EXPECT_EQ(f.view.events, (std::vector<std::string>{"connecting", "halt", "failed"}));
    EXPECT_FALSE(f.connection.IsOnline());
}

TEST(Connection, AbortEndsAfterTheAttemptUnderWay)
{
    Fixture f;
    f.link.SetOpenFailures(1000);
    // The third OnAttempt hides the window, and exactly three opens are expected: the abort
    // prevents a fourth attempt but does not cut into the third.
    f.view.abortAfter = 3;
    f.connection.actOpenExecute();
    ASSERT_TRUE(f.ServeUntil([&] { return !f.view.errors.empty(); }));
    EXPECT_EQ(f.link.CountOf("FT_Open"), 3);
    // The number is the same as for a missing device but the text is not: after an abort, the
    // abort is reported and not the open failures met on the way.
    EXPECT_EQ(f.view.errors, std::vector<std::string>{"PROCESS ABORTED...  #[1063]"});
}

TEST(Connection, AbortDuringASuccessfulAttemptStillConnects)
{
    Fixture f;
    // The window is already hidden when the first open succeeds. Success counts for more than the
    // abort, so Connect must still report online.
    f.view.abortAfter = 1;
    EXPECT_TRUE(f.Connect());
    f.connection.actCloseExecute();
}

TEST(Connection, FailingConfigurationCallNamesItsSiteAndClosesTheDevice)
{
    // The bracketed number identifies the failing call. It rises by one in the order in which the
    // line is configured, from 1065 for OperationA to 1072 for FT_ClrRts.
    const std::pair<const char *, const char *> cases[] = {
        {"OperationA", "FT_OTHER_ERROR  #[1065]"},
        {"FT_ResetDevice", "FT_OTHER_ERROR  #[1066]"},
        {"FT_SetBaudRate", "FT_OTHER_ERROR  #[1067]"},
        {"FT_SetDataCharacteristics", "FT_OTHER_ERROR  #[1068]"},
        {"FT_SetFlowControl", "FT_OTHER_ERROR  #[1069]"},
        {"FT_SetTimeouts", "FT_OTHER_ERROR  #[1070]"},
        {"FT_SetDtr", "FT_OTHER_ERROR  #[1071]"},
        {"FT_ClrRts", "FT_OTHER_ERROR  #[1072]"},
    };
    for (const auto &[op, message] : cases) {
        Fixture f;
        f.link.FailCall(op, 0, FT_OTHER_ERROR);
        f.connection.actOpenExecute();
        ASSERT_TRUE(f.ServeUntil([&] { return !f.view.errors.empty(); })) << op;
        EXPECT_EQ(f.view.errors, std::vector<std::string>{message});
        EXPECT_EQ(f.view.events.back(), "failed") << op;
        // The device was opened before the failing call, so giving up has to close it again;
        // otherwise it would stay held after the error box.
        EXPECT_FALSE(f.link.IsOpen()) << op;
        EXPECT_FALSE(f.connection.IsOnline()) << op;
    }
}

TEST(Connection, IdAddressingOpensBySerialOnlyWithAString)
{
    {
        // Both settings are written before Connect, because the choice between FT_OpenEx and
        // FT_Open is made when the device is opened.
        Fixture f;
        f.shared.idString = "FT12AB";
        f.shared.idAddressing = true;
        ASSERT_TRUE(f.Connect());
        EXPECT_EQ(f.link.CountOf("FT_OpenEx"), 1);
        EXPECT_EQ(f.link.LastSerial(), "FT12AB");
        f.connection.actCloseExecute();
    }
    // A stored serial alone is not enough: with "FT12AB" present but addressing switched off, the
    // plain FT_Open must be used.
    for (auto [id, enabled] : {std::pair{"", true}, std::pair{"FT12AB", false}}) {
        Fixture f;
        f.shared.idString = id;
        f.shared.idAddressing = enabled;
        ASSERT_TRUE(f.Connect());
        EXPECT_EQ(f.link.CountOf("FT_OpenEx"), 0);
        EXPECT_EQ(f.link.CountOf("FT_Open"), 1);
        f.connection.actCloseExecute();
    }
}

TEST(Connection, SilentAmplifierBlanksAndTheImageReturns)
{
    Fixture f;
    ASSERT_TRUE(f.Connect()); // no answer queued: every exchange loses sync
    // Waiting for three losses, not one, shows that polling carries on after a missed answer. A
    // lost sync is neither an error nor a reason to go offline.
    ASSERT_TRUE(f.ServeUntil([&] { return f.view.lostSyncs >= 3; }));
    EXPECT_TRUE(f.connection.IsOnline());
    EXPECT_EQ(f.view.frames, 0);
    f.link.QueueAnswer(GoodFrame());
    ASSERT_TRUE(f.ServeUntil([&] { return f.view.frames >= 1; }));
    EXPECT_TRUE(f.view.errors.empty());
    f.connection.actCloseExecute();
}

TEST(Connection, BrokenLinkGoesOfflineWithOneErrorBox)
{
    Fixture f;
    f.link.QueueAnswer(GoodFrame());
    f.link.FailCall("FT_Purge", 1, FT_IO_ERROR);
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(f.ServeUntil([&] { return !f.view.errors.empty(); }));
    EXPECT_EQ(f.view.errors, std::vector<std::string>{"FATAL ERROR ON USB LINK...  #[1296]"});
    EXPECT_FALSE(f.connection.IsOnline());
    EXPECT_FALSE(f.connection.HasPollWorker());
    EXPECT_EQ(f.view.events.back(), "offline");
    const auto calls = f.link.Calls();
    // The search for FT_Close starts at OperationB, so a close that came earlier would not satisfy
    // the check.
    const auto b = std::find(calls.begin(), calls.end(), "OperationB");
    ASSERT_NE(b, calls.end());
    EXPECT_NE(std::find(b, calls.end(), "FT_Close"), calls.end());
    // Nothing polls any more.
    const int purges = f.link.CountOf("FT_Purge");
    // 30 ms is many times the 1 ms poll pause, and Serve runs whatever a surviving worker might
    // have queued. Without that call a second error box could stay unseen in the queue.
    std::this_thread::sleep_for(30ms);
    f.handOver.Serve();
    EXPECT_EQ(f.link.CountOf("FT_Purge"), purges);
    EXPECT_EQ(f.view.errors.size(), 1u);
}

TEST(Connection, UnexpectedFailureInTheExchangeEndsTheConnectionWithItsMessage)
{
    // Fails by throwing, not by returning a status, which takes the connection down a different
    // path from a broken link. Fixture holds a plain ScriptedLink by value, so this test has to
    // assemble the parts itself.
    class FailingLink : public ScriptedLink {
    public:
        FT_STATUS FT_Read(std::uint8_t *buffer, std::uint32_t count, std::uint32_t &got) override
        {
            // The first two reads go through, so the exception arrives in the middle of the
            // exchange traffic and not at its very first read.
            if (++m_reads == 3)
                throw std::runtime_error("driver lost its buffers");
            return ScriptedLink::FT_Read(buffer, count, got);
        }

    private:
        int m_reads = 0;
    };
    HandOverQueue handOver;
    TerminalState shared;
    FailingLink link;
    FakeView view;
    Connection connection(link, view, handOver, shared, Fixture::Fast());
    connection.actOpenExecute();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    handOver.ServeUntil([&] {
        return !view.errors.empty() || std::chrono::steady_clock::now() > deadline;
    });
    // The box shows the exception's own text unchanged, with no bracketed number added.
    EXPECT_EQ(view.errors, std::vector<std::string>{"driver lost its buffers"});
    EXPECT_FALSE(connection.IsOnline());
    EXPECT_FALSE(connection.HasPollWorker());
    EXPECT_FALSE(link.IsOpen());
}

TEST(Connection, PowerOnPulsesTheLinesWithoutPollingThenPollsAgain)
{
    Fixture f;
    ASSERT_TRUE(f.Connect());
    f.connection.actOnExecute();
    // The poll worker must be gone by the time actOnExecute returns. That makes the FT_Purge count
    // read next a steady base, since these tests use that call to count exchanges.
    EXPECT_FALSE(f.connection.HasPollWorker());
    const int queriesAtStart = f.link.CountOf("FT_Purge");
    ASSERT_TRUE(f.ServeUntil([&] { return f.connection.HasPollWorker(); }));
    const auto calls = f.link.Calls();
    auto it = std::find(calls.begin(), calls.end(), "FT_ClrDtr");
    ASSERT_NE(it, calls.end());
    // Nothing is exchanged during the pulse: the four line calls follow each other.
    EXPECT_EQ(std::vector<std::string>(it, it + 4),
              (std::vector<std::string>{"FT_ClrDtr", "FT_SetRts", "FT_SetDtr", "FT_ClrRts"}));
    // The list was copied after polling had restarted and may hold newer purges, so only those
    // before FT_ClrDtr are counted. Equality means that no exchange slipped in between the stop
    // and the pulse.
    EXPECT_EQ(std::count(calls.begin(), it, std::string("FT_Purge")), queriesAtStart);
    // A worker that exists need not be polling; a rising purge count proves that it does.
    ASSERT_TRUE(f.ServeUntil([&] { return f.link.CountOf("FT_Purge") > queriesAtStart; }));
    f.connection.actCloseExecute();
}

TEST(Connection, StopDoesNotWaitOutTheReadOfASilentAmplifier)
{
    // A real read time-out: the amplifier is off and never answers.
    HandOverQueue handOver;
    TerminalState shared;
    SimLinkOptions options;
    options.pacing = SimPacing::Instant;
    options.poweredOn = false;
    SimLink link("LINEAR_1", options);
    FakeView view;
    Connection connection(link, view, handOver, shared, Fixture::Fast());
    connection.actOpenExecute();
    handOver.ServeUntil([&] { return connection.IsOnline() || !view.errors.empty(); });
    ASSERT_TRUE(connection.IsOnline());
    std::this_thread::sleep_for(100ms); // the worker now waits in its 1200 ms read
    const auto start = std::chrono::steady_clock::now();
    connection.StopPollWorker();
    // About 100 ms of the 1200 ms read have passed, so a stop that sat out the rest would need
    // some 1100 ms. The 600 ms limit lies well below that and still tolerates a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 600ms);
    EXPECT_EQ(view.lostSyncs, 0); // the cut-short exchange is not shown as a silent amplifier
    // Later reads wait their time-out again.
    std::uint8_t byte = 0;
    std::uint32_t got = 0;
    // Cutting the read short must not leave a lasting mark on the link. A read with a 150 ms
    // time-out has to last at least 140 ms, the difference being slack for the clocks, and it ends
    // with FT_OK although no byte came.
    link.FT_SetTimeouts(150, 150);
    const auto readStart = std::chrono::steady_clock::now();
    EXPECT_EQ(link.FT_Read(&byte, 1, got), FT_OK);
    EXPECT_GE(std::chrono::steady_clock::now() - readStart, 140ms);
    connection.actCloseExecute();
}

TEST(Connection, SecondOnDuringThePulseIsIgnored)
{
    Fixture f;
    ASSERT_TRUE(f.Connect());
    f.connection.actOnExecute();
    // Comes directly after the first call and so falls inside the 50 ms pulse. A second sequence
    // would show up as a count of 2 below.
    f.connection.actOnExecute();
    ASSERT_TRUE(f.ServeUntil([&] { return f.connection.HasPollWorker(); }));
    EXPECT_EQ(f.link.CountOf("FT_ClrDtr"), 1);
    EXPECT_EQ(f.link.CountOf("FT_SetRts"), 1);
    // Once the sequence has ended, ON works again.
    f.connection.actOnExecute();
    // Three FT_ClrRts calls add up as one from configuring the line, one from the first pulse and
    // one from this one. It is the last line call of a pulse, so the third marks a completed
    // sequence.
    ASSERT_TRUE(f.ServeUntil([&] { return f.link.CountOf("FT_ClrRts") == 3; }));
    f.connection.actCloseExecute();
}

TEST(Connection, DisconnectDuringThePulseLeavesPollingOff)
{
    Fixture f;
    ASSERT_TRUE(f.Connect());
    f.connection.actOnExecute();
    f.connection.actCloseExecute();
    // 80 ms outlasts the 50 ms pulse, so if the sequence had survived the disconnect, its closing
    // hand-over would be waiting by now. Serving the queue afterwards gives it the chance to
    // restart polling wrongly.
    std::this_thread::sleep_for(80ms);
    f.ServeUntil([] { return false; }, 0s);
    f.handOver.Serve();
    EXPECT_FALSE(f.connection.HasPollWorker());
    EXPECT_FALSE(f.connection.IsOnline());
}

TEST(Connection, StoppingWhileAHandOverIsInFlightNeverDeadlocks)
{
    Fixture f;
    f.view.frameDelay = 1ms;
    ASSERT_TRUE(f.Connect());
    for (int i = 0; i < 200; ++i) {
        f.link.QueueAnswer(GoodFrame());
        // Let the worker reach its hand-over, then stop it while it waits there.
        std::this_thread::sleep_for(std::chrono::microseconds(100 * (i % 7)));
        // Nothing serves the queue in this loop, so a worker waiting in its hand-over can only be
        // freed by the stop itself. The sleeps of 0 to 600 microseconds shift the point at which
        // the stop meets it. A deadlock would show as a test that hangs.
        f.connection.StopPollWorker();
        f.connection.StartPollWorker();
    }
    f.connection.actCloseExecute();
    EXPECT_FALSE(f.connection.HasPollWorker());
}

TEST(Connection, FrozenPollingPausesAndStopStillEndsIt)
{
    Fixture f;
    ASSERT_TRUE(f.Connect());
    f.connection.SetPollingSuspended(true);
    std::this_thread::sleep_for(20ms);
    // Lets an exchange that was already running when the freeze came finish and deliver, so that
    // it does not disturb the count taken next.
    f.handOver.Serve();
    const int purges = f.link.CountOf("FT_Purge");
    std::this_thread::sleep_for(30ms);
    f.handOver.Serve();
    // At 1 ms per pause, live polling would add many purges in 30 ms. One is tolerated for an
    // exchange still on its way.
    EXPECT_LE(f.link.CountOf("FT_Purge"), purges + 1);
    f.connection.actCloseExecute(); // resumes, terminates and joins
    EXPECT_FALSE(f.connection.HasPollWorker());
}

TEST(Connection, FreezeKeepsTheImageTheExchangeUnderWayWouldChange)
{
    // The freeze comes while an exchange is done and its hand-over waits: neither a new
    // frame nor a lost sync may reach the frozen display, nor after the ON key.
    for (const bool answer : {true, false}) {
        for (const bool powerOn : {false, true}) {
            Fixture f;
            if (answer)
                f.link.QueueAnswer(GoodFrame());
            ASSERT_TRUE(f.Connect());
            std::this_thread::sleep_for(20ms); // the worker waits in its frame hand-over
            f.connection.SetPollingSuspended(true);
            // Connect may already have delivered something, so the counts at the moment of the
            // freeze are the reference, not zero. They are read before the queue is served again,
            // while the late hand-over is still waiting.
            const int frames = f.view.frames;
            const int lostSyncs = f.view.lostSyncs;
            if (powerOn)
                f.connection.actOnExecute();
            for (int i = 0; i < 30; ++i) {
                std::this_thread::sleep_for(1ms);
                // The waiting hand-over can only run when the queue is served. Without this call
                // the counts would stay the same even if the freeze were ignored.
                f.handOver.Serve();
            }
            EXPECT_EQ(f.view.frames, frames) << answer << powerOn;
            EXPECT_EQ(f.view.lostSyncs, lostSyncs) << answer << powerOn;
            f.connection.actCloseExecute();
        }
    }
}

TEST(Connection, FreezeHoldsAcrossPowerOnAndEndsWithTheConnection)
{
    // The check mark of the freeze command stays on through the ON key, so the poll
    // worker started after the pulse must not refresh the still image.
    for (const bool freezeDuringPulse : {false, true}) {
        Fixture f;
        ASSERT_TRUE(f.Connect());
        if (!freezeDuringPulse)
            f.connection.SetPollingSuspended(true);
        f.connection.actOnExecute();
        if (freezeDuringPulse)
            f.connection.SetPollingSuspended(true);
        // The worker does come back after the pulse although polling is frozen, so its existence
        // says nothing about exchanges; the purge count below does.
        ASSERT_TRUE(f.ServeUntil([&] { return f.connection.HasPollWorker(); }));
        const int purges = f.link.CountOf("FT_Purge");
        for (int i = 0; i < 30; ++i) {
            std::this_thread::sleep_for(1ms);
            f.handOver.Serve();
        }
        EXPECT_EQ(f.link.CountOf("FT_Purge"), purges) << freezeDuringPulse;

        // A new connection starts live, as the main window shows it.
        f.connection.actCloseExecute();
        ASSERT_TRUE(f.Connect());
        // The freeze was not lifted by hand, so purges going on after the reconnect show that
        // closing the connection ended it.
        EXPECT_TRUE(f.ServeUntil([&] { return f.link.CountOf("FT_Purge") > purges + 1; }));
        f.connection.actCloseExecute();
    }
}

TEST(Connection, ShutdownDuringAttemptsEndsQuicklyWithoutABox)
{
    ConnectionTiming slow = Fixture::Fast();
    // With 300 ms between attempts, all hundred would take about 30 seconds. A shutdown that
    // returns within 2 seconds must therefore have broken off the series.
    slow.attemptPause = 300ms;
    Fixture f(slow);
    f.link.SetOpenFailures(1000);
    f.connection.actOpenExecute();
    std::this_thread::sleep_for(20ms);
    const auto start = std::chrono::steady_clock::now();
    f.connection.Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(f.view.errors.empty());
    EXPECT_LE(f.link.CountOf("FT_Open"), 2);
}

TEST(Connection, ReapingAnEndedWorkerRunsNoOtherHandOverMeanwhile)
{
    // A one-shot whose hand-over starts another worker (as the end of power-on starts
    // polling) is waiting while the UI thread reaps a worker that has ended.
    Fixture f;
    std::atomic<bool> handingOver{false};
    std::atomic<bool> startedFromHandOver{false};
    // This worker parks in RunOnUi, because nothing serves the queue until the end of the test.
    // Its hand-over calls StartOneShot, the same method that does the reaping.
    f.connection.StartOneShot(
        [&](TFW_UpdateThread &w) {
            handingOver = true;
            w.RunOnUi([&] {
                f.connection.StartOneShot([](TFW_UpdateThread &) {}, {});
                startedFromHandOver = true;
            });
        },
        {});
    while (!handingOver)
        std::this_thread::sleep_for(1ms);
    TFW_UpdateThread &ended = f.connection.StartOneShot([](TFW_UpdateThread &) {}, {});
    while (!ended.Finished())
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms); // the hand-over above is queued by now

    // If waiting for the ended worker also served the queue, the parked hand-over would enter
    // StartOneShot again in the middle of this call. `ended` must not be used after this line.
    f.connection.StartOneShot([](TFW_UpdateThread &) {}, {}); // reaps `ended`
    EXPECT_TRUE(f.ServeUntil([&] { return startedFromHandOver.load(); }));
    f.connection.Shutdown();
}

TEST(Workers, EscapedFailureIsReportedOnTheUiThread)
{
    HandOverQueue handOver;
    std::string reported;
    std::thread::id reportedOn;
    TFW_UpdateThread worker(
        handOver, [](TFW_UpdateThread &) { throw std::runtime_error("package vanished"); }, {},
        [&](const std::string &m) {
            reported = m;
            reportedOn = std::this_thread::get_id();
        });
    worker.Start();
    // No other code serves the queue here, so WaitFor has to run the worker's report itself while
    // it waits. That is why the report arrives on this thread and is complete when the call
    // returns.
    worker.WaitFor();
    EXPECT_EQ(reported, "package vanished");
    EXPECT_EQ(reportedOn, std::this_thread::get_id());
}

TEST(Workers, ClosedHandOverReleasesAWaitingWorker)
{
    auto handOver = std::make_unique<HandOverQueue>();
    std::atomic<bool> ran{false};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        const bool served = handOver->Run([&] { ran = true; });
        EXPECT_FALSE(served);
        returned = true;
    });
    std::this_thread::sleep_for(20ms);
    // The queue is not served at any point, so closing it is the only thing that can release the
    // worker. Run then returns false and drops the function without running it.
    handOver->Close();
    worker.join();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(returned);
}
