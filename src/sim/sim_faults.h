// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Faults that a test can order from the simulated link: spoiled screen
// responses and failing driver calls, each for the next n occurrences.
#pragma once

#include "core/link/link_status.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace sim {

// What goes wrong with the next screen response.
enum class ResponseFault {
    NoAnswer,         // the query goes unanswered
    BrokenSync,       // the first byte is not 0xAA
    WrongLengthCheck, // the length check is not the length's complement
    WrongChecksum,    // the 16-bit sum does not match
    Truncated,        // the frame stops half-way
    WrongType,        // frame type 2, with a sum that matches it
};

// Applies `fault` to a well-formed response; NoAnswer gives an empty one.
std::vector<std::uint8_t> spoilResponse(std::vector<std::uint8_t> response, ResponseFault fault);

// Every operation of the Link interface.
enum class LinkOp {
    CreateDeviceInfoList,
    GetDeviceInfoDetail,
    Open,
    OpenEx,
    Close,
    MinimiseLatency,
    ResetDevice,
    SetBaudRate,
    SetDataCharacteristics,
    SetFlowControl,
    SetTimeouts,
    SetDtr,
    ClrDtr,
    SetRts,
    ClrRts,
    Purge,
    Write,
    Read,
    DiscardPendingOutput,
    Count
};

// Statuses that the next calls of each operation return instead of working.
class DriverFaults
{
public:
    void add(LinkOp op, FT_STATUS status, int count);
    // The status the call must fail with, if one is due; used up by the call.
    std::optional<FT_STATUS> take(LinkOp op);
    void clear();

private:
    std::array<std::deque<FT_STATUS>, static_cast<std::size_t>(LinkOp::Count)> m_due;
};

} // namespace sim
