// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// One poll cycle over a scripted link, byte-exact: the bytes the amplifier answers with
// (and what the link does wrong) go in; the outcome and the bytes written come out.
#include "core/session/poll_cycle.h"
#include "support/scripted_link.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using Bytes = ScriptedLink::Bytes;
using Kind = PollOutcome::Kind;

namespace {

const Bytes kQuery = {0x55, 0x55, 0x55, 0x01, 0x80, 0x80};

// The known good frame: length 362, check 0xFE95, status 0xF8, 360 x 0x20, sum 0x2DF9.
Bytes GoodFrame()
{
    Bytes f = {0xAA, 0xAA, 0xAA, 0x6A, 0x01, 0x95, 0xFE, 0x01, 0xF8};
    f.insert(f.end(), 360, 0x20);
    f.push_back(0xF9);
    f.push_back(0x2D);
    return f;
}

Bytes WithByte(std::size_t at, std::uint8_t value)
{
    Bytes f = GoodFrame();
    f[at] = value;
    return f;
}

Bytes Concat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A header with the given length and its complement, type 1, status 0xF8, then 5000 bytes.
Bytes HeaderWithLength(std::uint16_t length)
{
    const auto check = static_cast<std::uint16_t>(length ^ 0xFFFF);
    Bytes f = {0xAA,
               0xAA,
               0xAA,
               static_cast<std::uint8_t>(length & 0xFF),
               static_cast<std::uint8_t>(length >> 8),
               static_cast<std::uint8_t>(check & 0xFF),
               static_cast<std::uint8_t>(check >> 8),
               0x01,
               0xF8};
    f.insert(f.end(), 5000, 0x20);
    return f;
}

Bytes Counting(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i);
    return b;
}

struct Failure {
    const char *op = nullptr; // no failure
    int index = 0;            // counted per operation
    FT_STATUS status = FT_OK;
};

struct Row {
    std::string what;
    Bytes answer;     // readable once the query is written
    Bytes stale = {}; // readable before the cycle starts
    std::size_t maxPerRead = SIZE_MAX;
    Failure fail = {};
    Kind kind = Kind::BadFrame;
    std::string message = {}; // LinkFailure
    std::uint8_t status = 0;  // Screen
    Bytes payload = {};       // Screen: every payload byte as sent
    Bytes written = kQuery;
};

Row Screen(std::string what, Bytes answer, std::uint8_t status, Bytes payload)
{
    Row r{std::move(what), std::move(answer)};
    r.kind = Kind::Screen;
    r.status = status;
    r.payload = std::move(payload);
    return r;
}

Row Outcome(std::string what, Bytes answer, Kind kind)
{
    Row r{std::move(what), std::move(answer)};
    r.kind = kind;
    return r;
}

Row Failing(Failure fail, std::string message, Bytes written = kQuery)
{
    Row r{std::string(fail.op) + " " + std::to_string(fail.index), GoodFrame()};
    r.fail = fail;
    r.kind = Kind::LinkFailure;
    r.message = std::move(message);
    r.written = std::move(written);
    return r;
}

std::vector<Row> Table()
{
    Bytes late = Concat({0x00}, GoodFrame()); // the sync bytes follow later
    Bytes emptyPayload = {0xAA, 0xAA, 0xAA, 0x02, 0x00, 0xFD, 0xFF, 0x01, 0xFE, 0xFF, 0x00};
    std::vector<Row> rows = {
        Screen("good frame", GoodFrame(), 0xF8, Bytes(360, 0x20)),
        Screen("largest storable frame", frame::responseFrame(0xE8, Counting(4096)), 0xE8,
               Counting(4096)),
        Screen("empty payload keeps the previous screen", emptyPayload, 0xFE, {}),
        Screen("short payload overwrites only its own bytes",
               frame::responseFrame(0x7F, Bytes(100, 0x33)), 0x7F, Bytes(100, 0x33)),
        Screen("bytes after the frame are not looked at", Concat(GoodFrame(), {0xAA, 0x00}), 0xF8,
               Bytes(360, 0x20)),

        Outcome("wrong checksum", WithByte(369, 0xFA), Kind::BadFrame),
        Outcome("wrong length check", WithByte(5, 0x96), Kind::BadFrame),
        Outcome("frame type 0", WithByte(7, 0x00), Kind::BadFrame),
        Outcome("frame type 2", WithByte(7, 0x02), Kind::BadFrame),
        Outcome("payload byte changed", WithByte(100, 0x21), Kind::BadFrame),
        Outcome("length 0 with its check",
                {0xAA, 0xAA, 0xAA, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0xF8, 0xF9, 0x00}, Kind::BadFrame),
        Outcome("length 1", HeaderWithLength(1), Kind::BadFrame),
        Outcome("length 4099", HeaderWithLength(4099), Kind::BadFrame),
        Outcome("length 65535", HeaderWithLength(65535), Kind::BadFrame),

        Outcome("no answer", {}, Kind::LostSync),
        Outcome("one sync byte", {0xAA}, Kind::LostSync),
        Outcome("first byte wrong", {0x55, 0xAA, 0xAA}, Kind::LostSync),
        Outcome("second byte wrong", {0xAA, 0x00, 0xAA}, Kind::LostSync),
        Outcome("third byte wrong", {0xAA, 0xAA, 0xAB}, Kind::LostSync),
        Outcome("sync follows later", late, Kind::LostSync),

        // Statuses and messages of every checkpoint. Reads of a good exchange, in order:
        // sync, length, length check, type, status, payload, checksum.
        Failing({"purge", 0, FT_IO_ERROR}, "FATAL ERROR ON USB LINK...  #[1296]", {}),
        Failing({"write", 0, FT_IO_ERROR}, "FATAL ERROR ON USB LINK...  #[1297]", {}),
        Failing({"read", 0, FT_INVALID_HANDLE}, "CAN'T OPEN USB LINK...  #[1312]"),
        Failing({"read", 1, FT_IO_ERROR}, "FATAL ERROR ON USB LINK...  #[1326]"),
        Failing({"read", 2, FT_OTHER_ERROR}, "FT_OTHER_ERROR  #[1334]"),
        Failing({"read", 3, FT_IO_ERROR}, "FATAL ERROR ON USB LINK...  #[1348]"),
        Failing({"read", 4, FT_DEVICE_NOT_FOUND}, "USB DEVICE NOT FOUND...  #[1359]"),
        Failing({"read", 6, 20}, "FT_UNKNOWN_ERROR  #[1393]"),
    };

    // The payload reads' statuses are not examined: a failing one that brings nothing is
    // a short frame, not a link failure.
    Row payloadRead = Outcome("payload read fails", GoodFrame(), Kind::BadFrame);
    payloadRead.fail = {"read", 5, FT_IO_ERROR};
    rows.push_back(payloadRead);
    // A sync read that fails after the first sync byte arrived still names its checkpoint.
    Row secondSyncRead = Failing({"read", 1, FT_IO_ERROR}, "FATAL ERROR ON USB LINK...  #[1312]");
    secondSyncRead.what = "second sync read fails";
    secondSyncRead.maxPerRead = 1;
    rows.push_back(secondSyncRead);

    // The purge drops the tail of an earlier broken answer; a pending key frame is not
    // purged (the mask is checked for every row).
    Row stale = Screen("stale input is purged", GoodFrame(), 0xF8, Bytes(360, 0x20));
    stale.stale = {0xAA, 0x01, 0x02};
    rows.push_back(stale);

    // The sync bytes and the payload are asked for again until complete; a field that
    // arrives in pieces otherwise is short.
    for (std::size_t piece : {1u, 3u, 7u, 100u}) {
        Row r = Screen("pieces of " + std::to_string(piece), GoodFrame(), 0xF8, Bytes(360, 0x20));
        r.maxPerRead = piece;
        if (piece == 1) {
            r.kind = Kind::BadFrame; // the length arrives one byte short
            r.payload.clear();
        }
        rows.push_back(r);
    }

    const Bytes good = GoodFrame();
    for (std::size_t cut = 0; cut < good.size(); ++cut)
        rows.push_back(Outcome("cut after " + std::to_string(cut),
                               Bytes(good.begin(), good.begin() + static_cast<long>(cut)),
                               cut < 3 ? Kind::LostSync : Kind::BadFrame));
    return rows;
}

// What a receive area holding an earlier screen (all 0x11) shows after the outcome.
std::array<std::uint8_t, frame::kDisplayFrameSize> Shown(const PollOutcome &outcome)
{
    std::array<std::uint8_t, frame::kDisplayFrameSize> area;
    area.fill(0x11);
    if (outcome.kind == Kind::Screen)
        outcome.screen.storeInto(area);
    return area;
}

} // namespace

TEST(PollCycle, ByteExactTable)
{
    for (const Row &row : Table()) {
        SCOPED_TRACE(row.what);
        ScriptedLink link;
        link.AddReadable(row.stale);
        link.QueueAnswer(row.answer);
        link.SetMaxPerRead(row.maxPerRead);
        if (row.fail.op)
            link.FailCall(row.fail.op, row.fail.index, row.fail.status);

        const PollOutcome outcome = runPollCycle(link);

        EXPECT_EQ(outcome.kind, row.kind);
        EXPECT_EQ(outcome.message, row.message);
        // Only what was received is purged, first; then the query as one write.
        ASSERT_FALSE(link.Calls().empty());
        EXPECT_EQ(link.Calls().front(), "purge");
        EXPECT_EQ(link.LastPurgeMask(), FT_PURGE_RX);
        const std::vector<Bytes> written =
            row.written.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{row.written};
        EXPECT_EQ(link.Writes(), written);

        auto expected = Shown(PollOutcome{});
        if (row.kind == Kind::Screen) {
            EXPECT_EQ(outcome.screen.statusFlags, row.status);
            EXPECT_EQ(outcome.screen.payloadSize, row.payload.size());
            std::copy_n(row.payload.begin(), std::min(row.payload.size(), expected.size()),
                        expected.begin());
        }
        EXPECT_EQ(Shown(outcome), expected);
    }
}

TEST(PollCycle, EachFieldIsOneReadOfItsWholeSize)
{
    // Sync, length, length check, type, status, payload, checksum.
    ScriptedLink link;
    link.QueueAnswer(GoodFrame());
    ASSERT_EQ(runPollCycle(link).kind, Kind::Screen);
    EXPECT_EQ(link.CountOf("read"), 7);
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
