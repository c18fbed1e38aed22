// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "support/sim_test_support.h"

#include <gtest/gtest.h>

namespace simtest {

// These helpers drive a Link the way the terminal does and turn the amplifier's answers into
// something a test can compare. ConnectLikeTheTerminal opens and sets up the link; PollOnce then
// sends a query through SendKey, collects the reply with ReadAll and checks it stage by stage, and
// MustPoll makes any verdict but Good a test failure. Row and text render a received screen as
// characters. SimBench builds a simulated link on its own clock and connects it.
std::string Screen::Row(int row) const
{
    std::string text;
    for (int c = 0; c < 40; ++c) {
        const std::uint8_t code = cell(c, row);
        // Cell codes are ASCII less 0x20: 33 becomes 'A' (65). Codes from 95 up become 0x7f, so a
        // row keeps its 40 characters.
        text.push_back(code < 95 ? static_cast<char>(code + 0x20) : '\x7f');
    }
    return text;
}

std::string Screen::text() const
{
    std::string text;
    for (int r = 0; r < 8; ++r)
        text += Row(r) + "\n";
    return text;
}

Bytes ReadAll(Link &link, std::size_t count)
{
    Bytes out(count);
    std::size_t have = 0;
    // A read may return only part, so this goes on until all is there; a failure or an empty read
    // ends it, and the caller sees a short result.
    while (have < count) {
        std::uint32_t got = 0;
        if (link.read(out.data() + have, static_cast<std::uint32_t>(count - have), got) != FT_OK
            || got == 0) {
            break;
        }
        have += got;
    }
    out.resize(have);
    return out;
}

FT_STATUS Write(Link &link, const Bytes &bytes)
{
    std::uint32_t written = 0;
    return link.write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), written);
}

FT_STATUS SendKey(Link &link, std::uint8_t code)
{
    const auto f = frame::commandFrame(code);
    return Write(link, Bytes(f.begin(), f.end()));
}

PollResult PollOnce(Link &link)
{
    PollResult result;
    // Bytes left from an earlier reply would otherwise be taken for the start of this one.
    EXPECT_EQ(link.purge(FT_PURGE_RX), FT_OK);
    EXPECT_EQ(SendKey(link, frame::CodeQuery), FT_OK);

    const Bytes sync = ReadAll(link, 3);
    result.bytesRead = sync.size();
    if (sync != Bytes{0xAA, 0xAA, 0xAA})
        return result; // LostSync
    const Bytes head = ReadAll(link, 6);
    result.bytesRead += head.size();
    if (head.size() < 6) {
        result.verdict = Verdict::Short;
        return result;
    }
    const std::uint16_t length = frame::readLe16(&head[0]);
    // The length must pass its checks before it sizes the payload read.
    if (!frame::lengthCheckMatches(length, frame::readLe16(&head[2]))
        || !frame::lengthStorable(length)) {
        result.verdict = Verdict::BadLengthCheck;
        return result;
    }
    if (head[4] != frame::kResponseType) {
        result.verdict = Verdict::BadType;
        return result;
    }
    // The length includes the type and status bytes already in `head`: a length of 10 leaves 8
    // payload bytes, followed by the 2 of the checksum.
    const Bytes payload = ReadAll(link, length - 2u);
    const Bytes sum = ReadAll(link, 2);
    result.bytesRead += payload.size() + sum.size();
    if (payload.size() < length - 2u || sum.size() < 2) {
        result.verdict = Verdict::Short;
        return result;
    }
    if (frame::responseChecksum(head[4], head[5], payload) != frame::readLe16(sum.data())) {
        result.verdict = Verdict::BadChecksum;
        return result;
    }
    result.verdict = Verdict::Good;
    // The screen is filled in only for a good reply.
    result.screen.status = head[5];
    std::copy_n(payload.begin(), std::min(payload.size(), result.screen.frame.size()),
                result.screen.frame.begin());
    return result;
}

Screen MustPoll(Link &link)
{
    const PollResult r = PollOnce(link);
    EXPECT_EQ(r.verdict, Verdict::Good) << "after " << r.bytesRead << " bytes";
    return r.screen;
}

void ConnectLikeTheTerminal(Link &link, std::uint32_t readTimeoutMs)
{
    // ASSERT_EQ leaves only this function, so a caller runs on after a failed step.
    ASSERT_EQ(link.open(0), FT_OK);
    ASSERT_EQ(link.minimiseLatency(10000), FT_OK);
    ASSERT_EQ(link.resetDevice(), FT_OK);
    ASSERT_EQ(link.setBaudRate(115200), FT_OK);
    ASSERT_EQ(link.setDataCharacteristics(FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE), FT_OK);
    ASSERT_EQ(link.setFlowControl(FT_FLOW_NONE, 0, 0), FT_OK);
    ASSERT_EQ(link.setTimeouts(readTimeoutMs, readTimeoutMs), FT_OK);
    ASSERT_EQ(link.setDtr(), FT_OK);
    ASSERT_EQ(link.clearRts(), FT_OK);
}

SimBench::SimBench(SimFixtureOptions o, const std::string &name)
{
    SimLinkOptions options;
    options.pacing = SimPacing::Instant;
    options.poweredOn = o.poweredOn;
    options.traffic = o.traffic;
    options.minPowerPulse = o.minPowerPulse;
    // The lambda keeps `this`, so the bench must stay at its address while the link uses the
    // clock.
    options.clock = [this] { return clock.Now(); };
    link = std::make_unique<SimLink>(name, options);
    ConnectLikeTheTerminal(*link);
}

} // namespace simtest
