// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The amplifier's side of a firmware transfer, driven frame by frame as the
// terminal sends them.
#include "support/sim_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace simtest;

namespace {

// One block of a package: the header frame carries the tag, the data frame carries the bytes and a
// check derived from the sum.
struct Block {
    std::uint8_t tag;
    Bytes data;
    std::uint32_t sum;
};

// `count` blocks; the first begins with `lead`, the rest is a pattern.
std::vector<Block> MakePackage(const std::string &lead, int count, std::uint8_t fill = 0)
{
    // Tags count up from 0x40. A fill of 0 selects the pattern, so a block of zeros cannot be
    // ordered this way. The lead must be shorter than a block, because a closing zero is written
    // behind it.
    std::vector<Block> blocks;
    for (int i = 0; i < count; ++i) {
        Block b{static_cast<std::uint8_t>(0x40 + i), Bytes(frame::kBlockSize), 0};
        // The pattern starts at the block's own number, so neighbouring blocks differ: byte 2 is
        // 14 in block 0 and 15 in block 1.
        for (std::size_t j = 0; j < b.data.size(); ++j)
            b.data[j] = fill ? fill : static_cast<std::uint8_t>((j * 7 + i) & 0xFF);
        // The zero byte ends the text; without it the pattern bytes would run on from the name.
        if (i == 0 && !lead.empty()) {
            std::memcpy(b.data.data(), lead.data(), lead.size());
            b.data[lead.size()] = 0;
        }
        // Must come after the lead is copied in, or the sum would not belong to the bytes that are
        // sent.
        b.sum = frame::blockSum(b.data);
        blocks.push_back(std::move(b));
    }
    return blocks;
}

// Adds the block sums in 32 bits, the figure the amplifier's reply to the end of the package is
// compared with.
std::uint32_t total(const std::vector<Block> &blocks)
{
    std::uint32_t t = 0;
    for (const auto &b : blocks)
        t += b.sum;
    return t;
}

template <typename A>
Bytes B(const A &a)
{
    return Bytes(a.begin(), a.end());
}

// The header in three writes, as the terminal sends it; the reply.
Bytes SendHeader(Link &link, std::uint8_t tag)
{
    // Splitting the header 5 + 1 + 1 makes the simulator put one frame together from several
    // writes.
    const Bytes h = B(frame::blockHeader(tag));
    Write(link, Bytes(h.begin(), h.begin() + 5));
    Write(link, Bytes{h[5]});
    Write(link, Bytes{h[6]});
    return ReadAll(link, 6);
}

// The check byte goes last, after the whole block, and the nine-byte reply carries the sum the
// amplifier worked out.
Bytes SendData(Link &link, const Block &b)
{
    Write(link, B(frame::blockDataPrefix()));
    Write(link, b.data);
    Write(link, Bytes{frame::blockDataCheck(b.sum)});
    return ReadAll(link, 9);
}

// The command travels in the same frame as a key press. A refused or unheard command shows in the
// reply, which may be empty.
Bytes SendCommand(Link &link, std::uint8_t code, std::size_t replySize)
{
    SendKey(link, code);
    return ReadAll(link, replySize);
}

// A block's data goes out only after its header has been answered. A mismatch is reported with the
// tag and does not stop the loop.
void TransferBlocks(Link &link, const std::vector<Block> &blocks)
{
    for (const auto &b : blocks) {
        EXPECT_TRUE(frame::isAcknowledge(SendHeader(link, b.tag))) << "tag " << int(b.tag);
        EXPECT_TRUE(frame::sumReplyMatches(SendData(link, b), b.sum)) << "tag " << int(b.tag);
    }
}

} // namespace

TEST(SimFirmware, TransferThenRestartShowsTheNewVersion)
{
    SimBench bench;
    Link &link = *bench.link;
    const auto blocks = MakePackage("Q7 FW 2.10", 3);

    SendKey(link, frame::CodeUpdateAnnounce);
    Screen s = MustPoll(link);
    EXPECT_TRUE(s.Contains("FIRMWARE UPDATE MODE"));
    EXPECT_TRUE(s.Contains("WAITING FOR PACKAGE"));
    EXPECT_EQ(s.status, 0xF8);

    EXPECT_TRUE(frame::isAcknowledge(SendCommand(link, frame::CodeUpdateRequest, 6)));
    // The package is sent in two parts so that the screen can be polled in between; the poll must
    // not disturb the transfer.
    TransferBlocks(link, std::vector<Block>(blocks.begin(), blocks.begin() + 2));
    s = MustPoll(link);
    EXPECT_TRUE(s.Contains("RECEIVING BLOCK 2")) << s.text();
    TransferBlocks(link, std::vector<Block>(blocks.begin() + 2, blocks.end()));
    EXPECT_TRUE(
        frame::sumReplyMatches(SendCommand(link, frame::CodeEndOfPackage, 9), total(blocks)));
    EXPECT_TRUE(MustPoll(link).Contains("PACKAGE COMPLETE"));

    SendKey(link, frame::CodeRestart);
    EXPECT_EQ(PollOnce(link).bytesRead, 0u) << "silent while restarting";
    // Sent while the amplifier is silent, this key would switch it to OPERATE if it were kept for
    // later. The status at the end proves it was dropped.
    SendKey(link, 13);
    // The bench's clock is moved by hand, so nothing is slept. 1400 ms is still silent and 1400 +
    // 100 = 1500 ms is the first moment with an answer.
    bench.clock.advance(1400ms);
    EXPECT_EQ(PollOnce(link).bytesRead, 0u);
    bench.clock.advance(100ms);
    s = MustPoll(link);
    EXPECT_TRUE(s.Contains("FIRMWARE Q7 FW 2.10")) << s.text();
    // After two more seconds the start screen with "FIRMWARE" has given way to the normal one with
    // "FW".
    bench.clock.advance(2000ms);
    s = MustPoll(link);
    EXPECT_TRUE(s.Contains("FW Q7 FW 2.10")) << s.text();
    EXPECT_EQ(s.status, 0xF8) << "the key sent during the restart was not heard";
}

TEST(SimFirmware, RefusedAcknowledgementsAndWrongSumsForTheNextTries)
{
    SimBench bench;
    SimLink &link = *bench.link;
    const auto blocks = MakePackage("Q7 FW 3.00", 2);
    SendKey(link, frame::CodeUpdateAnnounce);

    // The refusals are counted down by the replies: two tries fail and the third succeeds. A
    // refusal has its full six bytes, so the sender sees a wrong answer and not a time-out.
    link.refuseAcknowledgements(2);
    for (int i = 0; i < 2; ++i) {
        const Bytes reply = SendCommand(link, frame::CodeUpdateRequest, 6);
        EXPECT_EQ(reply.size(), 6u);
        EXPECT_FALSE(frame::isAcknowledge(reply)) << "try " << i;
    }
    EXPECT_TRUE(frame::isAcknowledge(SendCommand(link, frame::CodeUpdateRequest, 6)));

    link.refuseAcknowledgements(1);
    EXPECT_FALSE(frame::isAcknowledge(SendHeader(link, blocks[0].tag)));
    EXPECT_TRUE(frame::isAcknowledge(SendHeader(link, blocks[0].tag)));

    link.corruptSumReplies(2);
    for (int i = 0; i < 2; ++i) {
        // The same data is sent again without a new header, as the block stays open until the next
        // header.
        const Bytes reply = SendData(link, blocks[0]);
        EXPECT_EQ(reply.size(), 9u);
        EXPECT_FALSE(frame::sumReplyMatches(reply, blocks[0].sum)) << "try " << i;
    }
    EXPECT_TRUE(frame::sumReplyMatches(SendData(link, blocks[0]), blocks[0].sum));
    TransferBlocks(link, std::vector<Block>(blocks.begin() + 1, blocks.end()));

    // Each block counted once, however often it was sent.
    EXPECT_TRUE(
        frame::sumReplyMatches(SendCommand(link, frame::CodeEndOfPackage, 9), total(blocks)));
    SendKey(link, frame::CodeRestart);
    bench.clock.advance(1500ms);
    EXPECT_TRUE(MustPoll(link).Contains("FIRMWARE Q7 FW 3.00"));
}

TEST(SimFirmware, WrongTotalLeavesTheOldFirmware)
{
    SimBench bench;
    SimLink &link = *bench.link;
    const auto blocks = MakePackage("Q7 FW 9.99", 2);
    SendKey(link, frame::CodeUpdateAnnounce);
    ASSERT_TRUE(frame::isAcknowledge(SendCommand(link, frame::CodeUpdateRequest, 6)));
    TransferBlocks(link, blocks);
    // Ordered only after the blocks are through, because the next sum reply of either sort would
    // use it up.
    link.corruptSumReplies(1);
    EXPECT_FALSE(
        frame::sumReplyMatches(SendCommand(link, frame::CodeEndOfPackage, 9), total(blocks)));
    SendKey(link, frame::CodeLeaveUpdate);
    Screen s = MustPoll(link);
    EXPECT_TRUE(s.Contains("UPDATE CANCELLED - FIRMWARE 1.00")) << s.text();

    // The restart checks that cancelling really dropped the package: a complete one is waiting at
    // this point, and version 1.00 must still come up.
    SendKey(link, frame::CodeRestart);
    bench.clock.advance(1500ms);
    s = MustPoll(link);
    EXPECT_TRUE(s.Contains("FIRMWARE 1.00")) << s.text();
}

TEST(SimFirmware, PackageWithoutLeadingTextIsNamedByItsTotal)
{
    SimBench bench;
    Link &link = *bench.link;
    // Blocks of 0xFF hold no readable text, so there is no name to take from the first block.
    const auto blocks = MakePackage("", 2, 0xFF); // 2 x 1,044,480 = 0x001FE000
    SendKey(link, frame::CodeUpdateAnnounce);
    ASSERT_TRUE(frame::isAcknowledge(SendCommand(link, frame::CodeUpdateRequest, 6)));
    TransferBlocks(link, blocks);
    ASSERT_TRUE(frame::sumReplyMatches(SendCommand(link, frame::CodeEndOfPackage, 9), 0x001FE000));
    SendKey(link, frame::CodeRestart);
    // 1500 ms of restart and 2000 ms of start screen in one step.
    bench.clock.advance(3500ms);
    EXPECT_TRUE(MustPoll(link).Contains("FW PKG-001FE000"));
}

// Without an announced update, header, data and end of package must all be met with silence, so
// that stray frames cannot start a transfer.
TEST(SimFirmware, TransferFramesOutsideATransferGoUnanswered)
{
    SimBench bench;
    Link &link = *bench.link;
    const auto blocks = MakePackage("X", 1);
    EXPECT_TRUE(SendHeader(link, blocks[0].tag).empty());
    EXPECT_TRUE(SendData(link, blocks[0]).empty());
    EXPECT_TRUE(SendCommand(link, frame::CodeEndOfPackage, 9).empty());
    EXPECT_TRUE(MustPoll(link).Contains("STANDBY")) << "and the screen is unchanged";
}

TEST(SimFirmware, UpdateModeLocksThePanelAndStopsTransmitting)
{
    SimBench bench;
    Link &link = *bench.link;
    // Switches to OPERATE first, so the standby status below can only come from entering update
    // mode.
    SendKey(link, 13);
    SendKey(link, frame::CodeUpdateAnnounce);
    SendKey(link, 11);
    SendKey(link, 17);
    Screen s = MustPoll(link);
    EXPECT_EQ(s.status, 0xF8) << "standby, no menu";
    // Leaving update mode does not bring OPERATE back; the amplifier stays in standby.
    SendKey(link, frame::CodeLeaveUpdate);
    s = MustPoll(link);
    EXPECT_TRUE(s.Contains("STANDBY"));
    EXPECT_TRUE(s.Contains("POWER HIGH")) << "POWER was not taken in update mode";
    SendKey(link, frame::CodeUpdateAnnounce);
    // Key 10 is the exception to the lock: it switches the amplifier off, and the following poll
    // gets no bytes.
    SendKey(link, 10);
    EXPECT_EQ(PollOnce(link).bytesRead, 0u) << "OFF still works";
}
