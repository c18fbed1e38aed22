// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// What the terminal may do is decided in one place: the connection's state, and the
// table that maps it to every command. Windows, keypads, the keyboard and the control
// bus ask the table; none of them keeps a flag of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Where the link stands. Exactly one at a time; frozen and the others below are
// qualities of the online phases.
enum class LinkPhase : std::uint8_t {
    Offline,     // no device open
    Configuring, // offline, the USB ID dialog is open and may read the bridge
    Connecting,  // the connect worker owns the link
    Online,      // polling
    PoweringOn,  // the ON pulse: no poll worker for about a second
    Updating,    // the firmware update's worker owns the link
};

struct ConnectionState {
    LinkPhase phase = LinkPhase::Offline;
    // The display is frozen (polling paused). Only while online or powering on.
    bool frozen = false;
    // The last screen's StatusFlags allow a firmware update ((flags & 0xF9) == 0xF8).
    bool updateOffered = false;
    // A firmware update failed on this connection: the amplifier may be left in its
    // boot loader, so its keys stay away until the next connection.
    bool keysLocked = false;

    bool online() const
    {
        return phase == LinkPhase::Online || phase == LinkPhase::PoweringOn
               || phase == LinkPhase::Updating;
    }
    bool operator==(const ConnectionState &) const = default;
};

// Everything that can ask to act, whichever way it arrives (menu, shortcut, keypad
// button, keyboard, wheel, control message, bus method).
enum class Command : std::uint8_t {
    Connect,             // actOpen and the start message
    Disconnect,          // actClose
    ConfigureConnection, // actConfigureConnection: the USB ID dialog
    FirmwareUpdate,      // actLoadUpdate, and the start of the transfer after its dialog
    Exit,                // actExit
    FullKeypad,          // actKeypad
    Freeze,              // actFreeze
    SaveStillImage,      // actSave
    FrontPanelKey,       // the seventeen keys that send a KeyCode
    PowerOn,             // the ON key and Msg_On: the modem-line pulse
    CallSign,            // Msg_CallSign: KeyCode 200 without an action
    Terminate,           // Msg_Terminate, SIGTERM, SIGINT
};
inline constexpr std::size_t kCommandCount = std::size_t(Command::Terminate) + 1;

enum class Verdict : std::uint8_t {
    Acts,    // runs now
    Refused, // does nothing, says nothing
    Held,    // kept, and run once the phase that holds it ends
};

// The verdict for every command in one state.
class CommandSet
{
public:
    Verdict verdict(Command command) const { return m_verdicts[std::size_t(command)]; }
    bool acts(Command command) const { return verdict(command) == Verdict::Acts; }
    // What a control shows: a command that would be held can still be chosen.
    bool enabled(Command command) const { return verdict(command) != Verdict::Refused; }
    void set(Command command, Verdict verdict) { m_verdicts[std::size_t(command)] = verdict; }

private:
    std::array<Verdict, kCommandCount> m_verdicts{};
};

CommandSet commandsFor(const ConnectionState &state);

std::string_view phaseName(LinkPhase phase);
std::string_view commandName(Command command);
