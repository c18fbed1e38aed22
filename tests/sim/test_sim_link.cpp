// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The simulated amplifier as a Link back end: device list, opening, statuses,
// pacing, faults and concurrent use.
#include "support/sim_test_support.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

using namespace simtest;
using sim::LinkOp;
using sim::ResponseFault;

namespace {

// The common starting point; tests that need wire pacing or a key log change their own copy.
SimLinkOptions Instant()
{
    SimLinkOptions o;
    o.pacing = SimPacing::Instant;
    o.traffic = false;
    return o;
}

} // namespace

TEST(SimLink, ListedAsOneDeviceWithItsOwnSerialNumber)
{
    SimLink link("LINEAR_2", Instant());
    std::uint32_t count = 0;
    EXPECT_EQ(link.createDeviceInfoList(count), FT_OK);
    EXPECT_EQ(count, 1u);
    DeviceInfo info;
    ASSERT_EQ(link.deviceInfoDetail(0, info), FT_OK);
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(info.serialNumber, "QSIMLINEAR2");
    EXPECT_EQ(info.description, "ALTORA Q7 (simulated)");
    // The list holds one device, so index 1 is already past its end.
    EXPECT_EQ(link.deviceInfoDetail(1, info), FT_DEVICE_NOT_FOUND);

    ASSERT_EQ(link.open(0), FT_OK);
    ASSERT_EQ(link.deviceInfoDetail(0, info), FT_OK);
    EXPECT_EQ(info.flags, 1u) << "reported as opened";
}

// The rule behind the rows: "QSIM", then the ASCII letters in upper case and the digits,
// everything else dropped, cut to 15 characters in all. "a-very_long instance name" thus keeps 11
// characters, and the two-byte letters around "t" vanish.
TEST(SimLink, SerialNumberKeepsSafeCharactersOnly)
{
    const struct {
        const char *name;
        const char *serial;
    } cases[] = {
        {"LINEAR_1", "QSIMLINEAR1"},     {"", "QSIM"},
        {"a b/c\\d;e\"f", "QSIMABCDEF"}, {"a-very_long instance name", "QSIMAVERYLONGIN"},
        {"\xC3\xA9t\xC3\xA9", "QSIMT"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(simSerialNumber(c.name), c.serial) << c.name;
}

// The serial number must match exactly, including case, and an empty one is no wildcard. Every row
// gets a new link, since an open one would refuse the next row whatever its argument.
TEST(SimLink, OpensByIndexZeroOrItsSerialOnly)
{
    const struct {
        const char *what;
        std::function<FT_STATUS(Link &)> open;
        FT_STATUS want;
    } cases[] = {
        {"index 0", [](Link &l) { return l.open(0); }, FT_OK},
        {"index 1", [](Link &l) { return l.open(1); }, FT_DEVICE_NOT_FOUND},
        {"index -1", [](Link &l) { return l.open(-1); }, FT_DEVICE_NOT_FOUND},
        {"own serial", [](Link &l) { return l.openBySerialNumber("QSIMLINEAR1"); }, FT_OK},
        {"other serial", [](Link &l) { return l.openBySerialNumber("QSIMLINEAR2"); },
         FT_DEVICE_NOT_FOUND},
        {"lower case", [](Link &l) { return l.openBySerialNumber("qsimlinear1"); },
         FT_DEVICE_NOT_FOUND},
        {"empty serial", [](Link &l) { return l.openBySerialNumber(""); }, FT_DEVICE_NOT_FOUND},
    };
    for (const auto &c : cases) {
        SimLink link("LINEAR_1", Instant());
        EXPECT_EQ(c.open(link), c.want) << c.what;
        EXPECT_EQ(link.isOpen(), c.want == FT_OK) << c.what;
    }
}

// A second open is refused by index and by serial number alike, and the refusal leaves the first
// connection standing.
TEST(SimLink, SecondOpenFailsWhileOpen)
{
    SimLink link("LINEAR_1", Instant());
    ASSERT_EQ(link.open(0), FT_OK);
    EXPECT_EQ(link.open(0), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(link.openBySerialNumber("QSIMLINEAR1"), FT_DEVICE_NOT_OPENED);
    EXPECT_TRUE(link.isOpen());
    EXPECT_EQ(link.close(), FT_OK);
    EXPECT_EQ(link.openBySerialNumber("QSIMLINEAR1"), FT_OK);
}

TEST(SimLink, CallsOnAClosedLinkReportAnInvalidHandle)
{
    SimLink link("LINEAR_1", Instant());
    std::uint8_t buffer[8] = {};
    // Starts at 99, so the 0 checked at the end shows that a failing call also resets the count it
    // hands back.
    std::uint32_t n = 99;
    const struct {
        const char *what;
        std::function<FT_STATUS()> call;
    } calls[] = {
        {"Close", [&] { return link.close(); }},
        {"minimiseLatency", [&] { return link.minimiseLatency(10000); }},
        {"ResetDevice", [&] { return link.resetDevice(); }},
        {"SetBaudRate", [&] { return link.setBaudRate(115200); }},
        {"SetDataCharacteristics", [&] { return link.setDataCharacteristics(8, 0, 0); }},
        {"SetFlowControl", [&] { return link.setFlowControl(0, 0, 0); }},
        {"SetTimeouts", [&] { return link.setTimeouts(1200, 1200); }},
        {"SetDtr", [&] { return link.setDtr(); }},
        {"ClrDtr", [&] { return link.clearDtr(); }},
        {"SetRts", [&] { return link.setRts(); }},
        {"ClrRts", [&] { return link.clearRts(); }},
        {"Purge", [&] { return link.purge(FT_PURGE_RX | FT_PURGE_TX); }},
        {"Write", [&] { return link.write(buffer, 6, n); }},
        {"Read", [&] { return link.read(buffer, 1, n); }},
        {"discardPendingOutput", [&] { return link.discardPendingOutput(); }},
    };
    for (const auto &c : calls)
        EXPECT_EQ(c.call(), FT_INVALID_HANDLE) << c.what;
    EXPECT_EQ(n, 0u) << "nothing written or read";
}

// The amplifier's state belongs to the simulated device and not to the connection: OPERATE and the
// band chosen before closing are still there afterwards.
TEST(SimLink, ReconnectFindsTheAmplifierAsItWas)
{
    SimBench bench;
    SendKey(*bench.link, 13);
    SendKey(*bench.link, 3);
    ASSERT_EQ(bench.link->close(), FT_OK);
    ConnectLikeTheTerminal(*bench.link);
    const Screen s = MustPoll(*bench.link);
    EXPECT_TRUE(s.Contains("OPERATE"));
    EXPECT_TRUE(s.Contains("BAND 18MHz"));
}

TEST(SimLink, ResponseFaultsSpoilTheNextAnswers)
{
    const struct {
        ResponseFault fault;
        Verdict verdict;
    } cases[] = {
        {ResponseFault::NoAnswer, Verdict::LostSync},
        {ResponseFault::BrokenSync, Verdict::LostSync},
        {ResponseFault::WrongLengthCheck, Verdict::BadLengthCheck},
        {ResponseFault::WrongChecksum, Verdict::BadChecksum},
        {ResponseFault::Truncated, Verdict::Short},
        {ResponseFault::WrongType, Verdict::BadType},
    };
    for (const auto &c : cases) {
        SimBench bench;
        // The count of 2 is used up by answers, so exactly the two polls below are spoiled and the
        // third is good.
        bench.link->injectResponseFault(c.fault, 2);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(PollOnce(*bench.link).verdict, c.verdict) << int(c.fault) << " try " << i;
        EXPECT_EQ(PollOnce(*bench.link).verdict, Verdict::Good) << int(c.fault);
    }
}

// These checks look at the raw bytes, because a verdict names only the first thing wrong. A
// spoiled frame should have one defect, so that it exercises one check in the reader.
TEST(SimLink, SpoiledFramesAreOtherwiseWellFormed)
{
    SimBench bench;
    Link &link = *bench.link;
    // The purge removes leftovers of the previous case. Asking for 400 bytes, more than the 371 of
    // a full frame, would also reveal surplus bytes.
    auto raw = [&](ResponseFault f) {
        bench.link->injectResponseFault(f);
        link.purge(FT_PURGE_RX);
        SendKey(link, frame::CodeQuery);
        return ReadAll(link, 400);
    };
    EXPECT_TRUE(raw(ResponseFault::NoAnswer).empty());

    Bytes b = raw(ResponseFault::BrokenSync);
    ASSERT_EQ(b.size(), 371u);
    // Only the first sync byte is spoiled; the second is intact and the length unchanged.
    EXPECT_NE(b[0], 0xAA);
    EXPECT_EQ(b[1], 0xAA);

    b = raw(ResponseFault::WrongType);
    ASSERT_EQ(b.size(), 371u);
    // The checksum is calculated over the wrong type, so it fits. A reader that looked at the
    // checksum alone would accept this frame.
    EXPECT_EQ(b[7], 2);
    EXPECT_EQ(frame::responseChecksum(b[7], b[8], std::span(b).subspan(9, 360)),
              frame::readLe16(&b[369]));

    b = raw(ResponseFault::Truncated);
    // The cut lies behind the nine header bytes, so the reader gets a valid start and then runs
    // out of data.
    EXPECT_GT(b.size(), 9u);
    EXPECT_LT(b.size(), 371u);
}

// Every row uses a fresh bench and orders two failures: the first two calls fail and the third
// must work normally. Open and Close are tested in FailingCallsDoNothing, because they also change
// whether the link is open.
TEST(SimLink, InjectedDriverFailuresHitTheNextCallsOfOneOperation)
{
    std::uint8_t buffer[8] = {};
    std::uint32_t n = 0;
    const struct {
        LinkOp op;
        // The third call is a real one and should not have to wait, which is why Read asks for 0
        // bytes.
        std::function<FT_STATUS(Link &)> call;
    } cases[] = {
        {LinkOp::Purge, [](Link &l) { return l.purge(FT_PURGE_RX); }},
        {LinkOp::Write, [&](Link &l) { return l.write(buffer, 1, n); }},
        {LinkOp::Read, [&](Link &l) { return l.read(buffer, 0, n); }},
        {LinkOp::MinimiseLatency, [](Link &l) { return l.minimiseLatency(10000); }},
        {LinkOp::ResetDevice, [](Link &l) { return l.resetDevice(); }},
        {LinkOp::SetBaudRate, [](Link &l) { return l.setBaudRate(115200); }},
        {LinkOp::SetDataCharacteristics, [](Link &l) { return l.setDataCharacteristics(8, 0, 0); }},
        {LinkOp::SetFlowControl, [](Link &l) { return l.setFlowControl(0, 0, 0); }},
        {LinkOp::SetTimeouts, [](Link &l) { return l.setTimeouts(60, 60); }},
        {LinkOp::SetDtr, [](Link &l) { return l.setDtr(); }},
        {LinkOp::ClrDtr, [](Link &l) { return l.clearDtr(); }},
        {LinkOp::SetRts, [](Link &l) { return l.setRts(); }},
        {LinkOp::ClrRts, [](Link &l) { return l.clearRts(); }},
        {LinkOp::DiscardPendingOutput, [](Link &l) { return l.discardPendingOutput(); }},
        {LinkOp::CreateDeviceInfoList, [&](Link &l) { return l.createDeviceInfoList(n); }},
        {LinkOp::GetDeviceInfoDetail,
         [](Link &l) {
             DeviceInfo info;
             return l.deviceInfoDetail(0, info);
         }},
    };
    for (const auto &c : cases) {
        SimBench bench;
        bench.link->injectDriverFailure(c.op, FT_IO_ERROR, 2);
        EXPECT_EQ(c.call(*bench.link), FT_IO_ERROR) << int(c.op);
        EXPECT_EQ(c.call(*bench.link), FT_IO_ERROR) << int(c.op);
        EXPECT_EQ(c.call(*bench.link), FT_OK) << int(c.op);
    }
}

// An injected failure replaces the call's effect: a failed write delivers no key and a failed open
// leaves the link closed. Close is different, as it reports the error and still gives up the
// handle.
TEST(SimLink, FailingCallsDoNothing)
{
    SimBench bench;
    SimLink &link = *bench.link;
    link.injectDriverFailure(LinkOp::Write, FT_IO_ERROR);
    EXPECT_EQ(SendKey(link, 13), FT_IO_ERROR);
    EXPECT_TRUE(MustPoll(link).Contains("STANDBY")) << "the failed write reached nothing";

    link.injectDriverFailure(LinkOp::Open, FT_DEVICE_NOT_FOUND);
    ASSERT_EQ(link.close(), FT_OK);
    EXPECT_EQ(link.open(0), FT_DEVICE_NOT_FOUND);
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(link.open(0), FT_OK);

    link.injectDriverFailure(LinkOp::Close, FT_IO_ERROR);
    EXPECT_EQ(link.close(), FT_IO_ERROR);
    EXPECT_FALSE(link.isOpen()) << "the handle is gone all the same";

    // Works only because the failed close did release the handle; otherwise this would be refused
    // as a second open.
    EXPECT_EQ(link.open(0), FT_OK);
    link.injectDriverFailure(LinkOp::Read, FT_IO_ERROR, 3);
    // Three read failures are waiting; clearing must remove them all, or the read below would
    // return the first.
    link.clearFaults();
    std::uint8_t b;
    std::uint32_t got;
    EXPECT_EQ(link.read(&b, 0, got), FT_OK);
}

// Keys and polls share one line, so a key may fall between a query and its answer. The answer must
// show the state from before the key, and the key must still take effect, with either pacing.
TEST(SimLink, KeyFrameBetweenQueryAndResponseIsKeptInOrder)
{
    for (SimPacing pacing : {SimPacing::Instant, SimPacing::Wire}) {
        SimLinkOptions o = Instant();
        o.pacing = pacing;
        SimLink link("LINEAR_1", o);
        ConnectLikeTheTerminal(link, 1200);

        link.purge(FT_PURGE_RX | FT_PURGE_TX);
        SendKey(link, frame::CodeQuery);
        SendKey(link, 13); // written by another thread while the answer is on its way
        const Bytes answer = ReadAll(link, 371);
        ASSERT_EQ(answer.size(), 371u);
        // The screen is put together from the raw answer, since MustPoll would send a query of its
        // own and show the later state. Byte 8 is the status, and the 360 bytes from 9 on are the
        // screen.
        Screen first;
        first.status = answer[8];
        std::copy_n(answer.begin() + 9, 360, first.frame.begin());
        EXPECT_TRUE(first.Contains("STANDBY")) << "the query was answered before the key";

        // The next exchange purges first; the key has already been taken.
        const Screen second = MustPoll(link);
        EXPECT_TRUE(second.Contains("OPERATE"));
        // Standby reads 0xF8 in the firmware tests; OPERATE clears bit 0x10.
        EXPECT_EQ(second.status, 0xE8);
    }
}

// The purge covers both directions, yet only the waiting answer may go. A key that has been
// written counts as delivered, otherwise a poll's purge could swallow a press made just before it.
TEST(SimLink, PurgeDropsWhatWasReceivedButNoKeyFrame)
{
    SimBench bench;
    Link &link = *bench.link;
    SendKey(link, frame::CodeQuery);
    SendKey(link, 11);
    ASSERT_EQ(link.purge(FT_PURGE_RX | FT_PURGE_TX), FT_OK);
    std::uint8_t b;
    // Set to 9 so that the 0 must come from the read.
    std::uint32_t got = 9;
    EXPECT_EQ(link.read(&b, 1, got), FT_OK);
    EXPECT_EQ(got, 0u) << "the answer was dropped";
    EXPECT_TRUE(MustPoll(link).Contains("POWER LOW")) << "the key was not";
}

// Asking for more than will come forces the time-out. That is not an error: the status is FT_OK,
// and only the count tells the caller that 371 of 500 bytes arrived.
TEST(SimLink, ReadReturnsWhatArrivedWhenTheTimeOutPasses)
{
    SimBench bench;
    Link &link = *bench.link;
    SendKey(link, frame::CodeQuery);
    std::vector<std::uint8_t> buffer(500);
    std::uint32_t got = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link.read(buffer.data(), 500, got), FT_OK);
    EXPECT_EQ(got, 371u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 55ms) << "waited for the time-out";
}

TEST(SimLink, AnswersTakeTheWireTime)
{
    SimLinkOptions o = Instant();
    o.pacing = SimPacing::Wire;
    SimLink link("LINEAR_1", o);
    ConnectLikeTheTerminal(link, 1200);

    // 6 bytes out and 371 back at 86.8 us a byte: 32.7 ms at least.
    const auto start = std::chrono::steady_clock::now();
    const PollResult r = PollOnce(link);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.verdict, Verdict::Good);
    // A byte is ten bits on the wire, 86.8 us at 115200 baud, and 377 bytes take 32.7 ms, so 32 ms
    // is a strict lower bound. The upper one is wide to allow for a busy machine.
    EXPECT_GE(took, 32ms);
    EXPECT_LT(took, 1000ms);

    // At a tenth of the speed the amplifier hears nothing it understands.
    ASSERT_EQ(link.setBaudRate(11520), FT_OK);
    // Shortened from 1200 ms, because the poll below gets nothing and waits the time-out out.
    ASSERT_EQ(link.setTimeouts(100, 100), FT_OK);
    EXPECT_EQ(PollOnce(link).bytesRead, 0u);
}

// The time-out of 5000 ms is far above the 2000 ms allowed below, so a quick return can only come
// from the close.
TEST(SimLink, ClosingWakesABlockedReader)
{
    SimLink link("LINEAR_1", Instant());
    ConnectLikeTheTerminal(link, 5000);
    FT_STATUS status = FT_OK;
    std::thread reader([&] {
        std::uint8_t b;
        std::uint32_t got;
        status = link.read(&b, 1, got);
    });
    // Lets the reader get into its read first; a read begun after the close would report
    // FT_INVALID_HANDLE instead.
    std::this_thread::sleep_for(50ms);
    const auto start = std::chrono::steady_clock::now();
    link.close();
    // The join must come before the status is looked at, as nothing else orders the two threads'
    // access to it.
    reader.join();
    EXPECT_EQ(status, FT_IO_ERROR);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
}

// Unlike closing, an interruption is no failure: the blocked read ends with FT_OK and 0 bytes, and
// the link stays open. It remains in force for later reads until it is switched off.
TEST(SimLink, InterruptedReadsReturnAtOnceUntilSwitchedOff)
{
    SimLink link("LINEAR_1", Instant());
    ConnectLikeTheTerminal(link, 5000);
    // Both start with values the read should not leave behind, so the checks below prove that it
    // set them.
    FT_STATUS status = FT_INVALID_HANDLE;
    std::uint32_t got = 99;
    std::thread reader([&] {
        std::uint8_t b;
        status = link.read(&b, 1, got);
    });
    std::this_thread::sleep_for(50ms);
    const auto start = std::chrono::steady_clock::now();
    link.interruptReads(true);
    reader.join();
    EXPECT_EQ(status, FT_OK);
    EXPECT_EQ(got, 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);

    // Still interrupted: an answer already due is handed out, nothing is waited for.
    SendKey(link, frame::CodeQuery);
    std::vector<std::uint8_t> buffer(500);
    EXPECT_EQ(link.read(buffer.data(), 500, got), FT_OK);
    EXPECT_EQ(got, 371u);
    link.interruptReads(false);
    ASSERT_EQ(link.setTimeouts(100, 100), FT_OK);
    const auto readStart = std::chrono::steady_clock::now();
    EXPECT_EQ(link.read(buffer.data(), 1, got), FT_OK);
    // Waiting is back: with nothing to read, the call uses up its 100 ms, checked with a little
    // tolerance.
    EXPECT_GE(std::chrono::steady_clock::now() - readStart, 90ms);
}

// Polls, control lines and keys use one link at the same time, each from its own thread. The link
// must do its own locking; the test adds none.
TEST(SimLink, KeysPollsAndLinesFromThreeThreadsAtOnce)
{
    SimLinkOptions o = Instant();
    o.pacing = SimPacing::Wire;
    o.minPowerPulse = 0ms;
    SimLink link("LINEAR_1", o);
    ConnectLikeTheTerminal(link, 1200);

    constexpr int kKeys = 40;
    // Tells the poller to stop. The plain counter needs no such protection, since it is read only
    // after the join.
    std::atomic<bool> keysDone{false};
    int good = 0;
    std::thread poller([&] {
        // Polls at least three times and then until the keys are through, so both activities
        // overlap for the whole run.
        for (int i = 0; i < 3 || !keysDone.load(); ++i) {
            if (PollOnce(link).verdict == Verdict::Good)
                ++good;
        }
    });
    std::thread lines([&] {
        for (int i = 0; i < 20; ++i) {
            link.clearDtr();
            link.setRts();
            link.setDtr();
            link.clearRts();
        }
    });
    for (int i = 0; i < kKeys; ++i) {
        SendKey(link, 6); // L+
        std::this_thread::sleep_for(1ms);
    }
    lines.join();
    // Must be set before the poller is joined, or its loop would never end and the join would
    // hang.
    keysDone = true;
    poller.join();

    EXPECT_GT(good, 0);
    // Taken when the other threads have finished, so this poll has the link to itself and shows
    // the effect of all forty keys.
    const Screen s = MustPoll(link);
    EXPECT_TRUE(s.Contains("L 123")) << "no key lost\n" << s.text();
}

// Unset variables give wire pacing, power on and traffic on. Case does not matter, and a value
// that is not known falls back to the default with a warning instead of stopping the start.
TEST(SimLink, EnvironmentChoosesPacingPowerAndTraffic)
{
    const struct {
        const char *pacing;
        const char *power;
        const char *traffic;
        SimPacing wantPacing;
        bool wantPower;
        bool wantTraffic;
        bool warned;
    } cases[] = {
        {nullptr, nullptr, nullptr, SimPacing::Wire, true, true, false},
        {"instant", "off", "off", SimPacing::Instant, false, false, false},
        {"wire", "on", "on", SimPacing::Wire, true, true, false},
        {"INSTANT", "Off", "OFF", SimPacing::Instant, false, false, false},
        {"fast", "maybe", "", SimPacing::Wire, true, true, true},
    };
    // A null value removes the variable, so neither the previous row nor the caller's environment
    // shows through.
    auto set = [](const char *name, const char *value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    for (const auto &c : cases) {
        set("QUORVEL_SIM_PACING", c.pacing);
        set("QUORVEL_SIM_POWER", c.power);
        set("QUORVEL_SIM_TRAFFIC", c.traffic);
        std::string warnings;
        const SimLinkOptions o = simLinkOptionsFromEnvironment(&warnings);
        EXPECT_EQ(o.pacing, c.wantPacing);
        EXPECT_EQ(o.poweredOn, c.wantPower);
        EXPECT_EQ(o.traffic, c.wantTraffic);
        EXPECT_EQ(!warnings.empty(), c.warned) << warnings;
    }
    set("QUORVEL_SIM_PACING", "instant");
    set("QUORVEL_SIM_POWER", "off");
    // createSimLink takes its options from the environment, so the variables must be set before
    // this call.
    std::unique_ptr<Link> link = createSimLink("LINEAR_1");
    ConnectLikeTheTerminal(*link);
    EXPECT_EQ(PollOnce(*link).bytesRead, 0u) << "starts switched off";
    // The environment belongs to the whole process, and later tests would otherwise start with an
    // amplifier switched off.
    unsetenv("QUORVEL_SIM_PACING");
    unsetenv("QUORVEL_SIM_POWER");
    unsetenv("QUORVEL_SIM_TRAFFIC");
}

// Four codes are sent and three logged: 128 is the poll query, which would otherwise bury the real
// keys. The log has one decimal code a line in the order sent, in a file named after the serial
// number.
TEST(SimLink, KeyLogHoldsEveryKeyCodeButNotThePollQuery)
{
    TempFolder folder;
    SimLinkOptions options = Instant();
    options.keyLogFolder = folder.path();
    SimLink link("LINEAR_2", options);
    ConnectLikeTheTerminal(link);
    for (const std::uint8_t code :
         {std::uint8_t(101), std::uint8_t(128), std::uint8_t(13), std::uint8_t(200)})
        ASSERT_EQ(SendKey(link, code), FT_OK);
    EXPECT_EQ(readWholeFile(folder.path() + "/QSIMLINEAR2.keys"), "101\n13\n200\n");
}
