// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/link/rfc2217/telnet_negotiator.h"

using namespace telnet;

// Each request sent must have its Asked mark set here. Without the mark, answer() would take the
// server's consent for a request of its own and reply to it.
std::vector<std::uint8_t> TelnetNegotiator::start()
{
    m_options.fill({});
    for (const std::uint8_t option : {kOptionBinary, kOptionSuppressGoAhead}) {
        m_options[option].usAsked = true;
        m_options[option].himAsked = true;
    }
    m_options[kOptionComPort].usAsked = true;
    m_options[kOptionTimingMark].himAsked = true;
    // Six requests of three bytes, one for each mark set above.
    return {kIac, kWill, kOptionBinary,          kIac, kDo, kOptionBinary,
            kIac, kWill, kOptionSuppressGoAhead, kIac, kDo, kOptionSuppressGoAhead,
            kIac, kWill, kOptionComPort,         kIac, kDo, kOptionTimingMark};
}

std::vector<std::uint8_t> TelnetNegotiator::answer(const TelnetEvent &event)
{
    // The us fields follow the option on our side, moved by DO and DONT; the him fields follow the
    // server's side, moved by WILL and WONT. A one-byte option always falls within the 256 states.
    const std::uint8_t o = event.option;
    OptionState &state = m_options[o];
    const bool weOffer = o == kOptionBinary || o == kOptionSuppressGoAhead || o == kOptionComPort;
    const bool weAccept = o == kOptionBinary || o == kOptionSuppressGoAhead;
    switch (event.kind) {
    case TelnetEvent::Kind::Do:
        // A refusal leaves no state behind, so the same request is refused again each time it
        // comes.
        if (!weOffer)
            return {kIac, kWont, o};
        if (state.usEnabled)
            return {};
        state.usEnabled = true;
        // A DO after our WILL is the consent to it and ends the exchange; a DO we did not ask for
        // needs a WILL in return.
        if (state.usAsked) {
            state.usAsked = false;
            return {};
        }
        return {kIac, kWill, o};
    case TelnetEvent::Kind::Dont:
        // Covers a refusal of our WILL as well: the option was never enabled, so the mark goes and
        // nothing is sent.
        state.usAsked = false;
        if (!state.usEnabled)
            return {};
        state.usEnabled = false;
        return {kIac, kWont, o};
    case TelnetEvent::Kind::Will:
        // WILL TIMING-MARK answers our mark; the option itself is never on (RFC 860).
        if (o == kOptionTimingMark && state.himAsked) {
            // Only the first WILL is taken as the answer; with the mark gone, another one is
            // refused with DONT like any unknown option.
            state.himAsked = false;
            return {};
        }
        if (!weAccept)
            return {kIac, kDont, o};
        if (state.himEnabled)
            return {};
        state.himEnabled = true;
        if (state.himAsked) {
            state.himAsked = false;
            return {};
        }
        return {kIac, kDo, o};
    case TelnetEvent::Kind::Wont:
        // A server that refuses the timing mark also ends here, without a reply.
        state.himAsked = false;
        if (!state.himEnabled)
            return {};
        state.himEnabled = false;
        return {kIac, kDont, o};
    case TelnetEvent::Kind::Subnegotiation:
        return {};
    }
    return {};
}
