// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The console's settings: where its window was when it last closed.
#pragma once

#include "core/settings/settings_file.h"

#include <string_view>

// The console's section of its settings file.
inline constexpr std::string_view kConsoleSettingsSection = "Maldrin_USB";

struct ConsolePosition {
    int top = 0;
    int left = 0;
    friend bool operator==(const ConsolePosition &, const ConsolePosition &) = default;
};

// Both edges, or 0, 0 when either is missing or not an integer; an edge too large for 32
// bits alone reads as 0. The window moves a place that lies on no screen onto the primary
// one; Ctrl+H brings a lost window back.
ConsolePosition loadConsolePosition(const SettingsSection &section);

// "ApplicationTop", then "ApplicationLeft".
SettingsSection consolePositionSection(ConsolePosition position);
