// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "sim/sim_wire.h"

#include <algorithm>

namespace sim {

void SimWire::setBaudRate(std::uint32_t baud)
{
    m_baud = baud;
}

std::chrono::nanoseconds SimWire::byteTime() const
{
    // The test for zero baud also protects the division below.
    if (m_instant || m_baud == 0)
        return std::chrono::nanoseconds(0);
    // Ten bit times in whole nanoseconds: 86805 at 115200 baud.
    return std::chrono::nanoseconds(10'000'000'000LL / m_baud);
}

SimWire::TimePoint SimWire::transmit(std::size_t count, TimePoint now)
{
    // An idle wire starts at `now`, a busy one when its earlier bytes are through.
    m_txFree = std::max(m_txFree, now) + byteTime() * static_cast<long>(count);
    return m_txFree;
}

void SimWire::send(std::span<const std::uint8_t> bytes, TimePoint from)
{
    const auto perByte = byteTime();
    TimePoint at = std::max(m_rxFree, from);
    for (std::uint8_t b : bytes) {
        at += perByte;
        // Arrival times never decrease along the queue, so take() can stop at the first byte that
        // is not yet due.
        m_rx.push_back({b, at});
    }
    m_rxFree = at;
}

std::size_t SimWire::take(std::uint8_t *out, std::size_t max, TimePoint now)
{
    std::size_t n = 0;
    while (n < max && !m_rx.empty() && m_rx.front().at <= now) {
        out[n++] = m_rx.front().value;
        m_rx.pop_front();
    }
    return n;
}

std::optional<SimWire::TimePoint> SimWire::arrivalOf(std::size_t count) const
{
    if (m_rx.empty() || count == 0)
        return std::nullopt;
    // Asking for 5 with 3 queued gives the time of the third.
    return m_rx[std::min(count, m_rx.size()) - 1].at;
}

void SimWire::dropReceived(TimePoint now)
{
    m_rx.clear();
    // Otherwise the next send() would still queue behind the dropped bytes.
    m_rxFree = std::min(m_rxFree, now);
}

} // namespace sim
