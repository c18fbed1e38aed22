// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The amplifier's screens, drawn from its state.
#pragma once

#include "sim/sim_firmware.h"
#include "sim/sim_screen.h"
#include "sim/sim_state.h"

namespace sim {

// The screen the amplifier shows at `now`: the call-sign screen while it is
// up, the update-mode screen, the start-up screen, the SET menu, the CAT
// screen, else the page chosen with DISPLAY.
ScreenBuffer drawScreen(const SimState &state, const FirmwareReceiver &firmware, TimePoint now);

} // namespace sim
