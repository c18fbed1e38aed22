// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Our side of Telnet option negotiation for a serial-port client: BINARY and
// SUPPRESS-GO-AHEAD both ways, COM-PORT-OPTION on our side only, every other option refused.
// The first requests end with DO TIMING-MARK (RFC 860): a server answers it only once it has
// read everything before it, which tells the open when the server has taken the connection.
//
// Keeps each option's state as RFC 1143 does, without its queue (we never change our mind
// while a request is out), so that an answer is never answered again and two sides asking
// at once do not loop.
#pragma once

#include "core/link/rfc2217/telnet_decoder.h"

#include <array>
#include <cstdint>
#include <vector>

class TelnetNegotiator
{
public:
    // Forgets every option and returns what a client asks for as soon as it is connected,
    // which counts as asked from then on.
    std::vector<std::uint8_t> start();

    // The bytes that answer a negotiation from the server (none for a subnegotiation, for
    // an answer to our own request, the timing mark's included, or for what changes nothing).
    std::vector<std::uint8_t> answer(const TelnetEvent &event);

private:
    struct OptionState {
        bool usEnabled = false;
        bool usAsked = false;
        bool himEnabled = false;
        bool himAsked = false;
    };
    std::array<OptionState, 256> m_options{};
};
