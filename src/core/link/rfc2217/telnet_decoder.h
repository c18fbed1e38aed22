// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Splits the byte stream from a Telnet server (RFC 854/855) into the data it carries and
// the Telnet commands mixed into it, for the network back end of Link.
//
// A command may arrive in the middle of data and may be cut anywhere by the network, so
// the decoder keeps its state between feeds: feeding a stream in one piece or byte by byte
// gives the same data and the same events.
//
// - IAC IAC is one data byte 0xFF.
// - IAC WILL/WONT/DO/DONT <option> is a negotiation event.
// - IAC SB <option> <payload> IAC SE is a subnegotiation event; IAC IAC inside it is one
//   0xFF of the payload. A payload longer than kMaxPayload is cut to that length (no
//   subnegotiation we understand comes near it; the cut keeps a hostile server from
//   filling the memory).
// - IAC followed by anything other than IAC or SE inside a subnegotiation means its SE was
//   lost: the subnegotiation is dropped and the byte is taken as the command it names, so
//   that one damaged reply cannot swallow the data after it.
// - Every other command (NOP, GA, DM, AYT...) and a stray SE are taken out of the data and
//   otherwise ignored: none of them means anything to a serial port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace telnet {

inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;

inline constexpr std::uint8_t kOptionBinary = 0;
inline constexpr std::uint8_t kOptionSuppressGoAhead = 3;
inline constexpr std::uint8_t kOptionTimingMark = 6;
inline constexpr std::uint8_t kOptionComPort = 44;

} // namespace telnet

struct TelnetEvent {
    enum class Kind { Will, Wont, Do, Dont, Subnegotiation };
    Kind kind = Kind::Will;
    std::uint8_t option = 0;
    std::vector<std::uint8_t> payload; // subnegotiations only, without option, IAC SE

    friend bool operator==(const TelnetEvent &, const TelnetEvent &) = default;
};

class TelnetDecoder
{
public:
    static constexpr std::size_t kMaxPayload = 256;

    // Appends the data bytes of `bytes` to `data` and the commands completed in them to
    // `events`, in stream order relative to each other.
    void feed(const std::uint8_t *bytes, std::size_t count, std::vector<std::uint8_t> &data,
              std::vector<TelnetEvent> &events);

    // Back to the start of a stream (a new connection).
    void reset();

private:
    enum class State { Data, Iac, Negotiation, SubOption, SubData, SubIac };

    void afterIac(std::uint8_t byte, std::vector<std::uint8_t> &data);

    State m_state = State::Data;
    std::uint8_t m_verb = 0;
    TelnetEvent m_sub;
};
