// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The simulated amplifier behind a tap that keeps what the terminal sent, owned together
// so that a window can take both as its one link.
#pragma once

#include "sim/sim_link.h"
#include "support/tap_link.h"

#include <memory>
#include <utility>

class SimTap : public TapLink
{
public:
    // `armed`: the tap's hook counts calls from the start.
    explicit SimTap(std::unique_ptr<SimLink> sim, bool armed = false)
        : TapLink(*sim)
        , amplifier(std::move(sim))
    {
        if (armed)
            arm();
    }
    std::unique_ptr<SimLink> amplifier;
};

// LINEAR_1's amplifier answering at once and showing no transmit traffic, behind an armed
// tap: what a window test drives when it wants the terminal's own logic and no waiting.
inline std::unique_ptr<SimTap> instantSimTap()
{
    SimLinkOptions options;
    options.pacing = SimPacing::Instant;
    options.traffic = false;
    return std::make_unique<SimTap>(std::make_unique<SimLink>("LINEAR_1", options), true);
}
