// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// What the tests of the network back end share: the client's first bytes, the terminal's
// connect calls and the commands they become, byte helpers.
#pragma once

#include "core/link/rfc2217/rfc2217_link.h"
#include "support/rfc2217_test_server.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <vector>

namespace rfc2217_test {

using namespace telnet;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using Behaviour = Rfc2217TestServer::Behaviour;

inline constexpr std::uint8_t kEcho = 1;
inline constexpr std::uint8_t kTerminalType = 24;
inline constexpr std::uint8_t kWindowSize = 31;
inline constexpr std::uint8_t kTimingMark = 6;

// What the client asks for as soon as it is connected, the timing mark last.
inline const Bytes kRequests{kIac, kWill, 0, kIac, kDo,   0,  kIac, kWill, 3,
                             kIac, kDo,   3, kIac, kWill, 44, kIac, kDo,   kTimingMark};

inline Rfc2217Link LinkTo(const Rfc2217TestServer &server)
{
    return Rfc2217Link(Rfc2217Address{"127.0.0.1", server.port(), false});
}

inline std::chrono::milliseconds Since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// The terminal's connect procedure after the open, then its line calls, with their statuses.
inline std::vector<FT_STATUS> ConnectSequence(Link &link)
{
    return {link.minimiseLatency(10000),
            link.resetDevice(),
            link.setBaudRate(115200),
            link.setDataCharacteristics(FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE),
            link.setFlowControl(FT_FLOW_NONE, 0, 0),
            link.setTimeouts(1200, 1200),
            link.setDtr(),
            link.clearRts()};
}

// The com-port commands of ConnectSequence as the server sees them.
inline const std::vector<Bytes> kConnectCommands = {
    {12, 3},            // PURGE-DATA both
    {1, 0, 1, 0xc2, 0}, // SET-BAUDRATE 115200
    {2, 8},             // SET-DATASIZE 8
    {3, 1},             // SET-PARITY none
    {4, 1},             // SET-STOPSIZE 1
    {5, 1},             // SET-CONTROL no flow control
    {5, 8},             // DTR on
    {5, 12},            // RTS off
};

inline Bytes Escaped(const Bytes &data)
{
    Bytes out;
    for (const std::uint8_t b : data) {
        out.push_back(b);
        if (b == kIac)
            out.push_back(kIac);
    }
    return out;
}

inline Bytes AllByteValues()
{
    Bytes all(256);
    std::iota(all.begin(), all.end(), 0);
    return all;
}

inline bool Contains(const Bytes &haystack, const Bytes &needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end())
           != haystack.end();
}

} // namespace rfc2217_test
