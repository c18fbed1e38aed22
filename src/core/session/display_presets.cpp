// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/session/display_presets.h"

PresetSize DisplayPresets::defaultSize(int n)
{
    // Presets count from 1 and the array from 0, so n = 3 reads index 2, {283, 752}.
    return isValid(n) ? DefaultPresetSize[std::size_t(n - 1)] : PresetSize{};
}

bool DisplayPresets::selectPreset(int n)
{
    if (!isValid(n))
        return false;
    m_current = n;
    return true;
}

PresetSize DisplayPresets::presetSlot(int n) const
{
    return isValid(n) ? m_slots[std::size_t(n - 1)] : PresetSize{};
}

void DisplayPresets::setPresetSlot(int n, PresetSize size)
{
    if (isValid(n))
        m_slots[std::size_t(n - 1)] = size;
}

void DisplayPresets::rememberCurrentSize(PresetSize size)
{
    // Every assignment to m_current keeps it within 1..5, so the setter's range check never drops
    // this size.
    setPresetSlot(m_current, size);
}

void DisplayPresets::loadCurrentPreset(int stored)
{
    // A stored 0 or 6 gives preset 1, not kFallbackPreset; the slots stay untouched.
    m_current = isValid(stored) ? stored : 1;
}

void DisplayPresets::applyFallback()
{
    m_slots = DefaultPresetSize;
    m_current = kFallbackPreset;
}
