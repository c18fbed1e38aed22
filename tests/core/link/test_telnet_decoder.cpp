// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The Telnet stream decoder: data out, commands taken out, wherever the network cuts.
#include "core/link/rfc2217/telnet_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace telnet;
using Bytes = std::vector<std::uint8_t>;
using Kind = TelnetEvent::Kind;

namespace {

// Commands without an option byte: IAC and the command are the whole of it, so the decoder has to
// drop two bytes and raise no event.
constexpr std::uint8_t kNop = 241;
constexpr std::uint8_t kDataMark = 242;
constexpr std::uint8_t kGoAhead = 249;

// Data and events are compared as two separate lists, so a case fixes the order within each but
// not where an event lies between the data bytes.
struct DecoderCase {
    const char *what;
    Bytes stream;
    Bytes data;
    // A payload is what follows the option byte, with IAC IAC already halved: 101, 0, 0, 0, IAC,
    // IAC comes out as five bytes ending in 0xff. The byte after a negotiation verb is the option
    // whatever its value, so IAC DONT IAC is complete and opens no new command.
    std::vector<TelnetEvent> events;
};

const std::vector<DecoderCase> &Cases()
{
    // Built at the first call and kept, so the returned reference stays valid.
    static const std::vector<DecoderCase> cases = {
        {"plain data", {0, 1, 'a', 0x7f, 0xfe}, {0, 1, 'a', 0x7f, 0xfe}, {}},
        {"IAC IAC is one 0xFF",
         {1, kIac, kIac, 2, kIac, kIac, kIac, kIac},
         {1, 0xff, 2, 0xff, 0xff},
         {}},
        {"the four negotiations",
         {kIac, kWill, 1, kIac, kWont, 2, kIac, kDo, 44, kIac, kDont, kIac},
         {},
         {{Kind::Will, 1, {}}, {Kind::Wont, 2, {}}, {Kind::Do, 44, {}}, {Kind::Dont, kIac, {}}}},
        {"a com-port reply with IAC IAC in its value",
         {kIac, kSb, 44, 101, 0, 0, 0, kIac, kIac, kIac, kSe},
         {},
         {{Kind::Subnegotiation, 44, {101, 0, 0, 0, 0xff}}}},
        {"commands in the middle of data",
         {'a',  'b',  kIac, kWill, 1,    'c',  kIac, kSb,  44,   107,
          0x30, kIac, kSe,  'd',   kIac, kNop, 'e',  kIac, kIac, 'f'},
         {'a', 'b', 'c', 'd', 'e', 0xff, 'f'},
         {{Kind::Will, 1, {}}, {Kind::Subnegotiation, 44, {107, 0x30}}}},
        {"commands without meaning for a serial port and a stray SE vanish",
         {'a', kIac, kNop, kIac, kGoAhead, kIac, kDataMark, kIac, kSe, kIac, 7, 'b'},
         {'a', 'b'},
         {}},
        {"an empty subnegotiation",
         {kIac, kSb, 44, kIac, kSe, 'x'},
         {'x'},
         {{Kind::Subnegotiation, 44, {}}}},
        // The SE was lost: the next command ends the subnegotiation and the data after it
        // is not swallowed.
        {"a subnegotiation cut short by a command",
         {kIac, kSb, 44, 101, 1, kIac, kWill, 3, 'd', 'a'},
         {'d', 'a'},
         {{Kind::Will, 3, {}}}},
        {"a subnegotiation cut short by data after IAC",
         {kIac, kSb, 44, 101, kIac, kNop, 'z'},
         {'z'},
         {}},
    };
    return cases;
}

// Feeds the bytes from "from" up to, but not including, "to". feed has to append to data and
// events, or the results of several calls could not be compared with one expected list.
void Decode(TelnetDecoder &decoder, const Bytes &stream, std::size_t from, std::size_t to,
            Bytes &data, std::vector<TelnetEvent> &events)
{
    decoder.feed(stream.data() + from, to - from, data, events);
}

} // namespace

TEST(TelnetDecoder, SplitsDataFromCommandsInOnePiece)
{
    for (const DecoderCase &c : Cases()) {
        SCOPED_TRACE(c.what);
        TelnetDecoder decoder;
        Bytes data;
        std::vector<TelnetEvent> events;
        Decode(decoder, c.stream, 0, c.stream.size(), data, events);
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(events, c.events);
    }
}

// The network may cut the stream anywhere: at every single cut and byte by byte, the
// result is the same as in one piece.
TEST(TelnetDecoder, GivesTheSameResultWhereverTheStreamIsCut)
{
    for (const DecoderCase &c : Cases()) {
        SCOPED_TRACE(c.what);
        // Runs up to and including the size, so at both ends one call feeds zero bytes and must
        // change nothing. For IAC SB 44 IAC SE 'x', cut 4 falls between IAC and SE: the decoder
        // has to remember the IAC until the next call.
        for (std::size_t cut = 0; cut <= c.stream.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            TelnetDecoder decoder;
            Bytes data;
            std::vector<TelnetEvent> events;
            Decode(decoder, c.stream, 0, cut, data, events);
            Decode(decoder, c.stream, cut, c.stream.size(), data, events);
            EXPECT_EQ(data, c.data);
            EXPECT_EQ(events, c.events);
        }
        // A new decoder again, now with a break at every place at once.
        TelnetDecoder decoder;
        Bytes data;
        std::vector<TelnetEvent> events;
        for (std::size_t i = 0; i < c.stream.size(); ++i)
            Decode(decoder, c.stream, i, i + 1, data, events);
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(events, c.events);
    }
}

TEST(TelnetDecoder, CutsAnOverlongSubnegotiationAndStaysInStep)
{
    // The payload on offer is the 100 and 10000 times 'x', 10001 bytes. What exceeds kMaxPayload
    // has to be dropped, not spilled into data, while the decoder still watches for IAC SE.
    Bytes stream{kIac, kSb, 44, 100};
    stream.insert(stream.end(), 10000, 'x');
    stream.insert(stream.end(), {kIac, kSe, 'o', 'k'});
    TelnetDecoder decoder;
    Bytes data;
    std::vector<TelnetEvent> events;
    decoder.feed(stream.data(), stream.size(), data, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload.size(), TelnetDecoder::kMaxPayload);
    EXPECT_EQ(data, (Bytes{'o', 'k'}));
}

TEST(TelnetDecoder, ResetForgetsAHalfReadCommand)
{
    TelnetDecoder decoder;
    Bytes data;
    std::vector<TelnetEvent> events;
    // Leaves a subnegotiation open. Without the reset, 'b' and 'c' would be collected as its
    // payload; the 'a' is already delivered and stays.
    const Bytes half{'a', kIac, kSb, 44, 1};
    decoder.feed(half.data(), half.size(), data, events);
    decoder.reset();
    const Bytes fresh{'b', 'c'};
    decoder.feed(fresh.data(), fresh.size(), data, events);
    EXPECT_EQ(data, (Bytes{'a', 'b', 'c'}));
    EXPECT_TRUE(events.empty());
}
