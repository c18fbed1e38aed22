// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The amplifier's front-panel keys as one table, and the rules that turn a key
// press into a KeyCode: the latching modifiers POWER, CAT, DISPLAY and OPERATE,
// the order in which the keys are enabled and disabled, and the characters the
// main window takes as keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace keys {

// In the order of the action table; the base KeyCode of every key but ON is its
// position plus one.
enum class FrontPanelKey : std::uint8_t {
    Input,
    BandMinus,
    BandPlus,
    Ant,
    LMinus,
    LPlus,
    CMinus,
    CPlus,
    Tune,
    Off,
    Power,
    Display,
    Operate,
    CAT,
    LeftArrow,
    RightArrow,
    Set,
    On,
};
inline constexpr std::size_t kFrontPanelKeyCount = 18;

// Left and right panel of the full keypad.
enum class KeyCategory : std::uint8_t { LeftGroup, RightGroup };
std::string_view categoryName(KeyCategory category);

struct FrontPanelAction {
    FrontPanelKey key;
    std::string_view name; // object name of the action, "actInput"
    KeyCategory category;
    std::string_view caption;            // '&' marks the accelerator letter; blanks pad it
    std::string_view hint;               // tooltip: names the keyboard accelerator
    std::optional<std::uint8_t> keyCode; // with no latch; ON has none
};

// Indexed by FrontPanelKey.
const std::array<FrontPanelAction, kFrontPanelKeyCount> &frontPanelActionTable();
const FrontPanelAction &actionInfo(FrontPanelKey key);

// The key's name for scripts and the browser panel: the action's name without "act"
// ("Input", "BandMinus", ..., "On").
std::string_view keyName(FrontPanelKey key);
// The key of that name, exactly as keyName gives it; none for any other text.
std::optional<FrontPanelKey> keyByName(std::string_view name);

// The order in which disableKeyActions and enableKeyActions walk the actions.
const std::array<FrontPanelKey, kFrontPanelKeyCount> &keyActionOrder();

// The four keys that double as latching modifiers.
enum class Modifier : std::uint8_t { Power, CAT, Display, Operate };

struct Latches {
    bool power = false;
    bool cat = false;
    bool display = false;
    bool operate = false;
};

// Where the latches live (the down flags of the full keypad's modifier buttons).
class ModifierLatches
{
public:
    virtual ~ModifierLatches() = default;
    virtual bool isLatched(Modifier modifier) const = 0;
    // Down off, then group index 0.
    virtual void releaseLatch(Modifier modifier) = 0;
};

// No source (no full keypad yet): nothing latched.
Latches readLatches(const ModifierLatches *source);

struct KeyChoice {
    std::optional<std::uint8_t> keyCode; // none: the ON key, which sends no frame
    std::optional<Modifier> release;     // one-shot latch to release once the frame is out
};

// First matching rule wins; POWER and CAT are never released here.
KeyChoice chooseKeyCode(FrontPanelKey key, const Latches &latches);

// What executing a key needs from the terminal.
class KeySink
{
public:
    virtual ~KeySink() = default;
    virtual void sendKeyCode(std::uint8_t keyCode) = 0;
    virtual void powerOn() = 0;
};

// Reads the latches at this moment, sends the frame (or powers on), then
// releases a one-shot latch.
void executeFrontPanelKey(FrontPanelKey key, ModifierLatches *latches, KeySink &sink);

// The main window's character table; the character is upper-cased first.
// Control characters and anything outside the table give no key.
std::optional<FrontPanelKey> keyPressAction(char32_t character);

// The character after '&' in a caption, upper-cased; 0 when the caption has none.
char32_t acceleratorOf(std::string_view caption);

// 'a'..'z' to 'A'..'Z'; every other character unchanged.
constexpr char32_t upperAscii(char32_t c)
{
    return (c >= U'a' && c <= U'z') ? c - U'a' + U'A' : c;
}

} // namespace keys
