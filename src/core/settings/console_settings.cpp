// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/settings/console_settings.h"

#include <cstdint>

namespace {

constexpr std::string_view kTop = "ApplicationTop";
constexpr std::string_view kLeft = "ApplicationLeft";

} // namespace

ConsolePosition loadConsolePosition(const SettingsSection &section)
{
    const SettingsRead<std::int32_t> top = section.dword(kTop);
    const SettingsRead<std::int32_t> left = section.dword(kLeft);
    // A number too large for 32 bits is that edge's own fallback, 0.
    const auto usable = [](const SettingsRead<std::int32_t> &read) {
        return read.found() || read.status == SettingsReadStatus::OutOfRange;
    };
    // The two edges are one place: half of it is no place.
    if (!usable(top) || !usable(left))
        return {};
    return {top.found() ? top.value : 0, left.found() ? left.value : 0};
}

SettingsSection consolePositionSection(ConsolePosition position)
{
    SettingsSection section;
    section.setDword(kTop, position.top);
    section.setDword(kLeft, position.left);
    return section;
}
