#include "core/session/poll_cycle.h"
#include "support/scripted_link.h"

#include <gtest/gtest.h>

using Bytes = ScriptedLink::Bytes;

namespace {

// The known good frame: length 362, check 0xFE95, status 0xF8, 360 x 0x20, sum 0x2DF9.
Bytes GoodFrame()
{
    Bytes f = {0xAA, 0xAA, 0xAA, 0x6A, 0x01, 0x95, 0xFE, 0x01, 0xF8};
    f.insert(f.end(), 360, 0x20);
    f.push_back(0xF9);
    f.push_back(0x2D);
    return f;
}

struct Result {
    PollState state;
    std::string error;
};

Result ExchangeOnce(ScriptedLink &link, PollState initial = {})
{
    Result r{initial, {}};
    exchangeScreen(link, r.state, r.error);
    return r;
}

bool NoFlag(const PollState &s)
{
    return !s.frameReady && !s.lostSync && !s.linkFailure;
}

PollState Prefilled()
{
    PollState s;
    s.receiveArea.fill(0x11);
    s.statusFlags = 0x5A;
    return s;
}

} // namespace

TEST(PollExchange, GoodFrameFillsReceiveAreaAndStatus)
{
    ScriptedLink link;
    link.QueueAnswer(GoodFrame());
    auto r = ExchangeOnce(link);
    EXPECT_TRUE(r.state.frameReady);
    EXPECT_FALSE(r.state.lostSync);
    EXPECT_FALSE(r.state.linkFailure);
    EXPECT_EQ(r.state.statusFlags, 0xF8);
    EXPECT_TRUE(std::all_of(r.state.receiveArea.begin(), r.state.receiveArea.begin() + 360,
                            [](auto b) { return b == 0x20; }));
    // The query goes out after the receive side was purged, as one six-byte write.
    const auto writes = link.Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], (Bytes{0x55, 0x55, 0x55, 0x01, 0x80, 0x80}));
    EXPECT_EQ(link.Calls().front(), "purge");
}

TEST(PollExchange, PurgeKeepsAPendingKeyFrameButDropsStaleInput)
{
    ScriptedLink link;
    link.AddReadable({0xAA, 0x01, 0x02}); // the tail of an earlier broken answer
    link.QueueAnswer(GoodFrame());
    auto r = ExchangeOnce(link);
    EXPECT_TRUE(r.state.frameReady);
    EXPECT_EQ(link.LastPurgeMask(), FT_PURGE_RX);
}

TEST(PollExchange, BadFramesSetNoFlagAndLeaveTheScreenAlone)
{
    struct Case {
        const char *what;
        Bytes frame;
    };
    auto withByte = [](std::size_t at, std::uint8_t v) {
        Bytes f = GoodFrame();
        f[at] = v;
        return f;
    };
    const Case cases[] = {
        {"wrong checksum", withByte(369, 0xFA)},
        {"wrong length check", withByte(5, 0x96)},
        {"frame type 0", withByte(7, 0x00)},
        {"frame type 2", withByte(7, 0x02)},
        {"payload byte changed", withByte(100, 0x21)},
        {"length 0 with its check",
         {0xAA, 0xAA, 0xAA, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0xF8, 0xF9, 0x00}},
    };
    for (const auto &c : cases) {
        ScriptedLink link;
        link.QueueAnswer(c.frame);
        auto r = ExchangeOnce(link, Prefilled());
        EXPECT_TRUE(NoFlag(r.state)) << c.what;
        EXPECT_EQ(r.state.statusFlags, 0x5A) << c.what;
        EXPECT_EQ(r.state.receiveArea[0], 0x11) << c.what;
        EXPECT_EQ(r.state.receiveArea[359], 0x11) << c.what;
    }
}

TEST(PollExchange, LengthsTheReceiveAreaCannotHoldAreBadFrames)
{
    for (unsigned length : {0u, 1u, 4099u, 65535u}) {
        ScriptedLink link;
        const auto len = static_cast<std::uint16_t>(length);
        const auto check = static_cast<std::uint16_t>(len ^ 0xFFFF);
        Bytes f = {0xAA,
                   0xAA,
                   0xAA,
                   static_cast<std::uint8_t>(len & 0xFF),
                   static_cast<std::uint8_t>(len >> 8),
                   static_cast<std::uint8_t>(check & 0xFF),
                   static_cast<std::uint8_t>(check >> 8),
                   0x01,
                   0xF8};
        f.insert(f.end(), 5000, 0x20);
        link.QueueAnswer(f);
        auto r = ExchangeOnce(link, Prefilled());
        EXPECT_TRUE(NoFlag(r.state)) << length;
        EXPECT_EQ(r.state.receiveArea[0], 0x11) << length;
        EXPECT_EQ(r.state.statusFlags, 0x5A) << length;
    }
}

TEST(PollExchange, LargestStorableFrameIsAccepted)
{
    ScriptedLink link;
    Bytes payload(4096);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i);
    link.QueueAnswer(frame::responseFrame(0xE8, payload));
    auto r = ExchangeOnce(link);
    EXPECT_TRUE(r.state.frameReady);
    EXPECT_EQ(r.state.receiveArea[4095], 0xFF);
}

TEST(PollExchange, EmptyPayloadKeepsThePreviousScreen)
{
    ScriptedLink link;
    link.QueueAnswer({0xAA, 0xAA, 0xAA, 0x02, 0x00, 0xFD, 0xFF, 0x01, 0xFE, 0xFF, 0x00});
    auto r = ExchangeOnce(link, Prefilled());
    EXPECT_TRUE(r.state.frameReady);
    EXPECT_EQ(r.state.statusFlags, 0xFE);
    EXPECT_TRUE(std::all_of(r.state.receiveArea.begin(), r.state.receiveArea.end(),
                            [](auto b) { return b == 0x11; }));
}

TEST(PollExchange, LostSync)
{
    struct Case {
        const char *what;
        Bytes answer;
    };
    Bytes late = {0x00, 0xAA, 0xAA, 0xAA};
    Bytes good = GoodFrame();
    late.insert(late.end(), good.begin() + 3, good.end());
    const Case cases[] = {
        {"no answer", {}},
        {"one sync byte", {0xAA}},
        {"first byte wrong", {0x55, 0xAA, 0xAA}},
        {"second byte wrong", {0xAA, 0x00, 0xAA}},
        {"third byte wrong", {0xAA, 0xAA, 0xAB}},
        {"sync follows later", late},
    };
    for (const auto &c : cases) {
        ScriptedLink link;
        link.QueueAnswer(c.answer);
        auto r = ExchangeOnce(link, Prefilled());
        EXPECT_TRUE(r.state.lostSync) << c.what;
        EXPECT_FALSE(r.state.frameReady) << c.what;
        EXPECT_FALSE(r.state.linkFailure) << c.what;
        EXPECT_EQ(r.state.receiveArea[0], 0x11) << c.what;
    }
}

TEST(PollExchange, AnswerCutShortAtEveryByte)
{
    const Bytes good = GoodFrame();
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        ScriptedLink link;
        link.QueueAnswer(Bytes(good.begin(), good.begin() + static_cast<long>(cut)));
        auto r = ExchangeOnce(link, Prefilled());
        EXPECT_EQ(r.state.lostSync, cut < 3) << cut;
        EXPECT_FALSE(r.state.frameReady) << cut;
        EXPECT_FALSE(r.state.linkFailure) << cut;
        EXPECT_EQ(r.state.receiveArea[0], 0x11) << cut;
    }
}

TEST(PollExchange, PayloadArrivingInPiecesIsComplete)
{
    // The fields are single reads that wait for their whole count; the payload
    // is asked for again until it is complete.
    for (std::size_t piece : {3u, 7u, 100u}) {
        ScriptedLink link;
        link.SetMaxPerRead(piece);
        link.QueueAnswer(GoodFrame());
        EXPECT_TRUE(ExchangeOnce(link).state.frameReady) << piece;
    }
}

TEST(PollExchange, FailingDriverCallAtEverySite)
{
    struct Case {
        const char *op;
        int index;
        FT_STATUS status;
        const char *message;
    };
    // Reads of a good exchange, in order: sync, length, length check, type, status, payload,
    // checksum.
    const Case cases[] = {
        {"purge", 0, FT_IO_ERROR, "FATAL ERROR ON USB LINK...  #[1296]"},
        {"write", 0, FT_IO_ERROR, "FATAL ERROR ON USB LINK...  #[1297]"},
        {"read", 0, FT_INVALID_HANDLE, "CAN'T OPEN USB LINK...  #[1312]"},
        {"read", 1, FT_IO_ERROR, "FATAL ERROR ON USB LINK...  #[1326]"},
        {"read", 2, FT_OTHER_ERROR, "FT_OTHER_ERROR  #[1334]"},
        {"read", 3, FT_IO_ERROR, "FATAL ERROR ON USB LINK...  #[1348]"},
        {"read", 4, FT_DEVICE_NOT_FOUND, "USB DEVICE NOT FOUND...  #[1359]"},
        {"read", 6, 20, "FT_UNKNOWN_ERROR  #[1393]"},
    };
    for (const auto &c : cases) {
        ScriptedLink link;
        link.QueueAnswer(GoodFrame());
        link.FailCall(c.op, c.index, c.status);
        auto r = ExchangeOnce(link, Prefilled());
        EXPECT_TRUE(r.state.linkFailure) << c.message;
        EXPECT_FALSE(r.state.frameReady) << c.message;
        EXPECT_FALSE(r.state.lostSync) << c.message;
        EXPECT_EQ(r.error, c.message);
        EXPECT_EQ(r.state.receiveArea[0], 0x11) << c.message;
    }
}

TEST(PollExchange, PayloadReadStatusIsNotExamined)
{
    // A failing status on the payload read with no bytes is a short frame, not a link failure.
    ScriptedLink link;
    link.QueueAnswer(GoodFrame());
    link.FailCall("read", 5, FT_IO_ERROR);
    auto r = ExchangeOnce(link, Prefilled());
    EXPECT_TRUE(NoFlag(r.state));
}

TEST(PollExchange, FlagsAreNeverCleared)
{
    ScriptedLink link;
    link.QueueAnswer(GoodFrame());
    PollState s;
    s.lostSync = true;
    s.linkFailure = true;
    std::string error = "earlier";
    exchangeScreen(link, s, error);
    EXPECT_TRUE(s.frameReady && s.lostSync && s.linkFailure);
    EXPECT_EQ(error, "earlier");
}

TEST(CommandFrameSender, OneSixByteWriteAndTheStatusReturned)
{
    ScriptedLink link;
    EXPECT_EQ(sendCommandFrame(link, 13), FT_OK);
    link.FailCall("write", 1, FT_IO_ERROR);
    EXPECT_EQ(sendCommandFrame(link, 200), FT_IO_ERROR);
    const auto writes = link.Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], (Bytes{0x55, 0x55, 0x55, 0x01, 13, 13}));
}

TEST(PollCycle, OutcomeIsAValueOfWhatTheExchangeBrought)
{
    using Kind = PollOutcome::Kind;
    {
        ScriptedLink link;
        link.QueueAnswer(GoodFrame());
        PollState state = Prefilled();
        const PollOutcome outcome = runPollCycle(link, state);
        EXPECT_EQ(outcome.kind, Kind::Screen);
        EXPECT_EQ(outcome.statusFlags, 0xF8);
        EXPECT_EQ(outcome.displayFrame.front(), 0x20);
        EXPECT_EQ(outcome.displayFrame.back(), 0x20);
        EXPECT_EQ(outcome.screen().statusFlags, 0xF8);
        EXPECT_EQ(outcome.screen().displayFrame.data(), outcome.displayFrame.data());
    }
    {
        ScriptedLink link; // says nothing: lost sync
        PollState state = Prefilled();
        EXPECT_EQ(runPollCycle(link, state).kind, Kind::LostSync);
    }
    {
        ScriptedLink link;
        link.QueueAnswer({0xAA, 0xAA, 0xAA, 0x6A, 0x01, 0x00, 0x00}); // length check wrong
        PollState state = Prefilled();
        const PollOutcome outcome = runPollCycle(link, state);
        EXPECT_EQ(outcome.kind, Kind::BadFrame);
        EXPECT_EQ(state.receiveArea[0], 0x11) << "a bad frame keeps the screen";
    }
    {
        ScriptedLink link;
        link.QueueAnswer(GoodFrame());
        link.FailCall("write", 0, FT_IO_ERROR);
        PollState state;
        const PollOutcome outcome = runPollCycle(link, state);
        EXPECT_EQ(outcome.kind, Kind::LinkFailure);
        EXPECT_EQ(outcome.message, "FATAL ERROR ON USB LINK...  #[1297]");
    }
}

TEST(PollCycle, FlagsOfTheLastCycleDoNotLeakIntoTheNext)
{
    ScriptedLink link;
    PollState state;
    state.linkFailure = state.lostSync = state.frameReady = true;
    link.QueueAnswer(GoodFrame());
    EXPECT_EQ(runPollCycle(link, state).kind, PollOutcome::Kind::Screen);
}
