// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/settings/terminal_settings.h"

#include "core/settings/settings_store.h"

#include <cstdint>
#include <optional>

namespace {

// Each value is an index into kTerminalSettingNames, so the order here must match that table. Top
// to BasicKeypadVisible must also stay adjacent and in this order, because loadInOrder reads them
// in one loop as Top + i.
enum Setting : std::size_t {
    IdString,
    IdStringEnable,
    Top,
    Left,
    Height,
    Width,
    KeypadTop,
    KeypadLeft,
    KeypadVisible,
    BasicKeypadVisible,
    FirstPresetValue,
    // Each preset takes two places, height then width. With five presets they fill 10 to 19 and
    // PresetItem is 20.
    PresetItem = FirstPresetValue + 2 * kPresetCount,
};
// Catches a differing number of names, but not two names that changed places.
static_assert(PresetItem + 1 == kTerminalSettingNames.size());

// Nothing when the read fails (the section's fallback follows); `ownFallback` when the
// stored number does not fit in 32 bits: that value alone falls back.
std::optional<std::int32_t> readDword(const SettingsSection &section, Setting which,
                                      std::int32_t ownFallback)
{
    const SettingsRead<std::int32_t> read = section.dword(kTerminalSettingNames[which]);
    if (read.status == SettingsReadStatus::OutOfRange)
        return ownFallback;
    // Missing and WrongType both end up as nothing here, and either one stops the whole load.
    return read.found() ? std::optional<std::int32_t>(read.value) : std::nullopt;
}

// What a load that stopped at a failing read leaves; the values read before it stay.
void applyFallback(TerminalSettings &settings)
{
    // Height, width, the ID string, its addressing flag and basicKeypadVisible are not reset. They
    // keep what was read before the failure, or else what the caller passed in.
    settings.presets.applyFallback();
    settings.keypadTop = kFallbackKeypadTop;
    settings.keypadLeft = kFallbackKeypadLeft;
    settings.keypadVisible = true;
    settings.top = 0;
    settings.left = 0;
}

// Reads in a fixed order and returns false at the first failing value, so that order decides what
// is already in `settings` when applyFallback runs.
bool loadInOrder(const SettingsSection &section, TerminalSettings &settings)
{
    const SettingsRead<std::string> id = section.string(kTerminalSettingNames[IdString]);
    if (id.status == SettingsReadStatus::WrongType)
        return false;
    settings.idString = id.value; // empty when missing

    if (settings.idString.empty()) {
        // The enable value is not looked up without an ID string, so its absence cannot fail the
        // load.
        settings.idAddressing = false;
    } else {
        const auto enable = readDword(section, IdStringEnable, 0);
        if (!enable)
            return false;
        settings.idAddressing = *enable != 0;
    }

    // The window's eight values take effect together or not at all.
    const std::array<std::int32_t, BasicKeypadVisible - Top + 1> ownFallbacks{
        0, 0, settings.height, settings.width, kFallbackKeypadTop, kFallbackKeypadLeft, 1, 0};
    // Collected here first: if Width is missing, a Height already read is dropped with this array
    // and settings.height stays as it was.
    std::array<std::int32_t, BasicKeypadVisible - Top + 1> window{};
    for (std::size_t i = 0; i < window.size(); ++i) {
        const auto value = readDword(section, Setting(Top + i), ownFallbacks[i]);
        if (!value)
            return false;
        window[i] = *value;
    }
    settings.top = window[Top - Top];
    settings.left = window[Left - Top];
    settings.height = window[Height - Top];
    settings.width = window[Width - Top];
    settings.keypadTop = window[KeypadTop - Top];
    settings.keypadLeft = window[KeypadLeft - Top];
    settings.keypadVisible = window[KeypadVisible - Top] != 0;
    settings.basicKeypadVisible = window[BasicKeypadVisible - Top] != 0;

    // Each preset value goes to its slot as soon as it is read.
    for (int n = 1; n <= kPresetCount; ++n) {
        // For preset 3 the height is at 10 + 2 * 2 = 14 and the width at 15.
        const std::size_t heightAt = FirstPresetValue + 2 * std::size_t(n - 1);
        const PresetSize factory = DisplayPresets::defaultSize(n);
        const auto height = readDword(section, Setting(heightAt), factory.height);
        if (!height)
            return false;
        // A slot is set as a pair, so its present width is passed back along with the new height;
        // the width read next does the reverse.
        settings.presets.setPresetSlot(n, {*height, settings.presets.presetSlot(n).width});
        const auto width = readDword(section, Setting(heightAt + 1), factory.width);
        if (!width)
            return false;
        settings.presets.setPresetSlot(n, {settings.presets.presetSlot(n).height, *width});
    }

    const auto item = readDword(section, PresetItem, 0); // out of 1..5: preset 1
    if (!item)
        return false;
    settings.presets.loadCurrentPreset(*item);
    return true;
}

} // namespace

// `settings` must hold usable values on entry, since its height and width stand in for numbers
// that are out of range. False means the fallback was applied, not that `settings` is unchanged.
bool loadTerminalSettings(const SettingsSection &section, TerminalSettings &settings)
{
    if (loadInOrder(section, settings))
        return true;
    applyFallback(settings);
    return false;
}

// Writes every name the loader looks up, so a section built here has no missing value when it is
// read back. SettingsSection keeps the order of first setting, which makes the order of these
// calls the order in the file.
SettingsSection terminalSettingsSection(const TerminalSettings &settings)
{
    SettingsSection section;
    const auto put = [&](Setting which, std::int32_t value) {
        section.setDword(kTerminalSettingNames[which], value);
    };
    section.setString(kTerminalSettingNames[IdString], settings.idString);
    // Written even when the ID string is empty, although the loader then skips it.
    put(IdStringEnable, settings.idAddressing ? 1 : 0);
    put(Top, settings.top);
    put(Left, settings.left);
    put(Height, settings.height);
    put(Width, settings.width);
    put(KeypadTop, settings.keypadTop);
    put(KeypadLeft, settings.keypadLeft);
    put(KeypadVisible, settings.keypadVisible ? 1 : 0);
    put(BasicKeypadVisible, settings.basicKeypadVisible ? 1 : 0);
    for (int n = 1; n <= kPresetCount; ++n) {
        const PresetSize size = settings.presets.presetSlot(n);
        const std::size_t heightAt = FirstPresetValue + 2 * std::size_t(n - 1);
        put(Setting(heightAt), size.height);
        put(Setting(heightAt + 1), size.width);
    }
    put(PresetItem, settings.presets.currentPreset());
    return section;
}

namespace {

// An unknown settings folder gives an empty path instead of a bare file name. SettingsStore takes
// an empty path as no file: load returns an empty section and save fails with kNoSettingsFolder.
std::string fileInSettingsFolder(std::string_view name)
{
    const std::string folder = settingsFolder();
    return folder.empty() ? std::string() : folder + '/' + std::string(name);
}

} // namespace

std::string terminalSettingsFile()
{
    return fileInSettingsFolder("Brevik_USB.conf");
}

// A separate file from the terminals' one, so the two have separate save locks.
std::string consoleSettingsFile()
{
    return fileInSettingsFolder("Maldrin_USB.conf");
}
