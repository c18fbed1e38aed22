// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Display presets of the main window: five remembered outer sizes, their factory values
// and the one selected. No Qt here; the window applies the sizes.
#pragma once

#include <array>

struct PresetSize {
    int height = 0; // outer height of the main window, frame included
    int width = 0;  // outer width
    friend bool operator==(const PresetSize &, const PresetSize &) = default;
};

inline constexpr int kPresetCount = 5;

// Factory sizes of presets 1 to 5 (index 0 is preset 1).
inline constexpr std::array<PresetSize, kPresetCount> DefaultPresetSize{{
    {137, 259},
    {216, 508},
    {283, 752},
    {351, 1000},
    {488, 1424},
}};

// Smallest outer size of the main window. Preset 1's factory size lies below it.
inline constexpr int kMinimumOuterHeight = 146;
inline constexpr int kMinimumOuterWidth = 263;

// The preset selected when nothing usable has been stored.
inline constexpr int kFallbackPreset = 3;

class DisplayPresets
{
public:
    // Starts with the fallback: every slot at its factory size, preset 3 selected.
    DisplayPresets() { applyFallback(); }

    static bool isValid(int n) { return n >= 1 && n <= kPresetCount; }
    // Factory size of preset n; an empty size when n is outside 1..5.
    static PresetSize defaultSize(int n);

    // Makes n the current preset. Any n outside 1..5 changes nothing and gives false.
    bool selectPreset(int n);
    int currentPreset() const { return m_current; }

    // The size remembered for preset n; an empty size when n is outside 1..5.
    PresetSize presetSlot(int n) const;
    // Ignored when n is outside 1..5.
    void setPresetSlot(int n, PresetSize size);

    // The window reached this size while the current preset was selected.
    void rememberCurrentSize(PresetSize size);

    // A stored preset number outside 1..5 selects preset 1.
    void loadCurrentPreset(int stored);

    // Every slot back to its factory size and preset 3 selected.
    void applyFallback();

private:
    std::array<PresetSize, kPresetCount> m_slots{};
    int m_current = kFallbackPreset;
};
