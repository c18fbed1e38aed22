// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The state the main window holds for the whole terminal: what the connection, the
// settings store, the keypads and the view share. No Qt, so the logic that reads or
// fills it can be tested without a window.
#pragma once

#include <array>
#include <string>
#include <string_view>

// Settings of every instance live below this path; the instance name is appended once.
inline constexpr std::string_view kSettingsBasePath = "Software\\Norvane\\Brevik_USB";

// Control-message names the terminal registers, in registration order.
inline constexpr std::array<std::string_view, 11> kTerminalMessageNames{
    "AutoOpenConnection_USB",
    "Msg_Operate",
    "Msg_Power",
    "Msg_CallSign",
    "Msg_On",
    "Msg_Off",
    "Msg_Input",
    "Msg_Antenna",
    "Msg_Tune",
    "Msg_Display",
    "Msg_Terminate",
};

inline constexpr std::string_view kStartMessageName = kTerminalMessageNames.front();
inline constexpr std::string_view kTerminateMessageName = kTerminalMessageNames.back();

// All of it lives on the UI thread.
struct TerminalState {
    std::string instanceName;                   // first argument, unchanged
    std::string settingsKey{kSettingsBasePath}; // gets "\" + instanceName once

    bool online = false;             // the window's copy of the connection state's online()
    bool terminateRequested = false; // set once, never cleared; lets the main window close

    std::string idString;      // FTDI serial string to open by
    bool idAddressing = false; // whether to open by idString

    std::string packageFileName; // firmware package in use

    int FKeyTop = 0; // keypad position the keypads take when created
    int FKeyLeft = 0;
};
