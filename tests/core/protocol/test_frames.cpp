// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/protocol/frames.h"
#include "core/protocol/link_error.h"

#include <gtest/gtest.h>

#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Copies any container with begin and end into a vector, so that the frames can stand in one table
// and be compared with ==.
template <typename C>
static Bytes B(const C &c)
{
    return Bytes(c.begin(), c.end());
}

TEST(Frame, OutgoingFramesByteExact)
{
    struct Case {
        const char *what;
        Bytes got;
        Bytes want;
    };
    // Each frame is three 0x55, the payload length, the payload and a check byte, which is the low
    // byte of the payload's sum: 0xC0 + 0x41 = 0x101 leaves 0x01. With a payload of one byte the
    // check equals that byte.
    const Case cases[] = {
        {"query", B(frame::commandFrame(frame::CodeQuery)), {0x55, 0x55, 0x55, 0x01, 0x80, 0x80}},
        {"update request", B(frame::commandFrame(102)), {0x55, 0x55, 0x55, 0x01, 0x66, 0x66}},
        {"end of package", B(frame::commandFrame(207)), {0x55, 0x55, 0x55, 0x01, 0xCF, 0xCF}},
        {"restart", B(frame::commandFrame(103)), {0x55, 0x55, 0x55, 0x01, 0x67, 0x67}},
        {"block header tag 0x41",
         B(frame::blockHeader(0x41)),
         {0x55, 0x55, 0x55, 0x02, 0xC0, 0x41, 0x01}},
        {"block header tag 0",
         B(frame::blockHeader(0)),
         {0x55, 0x55, 0x55, 0x02, 0xC0, 0x00, 0xC0}},
        {"acknowledge", B(frame::Acknowledge()), {0x55, 0x55, 0x55, 0x01, 0x06, 0x06}},
        {"general frame",
         frame::outgoingFrame(Bytes{0xC0, 0x41}),
         {0x55, 0x55, 0x55, 0x02, 0xC0, 0x41, 0x01}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Frame, SumReplyCarriesLittleEndianSumAndIgnoresOtherBytes)
{
    auto reply = frame::SumReply(1044480); // 00 F0 0F 00
    EXPECT_EQ(reply[4], 0x00);
    EXPECT_EQ(reply[5], 0xF0);
    EXPECT_EQ(reply[6], 0x0F);
    EXPECT_EQ(reply[7], 0x00);
    EXPECT_TRUE(frame::sumReplyMatches(reply, 1044480));
    // Only bytes 4 to 7 count when a reply is read: it still matches with the others overwritten.
    reply[0] = reply[1] = reply[2] = reply[3] = reply[8] = 0x99;
    EXPECT_TRUE(frame::sumReplyMatches(reply, 1044480));
    EXPECT_FALSE(frame::sumReplyMatches(reply, 1044481));
    // Eight bytes hold the whole sum, yet a reply without its ninth byte is refused.
    EXPECT_FALSE(frame::sumReplyMatches(std::span(reply).first(8), 1044480));
}

TEST(Frame, AcknowledgeMustMatchAllSixBytes)
{
    auto ack = frame::Acknowledge();
    EXPECT_TRUE(frame::isAcknowledge(ack));
    for (std::size_t i = 0; i < ack.size(); ++i) {
        auto bad = ack;
        // Flipping one bit makes sure that the byte differs, and every position is tried alone, so
        // no byte can go unchecked.
        bad[i] ^= 0x01;
        EXPECT_FALSE(frame::isAcknowledge(bad)) << "byte " << i;
    }
    EXPECT_FALSE(frame::isAcknowledge(std::span(ack).first(5)));
}

TEST(Frame, ResponseFrameOfTheKnownScreen)
{
    // The length field says 362 for 360 payload bytes, because it also counts the 0x01 and 0xF8
    // ahead of them. It is sent as 0x016A, low byte first, then as its complement 0xFE95. The last
    // two bytes are the 16-bit sum of those 362 bytes, low byte first: 360 * 0x20 + 0x01 + 0xF8 =
    // 0x2DF9.
    const Bytes payload(360, 0x20);
    const Bytes f = frame::responseFrame(0xF8, payload);
    ASSERT_EQ(f.size(), 371u);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 9),
              (Bytes{0xAA, 0xAA, 0xAA, 0x6A, 0x01, 0x95, 0xFE, 0x01, 0xF8}));
    EXPECT_EQ(f[369], 0xF9);
    EXPECT_EQ(f[370], 0x2D);
    EXPECT_TRUE(frame::lengthCheckMatches(362, 0xFE95));
    EXPECT_FALSE(frame::lengthCheckMatches(362, 0xFE96));
}

TEST(Frame, StorableLengths)
{
    struct Case {
        std::uint16_t length;
        bool storable;
    };
    // Both limits, 2 and 4098, are tried together with the neighbour just outside. With two bytes
    // ahead of the payload, as in the response frame above, that is a payload of 0 to 4096 bytes.
    const Case cases[] = {{0, false},   {1, false},    {2, true},     {362, true},
                          {4098, true}, {4099, false}, {65535, false}};
    for (const auto &c : cases)
        EXPECT_EQ(frame::lengthStorable(c.length), c.storable) << c.length;
}

TEST(FrameParser, CutsAStreamIntoFramesWhateverTheChunking)
{
    Bytes stream = {0x00, 0x55, 0x12}; // noise, a lone sync byte
    auto cmd = frame::commandFrame(13);
    stream.insert(stream.end(), cmd.begin(), cmd.end());
    auto hdr = frame::blockHeader(0x41);
    stream.insert(stream.end(), hdr.begin(), hdr.end());
    auto pre = frame::blockDataPrefix();
    stream.insert(stream.end(), pre.begin(), pre.end());
    Bytes block(4096);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i * 7);
    stream.insert(stream.end(), block.begin(), block.end());
    stream.push_back(frame::blockDataCheck(frame::blockSum(block)));
    // The right check for payload 0x09 would be 0x09. Such a frame is still handed out, with
    // checksumOk false, so the caller has to look at the flag.
    Bytes badCmd = {0x55, 0x55, 0x55, 0x01, 0x09, 0x08};
    stream.insert(stream.end(), badCmd.begin(), badCmd.end());

    // Chunks of 1 break the frames at every byte, 5 is shorter than a command frame of six bytes,
    // 700 spreads the block over several pushes, and the last size gives the stream in one go.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{700}, stream.size()}) {
        frame::OutgoingFrameParser parser;
        std::vector<frame::OutgoingFrameView> frames;
        // The last chunk is clipped to what is left, since subspan must not reach past the end.
        // The frames of all pushes gather in one list.
        for (std::size_t at = 0; at < stream.size(); at += chunk)
            parser.push(std::span(stream).subspan(at, std::min(chunk, stream.size() - at)), frames);
        ASSERT_EQ(frames.size(), 4u) << "chunk " << chunk;
        EXPECT_EQ(frames[0].payload, Bytes{13});
        EXPECT_TRUE(frames[0].checksumOk);
        EXPECT_EQ(frames[1].payload, (Bytes{0xC0, 0x41}));
        EXPECT_TRUE(frames[1].checksumOk);
        EXPECT_TRUE(frames[2].isBlockData);
        EXPECT_EQ(frames[2].payload, block);
        EXPECT_TRUE(frames[2].checksumOk);
        EXPECT_EQ(frames[3].payload, Bytes{9});
        EXPECT_FALSE(frames[3].checksumOk);
        // The stream ends with a whole frame, so nothing half read may remain, even after a wrong
        // check byte.
        EXPECT_FALSE(parser.inFrame());
    }
}

TEST(LinkErrors, MessagesOfTheRaiser)
{
    struct Case {
        FT_STATUS status;
        int site;
        const char *message;
    };
    // A message is the text for the status, two spaces and the site in brackets. 21, 22, 1000 and
    // 0xFFFFFFFF share one text, while 20 has its own.
    const Case cases[] = {
        {2, 1063, "USB DEVICE NOT FOUND...  #[1063]"},
        {1000, 1063, "PROCESS ABORTED...  #[1063]"},
        {4, 1296, "FATAL ERROR ON USB LINK...  #[1296]"},
        {1, 1065, "CAN'T OPEN USB LINK...  #[1065]"},
        {19, 1072, "FT_DEVICE_LIST_NOT_READY  #[1072]"},
        {20, 1393, "FT_UNKNOWN_ERROR  #[1393]"},
        {21, 1850, "PROCESS ABORTED...  #[1850]"},
        {22, 1850, "PROCESS ABORTED...  #[1850]"},
        {0xFFFFFFFFu, 1, "PROCESS ABORTED...  #[1]"},
    };
    for (const auto &c : cases) {
        try {
            raiseLinkError(c.status, c.site);
            // Reached only if nothing was thrown; ADD_FAILURE lets the loop go on to the other
            // codes.
            ADD_FAILURE() << "status " << c.status << " did not throw";
        } catch (const LinkError &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_NO_THROW(raiseLinkError(FT_OK, 1296));
    EXPECT_STREQ(linkStatusText(0), "FT_OK");
}
