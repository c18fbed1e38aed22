// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "sim/sim_faults.h"

#include "core/protocol/frames.h"

namespace sim {

std::vector<std::uint8_t> spoilResponse(std::vector<std::uint8_t> r, ResponseFault fault)
{
    // Offsets in a response: sync 0..2, length 3..4, length check 5..6, type 7.
    constexpr std::size_t kCheckAt = 5;
    constexpr std::size_t kTypeAt = 7;
    if (r.size() < 11)
        return r;
    switch (fault) {
    case ResponseFault::NoAnswer:
        r.clear();
        break;
    case ResponseFault::BrokenSync:
        r[0] = 0xA8;
        break;
    case ResponseFault::WrongLengthCheck:
        r[kCheckAt] ^= 0x01;
        break;
    case ResponseFault::WrongChecksum:
        r[r.size() - 2] ^= 0x01;
        break;
    case ResponseFault::Truncated:
        r.resize(r.size() / 2);
        break;
    case ResponseFault::WrongType: {
        // Type 1 becomes 2: the sum grows by one, so the frame is sound but for its type.
        r[kTypeAt] = 2;
        const auto sum = static_cast<std::uint16_t>(frame::readLe16(&r[r.size() - 2]) + 1);
        r[r.size() - 2] = static_cast<std::uint8_t>(sum & 0xFF);
        r[r.size() - 1] = static_cast<std::uint8_t>(sum >> 8);
        break;
    }
    }
    return r;
}

void DriverFaults::add(LinkOp op, FT_STATUS status, int count)
{
    auto &due = m_due[static_cast<std::size_t>(op)];
    for (int i = 0; i < count; ++i)
        due.push_back(status);
}

std::optional<FT_STATUS> DriverFaults::take(LinkOp op)
{
    auto &due = m_due[static_cast<std::size_t>(op)];
    if (due.empty())
        return std::nullopt;
    const FT_STATUS status = due.front();
    due.pop_front();
    return status;
}

void DriverFaults::clear()
{
    for (auto &due : m_due)
        due.clear();
}

} // namespace sim
