/*
 * Decides what a keypad button does for a key or a wheel turn, without touching a widget. Each of
 * the four key functions scans one constexpr table for the virtual-key code and returns the step
 * from the plain or the Ctrl column. Down and up steps live in separate tables, so a key's two
 * rows must be kept matching by hand. WheelAction maps the hovered button to a key, and
 * WheelAccumulator turns raw wheel deltas into whole notches.
 */
#include "keypad_tables.h"

#include <array>

namespace keys {

namespace {

using K = FrontPanelKey;
using Op = ButtonOp;

// One key's steps. Ctrl is judged at the moment of the event, so up rows need a release in the
// Ctrl column too: A pressed alone and let go with Ctrl held must still bring Ant up.
struct KeyRow {
    int vk;
    ButtonStep plain;
    ButtonStep ctrl;
};

constexpr ButtonStep kNothing{};

constexpr ButtonStep Press(K k) { return {Op::Press, k}; }
constexpr ButtonStep PressRun(K k) { return {Op::PressAndExecute, k}; }
constexpr ButtonStep Release(K k) { return {Op::Release, k}; }
// Used only in the full keypad's up table, so a held key, which repeats its down step, cannot flip
// a latch back and forth.
constexpr ButtonStep Toggle(K k) { return {Op::Toggle, k}; }

// Ctrl+B, Ctrl+C and Ctrl+L are the keyboard's only way to the minus keys.
constexpr std::array<KeyRow, 16> kFullDown{{
    {'A', Press(K::Ant), kNothing},
    {'B', Press(K::BandPlus), PressRun(K::BandMinus)},
    {'C', Press(K::CPlus), PressRun(K::CMinus)},
    {'D', Press(K::Display), kNothing},
    {'I', Press(K::Input), kNothing},
    {'L', Press(K::LPlus), PressRun(K::LMinus)},
    {'N', Press(K::On), kNothing},
    {'O', Press(K::Operate), kNothing},
    {'P', Press(K::Power), kNothing},
    {'S', Press(K::Set), Press(K::Set)},
    {'T', Press(K::CAT), kNothing},
    {'U', Press(K::Tune), Press(K::Tune)},
    {VkAdd, Press(K::RightArrow), kNothing},
    {VkOemPlus, Press(K::RightArrow), kNothing},
    {VkSubtract, Press(K::LeftArrow), kNothing},
    {VkOemMinus, Press(K::LeftArrow), kNothing},
}};

// Ctrl with D, O, P or T on release is how the keyboard latches a modifier.
constexpr std::array<KeyRow, 16> kFullUp{{
    {'A', Release(K::Ant), Release(K::Ant)},
    {'B', Release(K::BandPlus), Release(K::BandMinus)},
    {'C', Release(K::CPlus), Release(K::CMinus)},
    {'D', Release(K::Display), Toggle(K::Display)},
    {'I', Release(K::Input), Release(K::Input)},
    {'L', Release(K::LPlus), Release(K::LMinus)},
    {'N', Release(K::On), Release(K::On)},
    {'O', Release(K::Operate), Toggle(K::Operate)},
    {'P', Release(K::Power), Toggle(K::Power)},
    {'S', Release(K::Set), Release(K::Set)},
    {'T', Release(K::CAT), Toggle(K::CAT)},
    {'U', Release(K::Tune), Release(K::Tune)},
    {VkAdd, Release(K::RightArrow), Release(K::RightArrow)},
    {VkOemPlus, Release(K::RightArrow), Release(K::RightArrow)},
    {VkSubtract, Release(K::LeftArrow), Release(K::LeftArrow)},
    {VkOemMinus, Release(K::LeftArrow), Release(K::LeftArrow)},
}};

// The codes left out, B, C, L, S, T, plus and minus, end as kNothing in Lookup.
constexpr std::array<KeyRow, 7> kBasicDown{{
    {'A', Press(K::Ant), kNothing},
    {'D', Press(K::Display), kNothing},
    {'I', Press(K::Input), kNothing},
    {'N', Press(K::On), kNothing},
    {'O', Press(K::Operate), kNothing},
    {'P', Press(K::Power), kNothing},
    {'U', Press(K::Tune), Press(K::Tune)},
}};

// Ctrl releases here instead of toggling, so Ctrl+D, O or P cannot leave a basic keypad button
// latched down.
constexpr std::array<KeyRow, 7> kBasicUp{{
    {'A', Release(K::Ant), Release(K::Ant)},
    {'D', Release(K::Display), Release(K::Display)},
    {'I', Release(K::Input), Release(K::Input)},
    {'N', Release(K::On), Release(K::On)},
    {'O', Release(K::Operate), Release(K::Operate)},
    {'P', Release(K::Power), Release(K::Power)},
    {'U', Release(K::Tune), Release(K::Tune)},
}};

template <std::size_t N>
ButtonStep Lookup(const std::array<KeyRow, N> &table, int vk, bool ctrl)
{
    for (const KeyRow &row : table) {
        if (row.vk == vk)
            return ctrl ? row.ctrl : row.plain;
    }
    return kNothing;
}

// minus and plus name the two buttons of a pair, down and up the key that each wheel direction
// gives. Either button gives the same result: wheel down over BandMinus or BandPlus yields
// BandPlus.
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

ButtonStep FullKeypadKeyDown(int vk, bool ctrl) { return Lookup(kFullDown, vk, ctrl); }
ButtonStep FullKeypadKeyUp(int vk, bool ctrl) { return Lookup(kFullUp, vk, ctrl); }
ButtonStep BasicKeypadKeyDown(int vk, bool ctrl) { return Lookup(kBasicDown, vk, ctrl); }
ButtonStep BasicKeypadKeyUp(int vk, bool ctrl) { return Lookup(kBasicUp, vk, ctrl); }

std::optional<FrontPanelKey> WheelAction(std::optional<FrontPanelKey> hovered,
                                         WheelDirection direction)
{
    if (!hovered)
        return std::nullopt;
    for (const WheelRow &row : kWheel) {
        if (*hovered == row.minus || *hovered == row.plus)
            return direction == WheelDirection::Down ? row.down : row.up;
    }
    return std::nullopt;
}

// With half a notch pending, a delta of three quarters makes 1.25: one notch is returned and a
// quarter stays. The same amounts negated return -1 and keep minus a quarter, since integer
// division truncates towards zero. Fine-grained movement thus adds up instead of being lost.
int WheelAccumulator::Add(int delta)
{
    // Whole notches go out at once, towards zero; the remainder keeps its sign.
    // Summed wide so a wild delta cannot overflow.
    const long long total = static_cast<long long>(m_pending) + delta;
    const long long notches = total / kNotch;
    m_pending = static_cast<int>(total - notches * kNotch);
    return static_cast<int>(notches);
}

} // namespace keys
