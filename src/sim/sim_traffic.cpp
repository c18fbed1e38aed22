// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "sim/sim_traffic.h"

namespace sim {

std::uint64_t mix64(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

double TrafficSchedule::driveAt(TimePoint t) const
{
    // For a time before the epoch the count below could be negative, and the unsigned slot number
    // would wrap.
    if (t < m_epoch)
        return 0.0;
    const auto sinceEpoch = std::chrono::duration_cast<Millis>(t - m_epoch).count();
    const auto slot = static_cast<std::uint64_t>(sinceEpoch / kSlot.count());
    const std::int64_t inSlot = sinceEpoch % kSlot.count();

    const std::uint64_t h = mix64(m_seed ^ mix64(slot));
    if (h % 100 >= 55) // a little over half of the slots carry a burst
        return 0.0;
    const auto start = static_cast<std::int64_t>((h >> 8) % 1500);
    // The modulo binds before the sum, so a burst lasts 600 to 2799 ms. One starting at 1499 could
    // run to 4298, but inSlot stays below 4000, so the slot's end cuts it.
    const auto length = static_cast<std::int64_t>(600 + (h >> 20) % 2200);
    if (inSlot < start || inSlot >= start + length)
        return 0.0;

    const auto syllable = static_cast<std::uint64_t>(inSlot / 100);
    const std::uint64_t s = mix64(h ^ (syllable + 1));
    // A low byte of 0 gives 0.55 and 255 gives 1.0.
    return 0.55 + 0.45 * static_cast<double>(s & 0xFF) / 255.0;
}

} // namespace sim
