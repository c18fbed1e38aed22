// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/keys/front_panel.h"

#include "core/protocol/key_codes.h"

namespace keys {

namespace {

using K = FrontPanelKey;
constexpr KeyCategory L = KeyCategory::LeftGroup;
constexpr KeyCategory R = KeyCategory::RightGroup;

// The minus members of the pairs have no accelerator letter: Ctrl with the
// letter and the wheel reach them. The blanks set the caption off the triangle.
constexpr std::array<FrontPanelAction, kFrontPanelKeyCount> kActions{{
    {K::Input, "actInput", L, "&INPUT", "Alt+I", keycode::Input},
    {K::BandMinus, "actBandMinus", L, "BAND", "Ctrl+B", keycode::BandMinus},
    {K::BandPlus, "actBandPlus", L, "&BAND", "Alt+B", keycode::BandPlus},
    {K::Ant, "actAnt", L, "&ANT", "Alt+A", keycode::Ant},
    {K::LMinus, "actLMinus", L, "L      ", "Ctrl+L", keycode::LMinus},
    {K::LPlus, "actLPlus", L, "      &L", "Alt+L", keycode::LPlus},
    {K::CMinus, "actCMinus", L, "C      ", "Ctrl+C", keycode::CMinus},
    {K::CPlus, "actCPlus", L, "      &C", "Alt+C", keycode::CPlus},
    {K::Tune, "actTune", L, "T&UNE", "Alt+U", keycode::Tune},
    {K::Off, "actOff", R, "O&FF", "Alt+F", keycode::Off},
    {K::Power, "actPower", R, "&POWER", "Alt+P", keycode::Power},
    {K::Display, "actDisplay", R, "&DISPLAY", "Alt+D", keycode::Display},
    {K::Operate, "actOperate", R, "&OPERATE", "Alt+O", keycode::Operate},
    {K::CAT, "actCAT", R, "CA&T", "Alt+T", keycode::Cat},
    {K::LeftArrow, "actLeftArrow", R, "&-    ", "Alt+-", keycode::Left},
    {K::RightArrow, "actRightArrow", R, "    &+", "Alt++", keycode::Right},
    {K::Set, "actSet", R, "&SET", "Alt+S", keycode::Set},
    {K::On, "actOn", R, "O&N", "Alt+N", std::nullopt},
}};

// Stops the build when a row is out of place, because actionInfo uses the key's value as the
// index. With the BandMinus and BandPlus rows swapped, index 1 would hold key 2 and the assertion
// would fail.
constexpr bool tableIndexedByKey()
{
    for (std::size_t i = 0; i < kActions.size(); ++i) {
        if (static_cast<std::size_t>(kActions[i].key) != i)
            return false;
    }
    return true;
}
static_assert(tableIndexedByKey(), "the action table must follow FrontPanelKey");

// Holds each of the 18 keys once. A row left out would still compile: the last element would then
// be zero-initialised, which is Input.
constexpr std::array<FrontPanelKey, kFrontPanelKeyCount> kOrder{{
    K::Input,
    K::Ant,
    K::LMinus,
    K::LPlus,
    K::BandMinus,
    K::BandPlus,
    K::CMinus,
    K::CPlus,
    K::Tune,
    K::Set,
    K::LeftArrow,
    K::RightArrow,
    K::Display,
    K::Power,
    K::Operate,
    K::CAT,
    K::Off,
    K::On,
}};

// The character must be stored in upper case, since keyPressAction upper-cases its input before
// comparing.
struct CharRow {
    char32_t character;
    FrontPanelKey key;
};

// BandMinus, LMinus, CMinus and Off have no row, so keyPressAction cannot return them; 'F', for
// one, gives no key.
constexpr std::array<CharRow, 14> kCharacters{{
    {U'+', K::RightArrow},
    {U'-', K::LeftArrow},
    {U'A', K::Ant},
    {U'B', K::BandPlus},
    {U'C', K::CPlus},
    {U'D', K::Display},
    {U'I', K::Input},
    {U'L', K::LPlus},
    {U'N', K::On},
    {U'O', K::Operate},
    {U'P', K::Power},
    {U'S', K::Set},
    {U'T', K::CAT},
    {U'U', K::Tune},
}};

// ON is the one key without a code in the table, and chooseKeyCode returns earlier for it, so the
// fallback 0 is not sent.
std::uint8_t baseCode(FrontPanelKey key)
{
    return actionInfo(key).keyCode.value_or(0);
}

} // namespace

std::string_view categoryName(KeyCategory category)
{
    return category == KeyCategory::LeftGroup ? "LeftGroup" : "RightGroup";
}

const std::array<FrontPanelAction, kFrontPanelKeyCount> &frontPanelActionTable()
{
    return kActions;
}

const FrontPanelAction &actionInfo(FrontPanelKey key)
{
    // There is no range check: the key must be one of the 18 enumerators, or the index runs past
    // the array.
    return kActions[static_cast<std::size_t>(key)];
}

std::string_view keyName(FrontPanelKey key)
{
    // The view points into a string literal of the table, so it stays valid after the call. Every
    // name in the table must keep its three-letter prefix.
    std::string_view name = actionInfo(key).name;
    name.remove_prefix(3); // "act"
    return name;
}

// Compares with what keyName derives, so case and prefix count: "Input" finds a key, "input" and
// "actInput" do not.
std::optional<FrontPanelKey> keyByName(std::string_view name)
{
    for (const FrontPanelAction &action : kActions) {
        if (keyName(action.key) == name)
            return action.key;
    }
    return std::nullopt;
}

const std::array<FrontPanelKey, kFrontPanelKeyCount> &keyActionOrder()
{
    return kOrder;
}

Latches readLatches(const ModifierLatches *source)
{
    Latches latches;
    if (source == nullptr)
        return latches;
    latches.power = source->isLatched(Modifier::Power);
    latches.cat = source->isLatched(Modifier::CAT);
    latches.display = source->isLatched(Modifier::Display);
    latches.operate = source->isLatched(Modifier::Operate);
    return latches;
}

// A key or latch without a rule breaks out of the switch to the plain code, so Ant sends the same
// code whether POWER is latched or not. Only the DISPLAY and OPERATE combinations name a latch to
// release.
KeyChoice chooseKeyCode(FrontPanelKey key, const Latches &latches)
{
    switch (key) {
    case K::Input:
        if (latches.display)
            return {keycode::DisplayInput, Modifier::Display};
        break;
    case K::Tune:
        if (latches.operate)
            return {keycode::OperateTune, Modifier::Operate};
        break;
    // The order of the tests decides when several latches are down. With DISPLAY and POWER both
    // latched, this press gives DisplayCPlus; once DISPLAY has been released, the next gives
    // PowerCPlus.
    case K::CPlus:
        if (latches.display)
            return {keycode::DisplayCPlus, Modifier::Display};
        if (latches.power)
            return {keycode::PowerCPlus, std::nullopt};
        if (latches.cat)
            return {keycode::CatCPlus, std::nullopt};
        break;
    // DISPLAY has no rule for this key, so it is ignored and not released.
    case K::CMinus:
        if (latches.power)
            return {keycode::PowerCMinus, std::nullopt};
        if (latches.cat)
            return {keycode::CatCMinus, std::nullopt};
        break;
    case K::LPlus:
        if (latches.power)
            return {keycode::PowerLPlus, std::nullopt};
        if (latches.cat)
            return {keycode::CatLPlus, std::nullopt};
        break;
    case K::LMinus:
        if (latches.power)
            return {keycode::PowerLMinus, std::nullopt};
        if (latches.cat)
            return {keycode::CatLMinus, std::nullopt};
        break;
    case K::On:
        return {std::nullopt, std::nullopt};
    default:
        break;
    }
    return {baseCode(key), std::nullopt};
}

void executeFrontPanelKey(FrontPanelKey key, ModifierLatches *latches, KeySink &sink)
{
    const KeyChoice choice = chooseKeyCode(key, readLatches(latches));
    // ON is the only key that comes back without a code, so an empty code means power on.
    if (choice.keyCode)
        sink.sendKeyCode(*choice.keyCode);
    else
        sink.powerOn();
    // The combination is on the wire before the modifier lets go.
    if (choice.release && latches != nullptr)
        latches->releaseLatch(*choice.release);
}

std::optional<FrontPanelKey> keyPressAction(char32_t character)
{
    const char32_t upper = upperAscii(character);
    for (const CharRow &row : kCharacters) {
        if (row.character == upper)
            return row.key;
    }
    return std::nullopt;
}

char32_t acceleratorOf(std::string_view caption)
{
    // Comparing i + 1 with the size avoids size() - 1, which would wrap for an empty caption. A
    // lone '&' at the very end yields no accelerator.
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&')
            continue;
        // The cast keeps a byte above 127 from being sign-extended when it widens to char32_t.
        // "CA&T" gives 'T'.
        if (caption[i + 1] != '&')
            return upperAscii(static_cast<unsigned char>(caption[i + 1]));
        // Stepping over the second ampersand keeps it from being taken as a marker: in "A&&B&C"
        // the scan goes on at B and returns 'C'.
        ++i; // "&&" is a literal ampersand
    }
    return 0;
}

} // namespace keys
