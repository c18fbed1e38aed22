// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/keys/keypad_key_map.h"

#include <array>

namespace keys {

namespace {

using K = FrontPanelKey;
using Op = ButtonOp;

// One row answers for one virtual key in one direction, down or up; the state of Ctrl at that
// event selects the column.
struct KeyRow {
    int vk;
    ButtonStep plain;
    ButtonStep ctrl;
};

// Its op is None, but its button still reads Input by default, so a user of a step must look at op
// before button.
constexpr ButtonStep kNothing{};

constexpr ButtonStep pressStep(K k)
{
    return {Op::Press, k};
}
// Used for the Ctrl column of B, C and L on key down, where the step both shows the minus button
// pressed and runs its action.
constexpr ButtonStep pressAndRunStep(K k)
{
    return {Op::PressAndExecute, k};
}
constexpr ButtonStep releaseStep(K k)
{
    return {Op::Release, k};
}
// Appears only on key up, in the full keypad's Ctrl column. The matching key down with Ctrl gives
// no step, so the button flips once per stroke.
constexpr ButtonStep toggleStep(K k)
{
    return {Op::Toggle, k};
}

// Ctrl+B, Ctrl+C and Ctrl+L are the keyboard's only way to the minus keys.
constexpr std::array<KeyRow, 16> kFullDown{{
    {'A', pressStep(K::Ant), kNothing},
    {'B', pressStep(K::BandPlus), pressAndRunStep(K::BandMinus)},
    {'C', pressStep(K::CPlus), pressAndRunStep(K::CMinus)},
    {'D', pressStep(K::Display), kNothing},
    {'I', pressStep(K::Input), kNothing},
    {'L', pressStep(K::LPlus), pressAndRunStep(K::LMinus)},
    {'N', pressStep(K::On), kNothing},
    {'O', pressStep(K::Operate), kNothing},
    {'P', pressStep(K::Power), kNothing},
    {'S', pressStep(K::Set), pressStep(K::Set)},
    {'T', pressStep(K::CAT), kNothing},
    {'U', pressStep(K::Tune), pressStep(K::Tune)},
    {VkAdd, pressStep(K::RightArrow), kNothing},
    {VkOemPlus, pressStep(K::RightArrow), kNothing},
    {VkSubtract, pressStep(K::LeftArrow), kNothing},
    {VkOemMinus, pressStep(K::LeftArrow), kNothing},
}};

// Ctrl with D, O, P or T on release is how the keyboard latches a modifier.
constexpr std::array<KeyRow, 16> kFullUp{{
    {'A', releaseStep(K::Ant), releaseStep(K::Ant)},
    {'B', releaseStep(K::BandPlus), releaseStep(K::BandMinus)},
    {'C', releaseStep(K::CPlus), releaseStep(K::CMinus)},
    {'D', releaseStep(K::Display), toggleStep(K::Display)},
    {'I', releaseStep(K::Input), releaseStep(K::Input)},
    {'L', releaseStep(K::LPlus), releaseStep(K::LMinus)},
    {'N', releaseStep(K::On), releaseStep(K::On)},
    {'O', releaseStep(K::Operate), toggleStep(K::Operate)},
    {'P', releaseStep(K::Power), toggleStep(K::Power)},
    {'S', releaseStep(K::Set), releaseStep(K::Set)},
    {'T', releaseStep(K::CAT), toggleStep(K::CAT)},
    {'U', releaseStep(K::Tune), releaseStep(K::Tune)},
    {VkAdd, releaseStep(K::RightArrow), releaseStep(K::RightArrow)},
    {VkOemPlus, releaseStep(K::RightArrow), releaseStep(K::RightArrow)},
    {VkSubtract, releaseStep(K::LeftArrow), releaseStep(K::LeftArrow)},
    {VkOemMinus, releaseStep(K::LeftArrow), releaseStep(K::LeftArrow)},
}};

// The band, L, C, arrow, SET, CAT and OFF keys have no row here, so lookup gives None for them.
// With Ctrl held only U still presses its button.
constexpr std::array<KeyRow, 7> kBasicDown{{
    {'A', pressStep(K::Ant), kNothing},
    {'D', pressStep(K::Display), kNothing},
    {'I', pressStep(K::Input), kNothing},
    {'N', pressStep(K::On), kNothing},
    {'O', pressStep(K::Operate), kNothing},
    {'P', pressStep(K::Power), kNothing},
    {'U', pressStep(K::Tune), pressStep(K::Tune)},
}};

// Both columns are alike, so a button pressed without Ctrl still comes up when Ctrl is down at the
// release. No row toggles, so this keypad's keys cannot latch a modifier.
constexpr std::array<KeyRow, 7> kBasicUp{{
    {'A', releaseStep(K::Ant), releaseStep(K::Ant)},
    {'D', releaseStep(K::Display), releaseStep(K::Display)},
    {'I', releaseStep(K::Input), releaseStep(K::Input)},
    {'N', releaseStep(K::On), releaseStep(K::On)},
    {'O', releaseStep(K::Operate), releaseStep(K::Operate)},
    {'P', releaseStep(K::Power), releaseStep(K::Power)},
    {'U', releaseStep(K::Tune), releaseStep(K::Tune)},
}};

// A template because the full tables have 16 rows and the basic ones 7. Letters match the
// virtual-key code, which is the upper-case character code, so 'B' is 65 + 1 = 66. With Ctrl, 66
// gives PressAndExecute on BandMinus from kFullDown and None from kBasicDown.
template <std::size_t N>
ButtonStep lookup(const std::array<KeyRow, N> &table, int vk, bool ctrl)
{
    for (const KeyRow &row : table) {
        if (row.vk == vk)
            return ctrl ? row.ctrl : row.plain;
    }
    return kNothing;
}

// The first two fields only identify the pair under the mouse; the last two say which key each
// wheel direction executes.
struct WheelRow {
    K minus;
    K plus;
    K down;
    K up;
};

// Tested in this order; the first pair holding the hovered button acts.
constexpr std::array<WheelRow, 4> kWheel{{
    {K::BandMinus, K::BandPlus, K::BandPlus, K::BandMinus},
    {K::LMinus, K::LPlus, K::LPlus, K::LMinus},
    {K::CMinus, K::CPlus, K::CPlus, K::CMinus},
    {K::LeftArrow, K::RightArrow, K::RightArrow, K::LeftArrow},
}};

} // namespace

ButtonStep fullKeypadKeyDown(int vk, bool ctrl)
{
    return lookup(kFullDown, vk, ctrl);
}
// Must be given the state of Ctrl at the release, not at the press: D released with Ctrl toggles
// DISPLAY, without it DISPLAY is simply released.
ButtonStep fullKeypadKeyUp(int vk, bool ctrl)
{
    return lookup(kFullUp, vk, ctrl);
}
ButtonStep basicKeypadKeyDown(int vk, bool ctrl)
{
    return lookup(kBasicDown, vk, ctrl);
}
ButtonStep basicKeypadKeyUp(int vk, bool ctrl)
{
    return lookup(kBasicUp, vk, ctrl);
}

std::optional<FrontPanelKey> wheelAction(std::optional<FrontPanelKey> hovered,
                                         WheelDirection direction)
{
    if (!hovered)
        return std::nullopt;
    for (const WheelRow &row : kWheel) {
        // Either member of a pair gives the same answer, so it does not matter which of the two
        // buttons the mouse is over. Over CMinus or CPlus, turning down executes CPlus and turning
        // up executes CMinus.
        if (*hovered == row.minus || *hovered == row.plus)
            return direction == WheelDirection::Down ? row.down : row.up;
    }
    return std::nullopt;
}

int WheelAccumulator::add(int delta)
{
    // Whole notches go out at once, towards zero; the remainder keeps its sign.
    // Summed wide so a wild delta cannot overflow.
    const long long total = static_cast<long long>(m_pending) + delta;
    // Integer division truncates towards zero, so a movement of -150 completes -1 notch and leaves
    // -30, rather than -2 and +90.
    const long long notches = total / kNotch;
    // The remainder stays within -119..119 and fits an int. With 100 pending, a movement of 50
    // makes 150: one notch goes out and 30 waits. A following -50 only brings the remainder to
    // -20.
    m_pending = static_cast<int>(total - notches * kNotch);
    // One large movement can complete several notches: 360 with nothing pending returns 3.
    return static_cast<int>(notches);
}

} // namespace keys
