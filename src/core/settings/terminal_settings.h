// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The terminal's settings: what each instance remembers between runs, its section of the
// settings file (one section per instance name), and the rules for loading and saving it.
#pragma once

#include "core/session/display_presets.h"
#include "core/settings/settings_file.h"

#include <array>
#include <string>
#include <string_view>

struct TerminalSettings {
    std::string idString;      // FTDI serial string to open by
    bool idAddressing = false; // whether to open by idString
    int top = 0;               // main window, outer place and size
    int left = 0;
    int height = 0;
    int width = 0;
    int keypadTop = 0; // full keypad position, where both keypads are created
    int keypadLeft = 0;
    bool keypadVisible = false;
    bool basicKeypadVisible = false;
    DisplayPresets presets; // five slots and the current preset
};

// The values of a terminal's section, in the order they are saved.
inline constexpr std::array<std::string_view, 21> kTerminalSettingNames{
    "FTDI_ID_String",           "FTDI_ID_StringEnable",
    "ApplicationTop",           "ApplicationLeft",
    "ApplicationHeight",        "ApplicationWidth",
    "ApplicationKeypadTop",     "ApplicationKeypadLeft",
    "ApplicationKeypadVisible", "ApplicationJKeypadVisible",
    "ApplicationPreset1Height", "ApplicationPreset1Width",
    "ApplicationPreset2Height", "ApplicationPreset2Width",
    "ApplicationPreset3Height", "ApplicationPreset3Width",
    "ApplicationPreset4Height", "ApplicationPreset4Width",
    "ApplicationPreset5Height", "ApplicationPreset5Width",
    "ApplicationPresetItem",
};

// Where the full keypad goes when nothing usable has been stored.
inline constexpr int kFallbackKeypadTop = 280;
inline constexpr int kFallbackKeypadLeft = 0;

// Loads the section into `settings`, which comes in holding what the window has before
// loading (its design place and size, the factory presets) and keeps whatever the load
// does not set. The reads go in the save order and stop at the first one that fails (a
// missing integer, or a value of the wrong type); then the fallback is applied: factory
// presets with preset 3, the full keypad shown at 280, 0, the window at 0, 0. What was
// read before the failure stays, except that the window's eight values are applied only
// once all eight have been read. A missing ID string reads as empty, and an empty ID string
// turns ID addressing off without reading its flag. A preset number outside 1..5 selects
// preset 1. A number too large for 32 bits fails no read: that value alone takes its own
// fallback (its place in the fallback above; the window's size as it comes in; preset 1).
// Returns false when the fallback was applied.
bool loadTerminalSettings(const SettingsSection &section, TerminalSettings &settings);

// All 21 values, in their order; booleans as 0 and 1.
SettingsSection terminalSettingsSection(const TerminalSettings &settings);

// The terminal's file (one section per instance name) and the console's. Empty when the
// settings folder is unknown.
std::string terminalSettingsFile();
std::string consoleSettingsFile();
