// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The firmware update's frames byte for byte, and how it judges the amplifier's replies,
// against a scripted link.
#include "core/firmware/firmware_transfer.h"
#include "core/protocol/frames.h"
#include "support/scripted_link.h"

#include <gtest/gtest.h>

using Bytes = std::vector<std::uint8_t>;

namespace {

// The answer that counts as acceptance: three 0x55, a length of 1, the code 0x06 and a check byte.
// The check byte is the low byte of the payload's sum, so for a one-byte payload it repeats the
// code.
const Bytes kAck = {0x55, 0x55, 0x55, 0x01, 0x06, 0x06};

Bytes Command(std::uint8_t code)
{
    const auto f = frame::commandFrame(code);
    return Bytes(f.begin(), f.end());
}

Bytes SumReply(std::uint32_t sum)
{
    const auto f = frame::SumReply(sum);
    return Bytes(f.begin(), f.end());
}

} // namespace

// The transfer is handed the link and the mutex when it is built, so it has to be declared after
// both. Members are destroyed in reverse order, so it also goes first.
struct Wire {
    ScriptedLink link;
    std::mutex frameWrites;
    FirmwareTransfer transfer{link, frameWrites};
};

TEST(FirmwareTransferWire, BlockFramesGoOutByteForByteThreeWritesEach)
{
    Wire w;
    Bytes block(frame::kBlockSize);
    // The pattern takes 256 different values before it repeats, since 7 is odd. A shifted or
    // reordered block would therefore not compare equal, as a constant fill would.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i * 7);
    const std::uint32_t checksum = frame::blockSum(block);
    w.transfer.writeBlockHeader(0x41);
    w.transfer.writeBlockData(block, checksum);
    w.transfer.writeEndOfPackage();
    w.transfer.writeFinal();
    // Each inner vector is one write call, so the split into writes is checked as well as the
    // bytes. The header's check is C0 + 41 = 101, kept as 01. The data frame carries 00 where the
    // others carry their length, and its check is only the low byte of the block's sum.
    const std::vector<Bytes> expected = {
        {0x55, 0x55, 0x55, 0x02, 0xC0},
        {0x41},
        {0x01},
        {0x55, 0x55, 0x55, 0x00},
        block,
        {static_cast<std::uint8_t>(checksum & 0xFF)},
        {0x55, 0x55, 0x55, 0x01, 0xCF, 0xCF},
        {0x55, 0x55, 0x55, 0x01, 0x67, 0x67},
    };
    EXPECT_EQ(w.link.Writes(), expected);
    // The header's check byte wraps: C0 + FF.
    w.transfer.writeBlockHeader(0xFF);
    EXPECT_EQ(w.link.Writes().back(), Bytes{0xBF});
}

TEST(FirmwareTransferWire, AcknowledgementCountsOnlyWhenAllSixBytesMatch)
{
    struct Case {
        const char *name;
        Bytes reply;
        std::size_t perRead;
        bool accepted;
    };
    std::vector<Case> cases = {
        {"exact", kAck, 6, true},
        {"exact, a byte at a time", kAck, 1, true},
        {"five bytes", Bytes(kAck.begin(), kAck.end() - 1), 6, false},
        {"nothing", {}, 6, false},
        {"refusal 0x15", Command(0x15), 6, false},
    };
    // Flipping one bit at each position in turn, from a fresh copy, catches a comparison that
    // skips the prefix, the length or the check byte.
    for (std::size_t i = 0; i < kAck.size(); ++i) {
        Bytes spoilt = kAck;
        spoilt[i] ^= 0x01;
        cases.push_back({"one byte off", spoilt, 6, false});
    }
    for (const Case &c : cases) {
        Wire w;
        w.link.SetMaxPerRead(c.perRead);
        w.link.AddReadable(c.reply);
        EXPECT_EQ(w.transfer.readAcknowledge(), c.accepted) << c.name;
    }
}

TEST(FirmwareTransferWire, SumReplyIsJudgedByBytesFourToSevenOnly)
{
    const std::uint32_t sum = 1044480; // 4096 x 0xFF: 00 F0 0F 00
    struct Case {
        const char *name;
        Bytes reply;
        bool accepted;
    };
    // The sum travels least significant byte first. In the big-endian case 00 0F F0 00 is
    // therefore read as 15732480 instead of 1044480. The high byte case shows that the fourth sum
    // byte counts too, and the eight-byte reply fails for its length alone, its sum being right.
    const std::vector<Case> cases = {
        {"as the amplifier sends it", SumReply(sum), true},
        {"any bytes 0..3 and 8", {1, 2, 3, 4, 0x00, 0xF0, 0x0F, 0x00, 9}, true},
        {"big-endian", {0x55, 0x55, 0x55, 0x04, 0x00, 0x0F, 0xF0, 0x00, 0}, false},
        {"one more", SumReply(sum + 1), false},
        {"high byte off", SumReply(sum | 0x01000000), false},
        {"eight bytes", {0x55, 0x55, 0x55, 0x04, 0x00, 0xF0, 0x0F, 0x00}, false},
    };
    for (const Case &c : cases) {
        Wire w;
        w.link.AddReadable(c.reply);
        EXPECT_EQ(w.transfer.readSumReply(sum), c.accepted) << c.name;
    }
}

TEST(FirmwareTransferWire, SilentAmplifierGetsTenUpdateRequestsEachFollowedByADrain)
{
    Wire w;
    EXPECT_FALSE(w.transfer.requestUpdate());
    EXPECT_EQ(w.link.Writes(), std::vector<Bytes>(10, Command(102)));
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i)
        expected.insert(expected.end(), {"write", "read", "read"}); // request, ack, drain
    EXPECT_EQ(w.link.Calls(), expected);
}

TEST(FirmwareTransferWire, DrainReadsUntilAReadBringsNothing)
{
    Wire w;
    // The third read is short but does not end the drain; only the empty fourth one does.
    w.link.AddReadable(Bytes(1200, 0xAA));
    w.transfer.drainInput();
    EXPECT_EQ(w.link.CountOf("read"), 4); // 512, 512, 176, 0
    // A reply that comes after a failed try is thrown away, not taken for the next one.
    Wire late;
    late.link.AnswerAfterWrite(0, Bytes(kAck.begin(), kAck.begin() + 3)); // half an ack
    late.link.AnswerAfterWrite(1, kAck);
    EXPECT_TRUE(late.transfer.requestUpdate());
    EXPECT_EQ(late.link.CountOf("write"), 2);
}
