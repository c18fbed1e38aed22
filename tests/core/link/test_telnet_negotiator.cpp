// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Our side of Telnet option negotiation: what is agreed, what is refused, and that an
// answer is never answered again (two sides that answer answers talk for ever).
#include "core/link/rfc2217/telnet_negotiator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace telnet;
using Bytes = std::vector<std::uint8_t>;
using Kind = TelnetEvent::Kind;

namespace {

constexpr std::uint8_t kEcho = 1;
constexpr std::uint8_t kTerminalType = 24;

// Do and Dont speak of our side of an option and are answered with WILL or WONT; Will and Wont
// speak of the server's side and are answered with DO or DONT. An empty answer means that the
// negotiator must stay silent.
struct Step {
    Kind kind;
    std::uint8_t option;
    Bytes answer;
};

// The steps run in order on one negotiator, so an answer depends on the steps before it: the first
// DONT for an agreed option gets a WONT, the same DONT again gets nothing.
struct NegotiationCase {
    const char *what;
    bool started; // after our own requests, or on a fresh negotiator
    std::vector<Step> steps;
};

} // namespace

TEST(TelnetNegotiator, AgreesToWhatASerialPortNeedsRefusesTheRestAndNeverAnswersAnAnswer)
{
    // The two sides of an option are agreed separately. For com-port a DO is accepted with WILL
    // 44, but the server's own WILL 44 is refused with DONT 44.
    const NegotiationCase cases[] = {
        {"the server agrees to our requests",
         true,
         {{Kind::Do, kOptionBinary, {}},
          {Kind::Will, kOptionBinary, {}},
          {Kind::Do, kOptionSuppressGoAhead, {}},
          {Kind::Will, kOptionSuppressGoAhead, {}},
          {Kind::Do, kOptionComPort, {}},
          {Kind::Do, kOptionComPort, {}}}}, // said twice: nothing changes, nothing to say
        {"the server refuses com-port, then changes its mind",
         true,
         {{Kind::Dont, kOptionComPort, {}}, {Kind::Do, kOptionComPort, {kIac, kWill, 44}}}},
        {"options we have no use for",
         true,
         {{Kind::Do, kEcho, {kIac, kWont, kEcho}},
          {Kind::Will, kEcho, {kIac, kDont, kEcho}},
          {Kind::Do, kTerminalType, {kIac, kWont, kTerminalType}},
          {Kind::Will, kOptionComPort, {kIac, kDont, 44}}, // the server's side of it
          {Kind::Dont, kEcho, {}},
          {Kind::Wont, kEcho, {}}}},
        {"an agreed option switched off is acknowledged once",
         true,
         {{Kind::Do, kOptionSuppressGoAhead, {}},
          {Kind::Will, kOptionSuppressGoAhead, {}},
          {Kind::Dont, kOptionSuppressGoAhead, {kIac, kWont, 3}},
          {Kind::Dont, kOptionSuppressGoAhead, {}},
          {Kind::Wont, kOptionSuppressGoAhead, {kIac, kDont, 3}},
          {Kind::Wont, kOptionSuppressGoAhead, {}}}},
        {"a server that asks first is agreed with",
         false,
         {{Kind::Will, kOptionBinary, {kIac, kDo, 0}},
          {Kind::Do, kOptionBinary, {kIac, kWill, 0}},
          {Kind::Do, kOptionComPort, {kIac, kWill, 44}},
          {Kind::Will, kOptionBinary, {}}}},
        {"the timing mark is answered either way and never answered back",
         true,
         {{Kind::Will, 6, {}}, {Kind::Wont, 6, {}}}},
        {"a timing mark we did not ask for is refused", false, {{Kind::Will, 6, {kIac, kDont, 6}}}},
        {"a subnegotiation is no negotiation", true, {{Kind::Subnegotiation, 44, {}}}},
    };
    for (const NegotiationCase &c : cases) {
        SCOPED_TRACE(c.what);
        TelnetNegotiator negotiator;
        if (c.started) {
            // After start() a DO or WILL that comes back for one of these requests is a reply and
            // gets no answer. Com-port is offered for our side only, and option 6 is only asked of
            // the server: that is why WILL 6 passes in silence here but draws DONT 6 on a fresh
            // negotiator.
            EXPECT_EQ(negotiator.start(), (Bytes{kIac, kWill, 0, kIac, kDo, 0, kIac, kWill, 3, kIac,
                                                 kDo, 3, kIac, kWill, 44, kIac, kDo, 6}));
        }
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step &step = c.steps[i];
            EXPECT_EQ(negotiator.answer({step.kind, step.option, {}}), step.answer);
        }
    }
}
