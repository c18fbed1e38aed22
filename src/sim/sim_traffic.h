// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// When the simulated operator transmits: short bursts of speech-like drive,
// drawn from a fixed schedule so that a run can be repeated exactly.
//
// Time is cut into slots; whether a slot holds a burst, where it starts, how
// long it lasts and how the drive moves within it follow from the seed and
// the slot number alone. No wall-clock randomness, no state.
#pragma once

#include "sim/sim_state.h"

#include <cstdint>

namespace sim {

class TrafficSchedule
{
public:
    static constexpr Millis kSlot{4000};

    TrafficSchedule(std::uint64_t seed, TimePoint epoch)
        : m_seed(seed)
        , m_epoch(epoch)
    {
    }

    // Drive at `t` as a fraction of full power: 0 outside a burst, 0.55 .. 1
    // inside one, changing every 100 ms like the peaks of speech.
    double driveAt(TimePoint t) const;

private:
    std::uint64_t m_seed;
    TimePoint m_epoch;
};

// A well-mixed 64-bit hash (splitmix64 finaliser).
std::uint64_t mix64(std::uint64_t x);

} // namespace sim
