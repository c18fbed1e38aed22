// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The serial wire between the bridge and the simulated amplifier, both ways.
//
// Each byte takes 10 bit times (start, 8 data, stop) at the baud rate set; in
// instant mode it takes none. Nothing sleeps here: every byte the amplifier
// sends gets the time at which it will have arrived, and a reader takes only
// bytes whose time has come.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

namespace sim {

class SimWire
{
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    // 0 makes every byte arrive at once.
    void setBaudRate(std::uint32_t baud);
    void setInstant(bool instant) { m_instant = instant; }
    std::chrono::nanoseconds byteTime() const;

    // The terminal writes `count` bytes at `now`: when the last of them has
    // reached the amplifier (they queue behind earlier writes).
    TimePoint transmit(std::size_t count, TimePoint now);
    // The amplifier starts sending `bytes` at `from`, behind anything it is
    // still sending.
    void send(std::span<const std::uint8_t> bytes, TimePoint from);

    // Takes up to `max` bytes that have arrived by `now`.
    std::size_t take(std::uint8_t *out, std::size_t max, TimePoint now);
    // When `count` more bytes will have arrived; if fewer are on their way,
    // when the last of them will. Nothing on the way: no time.
    std::optional<TimePoint> arrivalOf(std::size_t count) const;
    // Drops everything the amplifier has sent and not yet been read.
    void dropReceived(TimePoint now);
    std::size_t pending() const { return m_rx.size(); }

private:
    struct Byte {
        std::uint8_t value;
        TimePoint at;
    };
    std::deque<Byte> m_rx;
    TimePoint m_txFree{};
    TimePoint m_rxFree{};
    std::uint32_t m_baud = 115200;
    bool m_instant = false;
};

} // namespace sim
