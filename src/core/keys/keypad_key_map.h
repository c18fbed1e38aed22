// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// What the keypad windows do with keys and the wheel: which button a virtual
// key presses, releases or toggles, and which pair the wheel steps.
#pragma once

#include "core/keys/front_panel.h"

#include <optional>

namespace keys {

// Virtual-key codes the keypads know besides the letters 'A'..'Z' (65..90).
inline constexpr int VkAdd = 107;      // numeric-pad +
inline constexpr int VkSubtract = 109; // numeric-pad -
inline constexpr int VkOemPlus = 187;  // the + key of the main block
inline constexpr int VkOemMinus = 189; // the - key of the main block

// Press: group index 1, then down. Release: group index 0, then up.
// Toggle: group index 1, then down flipped. PressAndExecute: press, then run the
// button's action.
enum class ButtonOp : std::uint8_t { None, Press, PressAndExecute, Release, Toggle };

// A step on the window's button for `button` (each keypad button stands for one key).
struct ButtonStep {
    ButtonOp op = ButtonOp::None;
    FrontPanelKey button = FrontPanelKey::Input;
};

// Full keypad. Only Ctrl is looked at.
ButtonStep fullKeypadKeyDown(int vk, bool ctrl);
ButtonStep fullKeypadKeyUp(int vk, bool ctrl);

// Basic keypad: seven keys, shown pressed and released only.
ButtonStep basicKeypadKeyDown(int vk, bool ctrl);
ButtonStep basicKeypadKeyUp(int vk, bool ctrl);

// Down: the wheel turned towards the user.
enum class WheelDirection : std::uint8_t { Down, Up };

// The key a wheel notch executes with the mouse last over `hovered`; none when
// the hovered control is not a member of a pair.
std::optional<FrontPanelKey> wheelAction(std::optional<FrontPanelKey> hovered,
                                         WheelDirection direction);

// Adds wheel movement up until whole notches of 120 units; the rest waits for
// the next movement. Positive is away from the user (up).
class WheelAccumulator
{
public:
    static constexpr int kNotch = 120;
    // Signed count of whole notches completed by this movement.
    int add(int delta);
    int pending() const { return m_pending; }

private:
    int m_pending = 0;
};

} // namespace keys
