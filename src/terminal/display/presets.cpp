/*
 * Keeps a size for each preset and the number of the current one; numbers count from 1, so preset
 * n lives in slot n - 1.
 */
#include "presets.h"

PresetSize DisplayPresets::Default(int n)
{
    return IsValid(n) ? DefaultPresetSize[std::size_t(n - 1)] : PresetSize{};
}

bool DisplayPresets::SelectPreset(int n)
{
    if (!IsValid(n))
        return false;
    m_current = n;
    return true;
}

PresetSize DisplayPresets::PresetSlot(int n) const
{
    return IsValid(n) ? m_slots[std::size_t(n - 1)] : PresetSize{};
}

void DisplayPresets::SetPresetSlot(int n, PresetSize size)
{
    if (IsValid(n))
        m_slots[std::size_t(n - 1)] = size;
}

void DisplayPresets::RememberCurrentSize(PresetSize size)
{
    SetPresetSlot(m_current, size);
}

void DisplayPresets::LoadCurrentPreset(int stored)
{
    // An invalid stored number becomes 1, which gives RememberCurrentSize a slot to write.
    m_current = IsValid(stored) ? stored : 1;
}

void DisplayPresets::ApplyFallback()
{
    m_slots = DefaultPresetSize;
    m_current = kFallbackPreset;
}
