// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/protocol/response_reader.h"

#include <gtest/gtest.h>

#include <vector>

using Bytes = std::vector<std::uint8_t>;
using Field = ResponseReader::Field;
using Verdict = ResponseReader::Verdict;

namespace {

// A whole answer of 371 bytes: 3 sync, 2 length, 2 length check, 1 type, 1 status (0xF8), 360
// payload bytes of 0x20 and 2 checksum.
Bytes KnownScreen()
{
    return frame::responseFrame(0xF8, Bytes(360, 0x20));
}

} // namespace

TEST(ResponseReader, AsksForOneFieldAtATime)
{
    // What the poll loop reads, and under which field's checkpoint.
    const std::vector<std::pair<Field, std::size_t>> expected = {
        {Field::Sync, 3},   {Field::Length, 2},    {Field::LengthCheck, 2}, {Field::FrameType, 1},
        {Field::Status, 1}, {Field::Payload, 360}, {Field::Checksum, 2}};
    const Bytes bytes = KnownScreen();
    ResponseReader reader;
    std::vector<std::pair<Field, std::size_t>> asked;
    std::size_t at = 0;
    // Feeding exactly need() bytes completes one field per pass, so the list gets one entry per
    // field. Field and need are noted before feed(), which moves the reader on to the next field.
    while (reader.verdict() == Verdict::MoreNeeded) {
        asked.emplace_back(reader.field(), reader.need());
        reader.feed(std::span(bytes).subspan(at, reader.need()));
        at += asked.back().second;
    }
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(reader.verdict(), Verdict::Screen);
    EXPECT_EQ(reader.need(), 0u);
    EXPECT_EQ(reader.screen().statusFlags, 0xF8);
    EXPECT_EQ(reader.screen().payloadSize, 360u);

    // An empty payload goes straight from the status to the checksum.
    ResponseReader empty;
    const Bytes emptyFrame = frame::responseFrame(0xFE, {});
    // Nine bytes end with the status: 3 + 2 + 2 + 1 + 1. With no payload to wait for, the two
    // checksum bytes come next.
    empty.feed(std::span(emptyFrame).first(9));
    EXPECT_EQ(empty.field(), Field::Checksum);
}

TEST(ResponseReader, AnyPiecesGiveOneVerdictAndNothingBeforeTheSumHolds)
{
    Bytes bytes = KnownScreen();
    bytes.insert(bytes.end(), {0xAA, 0xAA}); // after the verdict: not looked at
    // The input is 373 bytes, so 1000 hands it over in a single feed, while 1 splits every longer
    // field and makes its last two feeds after the verdict.
    for (std::size_t piece : {1u, 2u, 5u, 64u, 1000u}) {
        ResponseReader reader;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            if (reader.verdict() == Verdict::MoreNeeded)
                EXPECT_EQ(reader.screen().payloadSize, 0u) << piece;
            reader.feed(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
        }
        EXPECT_EQ(reader.endOfInput(), Verdict::Screen) << piece;
        EXPECT_EQ(reader.need(), 0u) << piece;
        EXPECT_EQ(reader.screen().payload[359], 0x20) << piece;
    }
}

TEST(ResponseScreen, StoresFromTheFirstByteOnAndKeepsTheRest)
{
    std::array<std::uint8_t, frame::kDisplayFrameSize> area;
    // The two fill values tell the source apart: 0x33 comes from the screen, 0x11 was there
    // before. With size 100, index 99 is the last byte replaced.
    area.fill(0x11);
    ResponseScreen screen;
    screen.payload.fill(0x33);
    screen.payloadSize = 100;
    screen.storeInto(area);
    EXPECT_EQ(area[99], 0x33);
    EXPECT_EQ(area[100], 0x11);
    screen.payloadSize = 4096; // longer than the DisplayFrame: only its share is there
    screen.storeInto(area);
    EXPECT_EQ(area[359], 0x33);
}
