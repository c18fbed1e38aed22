/*
 * Describes the front panel's keys in constant tables and decides which code a key sends.
 * ExecuteFrontPanelKey reads the latches, has ChooseKeyCode pick a code from that snapshot, passes
 * the result to the sink and lets go of a latch at the end. The choice itself has no side effects.
 * The remaining functions are lookups that map keys, characters and captions to one another.
 */
#include "front_panel.h"

namespace keys {

namespace {

using K = FrontPanelKey;
constexpr KeyCategory L = KeyCategory::LeftGroup;
constexpr KeyCategory R = KeyCategory::RightGroup;

// The minus members of the pairs have no accelerator letter: Ctrl with the
// letter and the wheel reach them. The blanks set the caption off the triangle.
constexpr std::array<FrontPanelAction, kFrontPanelKeyCount> kActions{{
    {K::Input, "actInput", L, "&INPUT", "Alt+I", 1},
    {K::BandMinus, "actBandMinus", L, "BAND", "Ctrl+B", 2},
    {K::BandPlus, "actBandPlus", L, "&BAND", "Alt+B", 3},
    {K::Ant, "actAnt", L, "&ANT", "Alt+A", 4},
    {K::LMinus, "actLMinus", L, "L      ", "Ctrl+L", 5},
    {K::LPlus, "actLPlus", L, "      &L", "Alt+L", 6},
    {K::CMinus, "actCMinus", L, "C      ", "Ctrl+C", 7},
    {K::CPlus, "actCPlus", L, "      &C", "Alt+C", 8},
    {K::Tune, "actTune", L, "T&UNE", "Alt+U", 9},
    {K::Off, "actOff", R, "O&FF", "Alt+F", 10},
    {K::Power, "actPower", R, "&POWER", "Alt+P", 11},
    {K::Display, "actDisplay", R, "&DISPLAY", "Alt+D", 12},
    {K::Operate, "actOperate", R, "&OPERATE", "Alt+O", 13},
    {K::CAT, "actCAT", R, "CA&T", "Alt+T", 14},
    {K::LeftArrow, "actLeftArrow", R, "&-    ", "Alt+-", 15},
    {K::RightArrow, "actRightArrow", R, "    &+", "Alt++", 16},
    {K::Set, "actSet", R, "&SET", "Alt+S", 17},
    {K::On, "actOn", R, "O&N", "Alt+N", std::nullopt},
}};

// Lets ActionInfo index by the key's value instead of searching. A row added out of enum order
// stops the build, where it would otherwise send another key's code.
constexpr bool TableIndexedByKey()
{
    for (std::size_t i = 0; i < kActions.size(); ++i) {
        if (static_cast<std::size_t>(kActions[i].key) != i)
            return false;
    }
    return true;
}
static_assert(TableIndexedByKey(), "the action table must follow FrontPanelKey");

// This order differs from the table's and drives the walks that enable and disable the actions, so
// each key must appear here. An entry left out would still compile: the array's tail would be
// filled with value 0, which is Input.
constexpr std::array<FrontPanelKey, kFrontPanelKeyCount> kOrder{{
    K::Input, K::Ant, K::LMinus, K::LPlus, K::BandMinus, K::BandPlus, K::CMinus, K::CPlus,
    K::Tune, K::Set, K::LeftArrow, K::RightArrow, K::Display, K::Power, K::Operate, K::CAT,
    K::Off, K::On,
}};

struct CharRow {
    char32_t character;
    FrontPanelKey key;
};

// Letters are stored in upper case because KeyPressAction folds its argument before comparing. A
// character without a row, such as F, gives no key.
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

// The 0 is for a row without a code, which is On; ChooseKeyCode returns before it gets here for
// that key.
std::uint8_t BaseCode(FrontPanelKey key)
{
    return ActionInfo(key).keyCode.value_or(0);
}

} // namespace

std::string_view CategoryName(KeyCategory category)
{
    return category == KeyCategory::LeftGroup ? "LeftGroup" : "RightGroup";
}

const std::array<FrontPanelAction, kFrontPanelKeyCount> &FrontPanelActionTable()
{
    return kActions;
}

const FrontPanelAction &ActionInfo(FrontPanelKey key)
{
    return kActions[static_cast<std::size_t>(key)];
}

const std::array<FrontPanelKey, kFrontPanelKeyCount> &KeyActionOrder()
{
    return kOrder;
}

Latches ReadLatches(const ModifierLatches *source)
{
    Latches latches;
    // Without a source nothing counts as latched, so keys send their base codes.
    if (source == nullptr)
        return latches;
    latches.power = source->IsLatched(Modifier::Power);
    latches.cat = source->IsLatched(Modifier::CAT);
    latches.display = source->IsLatched(Modifier::Display);
    latches.operate = source->IsLatched(Modifier::Operate);
    return latches;
}

// The order of the tests is the priority: C+ with Display and Power both latched gives 21, not 25,
// and with no latch it gives its table code 8. Display and Operate are returned for release and so
// serve one key, while Power and CAT combinations name no latch to release and can be repeated.
KeyChoice ChooseKeyCode(FrontPanelKey key, const Latches &latches)
{
    switch (key) {
    case K::Input:
        if (latches.display)
            return {19, Modifier::Display};
        break;
    case K::Tune:
        if (latches.operate)
            return {18, Modifier::Operate};
        break;
    case K::CPlus:
        if (latches.display)
            return {21, Modifier::Display};
        if (latches.power)
            return {25, std::nullopt};
        if (latches.cat)
            return {27, std::nullopt};
        break;
    case K::CMinus:
        if (latches.power)
            return {24, std::nullopt};
        if (latches.cat)
            return {26, std::nullopt};
        break;
    case K::LPlus:
        if (latches.power)
            return {29, std::nullopt};
        if (latches.cat)
            return {31, std::nullopt};
        break;
    case K::LMinus:
        if (latches.power)
            return {28, std::nullopt};
        if (latches.cat)
            return {30, std::nullopt};
        break;
    case K::On:
        // No code at all tells ExecuteFrontPanelKey to call PowerOn instead of sending one.
        return {std::nullopt, std::nullopt};
    default:
        break;
    }
    return {BaseCode(key), std::nullopt};
}

void ExecuteFrontPanelKey(FrontPanelKey key, ModifierLatches *latches, KeySink &sink)
{
    const KeyChoice choice = ChooseKeyCode(key, ReadLatches(latches));
    if (choice.keyCode)
        sink.SendKeyCode(*choice.keyCode);
    else
        sink.PowerOn();
    // The combination is on the wire before the modifier lets go.
    if (choice.release && latches != nullptr)
        latches->ReleaseLatch(*choice.release);
}

std::optional<FrontPanelKey> KeyPressAction(char32_t character)
{
    const char32_t upper = UpperAscii(character);
    for (const CharRow &row : kCharacters) {
        if (row.character == upper)
            return row.key;
    }
    return std::nullopt;
}

// "T&UNE" gives U, while "A&&B" gives 0 because the doubled ampersand is skipped. Comparing i + 1
// with the size keeps an empty caption and a trailing ampersand from reading past the end.
char32_t AcceleratorOf(std::string_view caption)
{
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&')
            continue;
        // The cast keeps a character above 127 from being sign-extended into a huge char32_t.
        if (caption[i + 1] != '&')
            return UpperAscii(static_cast<unsigned char>(caption[i + 1]));
        ++i; // "&&" is a literal ampersand
    }
    return 0;
}

} // namespace keys
