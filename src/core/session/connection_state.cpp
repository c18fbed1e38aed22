// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/session/connection_state.h"

namespace {

constexpr Verdict A = Verdict::Acts;
constexpr Verdict R = Verdict::Refused;
constexpr Verdict H = Verdict::Held;

// Rows: commands. Columns: Offline, Configuring, Connecting, Online, PoweringOn, Updating.
// Online and PoweringOn are then adjusted below for frozen, updateOffered and keysLocked.
//
// Choices where the operator's manual is silent, made to protect the amplifier:
// - Connect while the USB ID dialog is open is held until it closes: the dialog may be
//   reading the bridge, and the connect should use what the operator chose there.
// - Disconnect, Exit and the full keypad are refused while updating: the update's worker
//   owns the link until its final steps, and an amplifier cut off mid-update may be left
//   without firmware.
// - A firmware update asked for during the ON pulse is held until the pulse ends, and
//   then starts with polling stopped (never beside a poll worker).
// - The ON key is refused during its own pulse: two overlapping line sequences would cut
//   the second pulse short.
// - The call sign is held during an update (a foreign frame among block frames could
//   upset the amplifier's boot loader) and refused while no device is open.
// - A terminate request during an update is held until the update's final steps have run.
constexpr std::array<std::array<Verdict, 6>, kCommandCount> kTable{{
    /* Connect             */ {A, H, R, R, R, R},
    /* Disconnect          */ {R, R, R, A, A, R},
    /* ConfigureConnection */ {A, R, R, R, R, R},
    /* FirmwareUpdate      */ {R, R, R, A, H, R},
    /* Exit                */ {A, A, A, A, A, R},
    /* FullKeypad          */ {A, A, A, A, A, R},
    /* Freeze              */ {R, R, R, A, A, R},
    /* SaveStillImage      */ {R, R, R, R, R, R},
    /* FrontPanelKey       */ {R, R, R, A, A, R},
    /* PowerOn             */ {R, R, R, A, R, R},
    /* CallSign            */ {R, R, R, A, A, H},
    /* Terminate           */ {A, A, A, A, A, H},
}};

} // namespace

CommandSet commandsFor(const ConnectionState &state)
{
    CommandSet set;
    for (std::size_t c = 0; c < kCommandCount; ++c)
        set.set(Command(c), kTable[c][std::size_t(state.phase)]);

    const bool live = state.phase == LinkPhase::Online || state.phase == LinkPhase::PoweringOn;
    // Only a frozen display has a still image to save.
    if (live && state.frozen)
        set.set(Command::SaveStillImage, A);
    // The amplifier says when it takes an update; a silent one does not.
    if (!state.updateOffered)
        set.set(Command::FirmwareUpdate, R);
    if (state.keysLocked) {
        set.set(Command::FrontPanelKey, R);
        set.set(Command::PowerOn, R);
    }
    return set;
}

std::string_view phaseName(LinkPhase phase)
{
    switch (phase) {
    case LinkPhase::Offline:
        return "offline";
    case LinkPhase::Configuring:
        return "configuring";
    case LinkPhase::Connecting:
        return "connecting";
    case LinkPhase::Online:
        return "online";
    case LinkPhase::PoweringOn:
        return "powering on";
    case LinkPhase::Updating:
        return "updating";
    }
    return "?";
}

std::string_view commandName(Command command)
{
    static constexpr std::array<std::string_view, kCommandCount> kNames{
        "Connect",    "Disconnect", "ConfigureConnection", "FirmwareUpdate", "Exit",
        "FullKeypad", "Freeze",     "SaveStillImage",      "FrontPanelKey",  "PowerOn",
        "CallSign",   "Terminate",
    };
    return kNames[std::size_t(command)];
}
