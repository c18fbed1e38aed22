// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The key rules without a window: codes, latches, character, key, wheel and lamp tables.
#include "core/keys/front_panel.h"
#include "core/keys/keypad_key_map.h"
#include "core/keys/lamp_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace keys;
using K = FrontPanelKey;

namespace {

// Checks the front panel's key rules by comparing tables of expected results with what the key
// functions return. A key and the latched modifiers go into chooseKeyCode, which yields a code and
// possibly a latch to release, and executeFrontPanelKey carries that choice out against a Recorder
// that plays both the link and the latches. Further tables cover characters, virtual keys with and
// without Ctrl, wheel steps and lamp masks. Most tests walk a list of rows and add the key name,
// the key code or the mask to a failure message, so one run shows which rows disagree.
std::string Name(K key)
{
    return std::string(actionInfo(key).name);
}

// The base codes hold with no modifier latched. On is the one key without a code, because it
// reaches the sink through powerOn instead.
TEST(FrontPanelTable, UnlatchedCodesRunOneToSeventeenAndOnHasNone)
{
    const std::vector<std::pair<K, int>> expected = {
        {K::Input, 1},       {K::BandMinus, 2}, {K::BandPlus, 3}, {K::Ant, 4},  {K::LMinus, 5},
        {K::LPlus, 6},       {K::CMinus, 7},    {K::CPlus, 8},    {K::Tune, 9}, {K::Off, 10},
        {K::Power, 11},      {K::Display, 12},  {K::Operate, 13}, {K::CAT, 14}, {K::LeftArrow, 15},
        {K::RightArrow, 16}, {K::Set, 17},
    };
    for (const auto &[key, code] : expected) {
        const KeyChoice choice = chooseKeyCode(key, Latches{});
        // The assertion stops the test here because dereferencing an empty optional on the next
        // line would be undefined.
        ASSERT_TRUE(choice.keyCode.has_value()) << Name(key);
        EXPECT_EQ(*choice.keyCode, code) << Name(key);
        EXPECT_FALSE(choice.release.has_value()) << Name(key);
    }
    EXPECT_FALSE(chooseKeyCode(K::On, Latches{}).keyCode.has_value());
}

// The accelerator is read out of the caption itself, so editing a caption can change which letter
// activates a key. The nonzero accelerators in the rows are all different; a new caption must not
// reuse one.
TEST(FrontPanelTable, AcceleratorsAndCategoriesFollowTheCaptions)
{
    struct Row {
        K key;
        char32_t accelerator;
        KeyCategory category;
    };
    const KeyCategory L = KeyCategory::LeftGroup;
    const KeyCategory R = KeyCategory::RightGroup;
    // An accelerator of 0 means the caption marks no letter. That is the case for the minus halves
    // of the Band, L and C pairs, whose plus halves carry the letter.
    const std::vector<Row> rows = {
        {K::Input, U'I', L},      {K::BandMinus, 0, L}, {K::BandPlus, U'B', L},
        {K::Ant, U'A', L},        {K::LMinus, 0, L},    {K::LPlus, U'L', L},
        {K::CMinus, 0, L},        {K::CPlus, U'C', L},  {K::Tune, U'U', L},
        {K::Off, U'F', R},        {K::Power, U'P', R},  {K::Display, U'D', R},
        {K::Operate, U'O', R},    {K::CAT, U'T', R},    {K::LeftArrow, U'-', R},
        {K::RightArrow, U'+', R}, {K::Set, U'S', R},    {K::On, U'N', R},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(acceleratorOf(actionInfo(row.key).caption), row.accelerator) << Name(row.key);
        EXPECT_EQ(actionInfo(row.key).category, row.category) << Name(row.key);
    }
    // The padding keeps the caption off the triangle; losing it shifts the text.
    EXPECT_EQ(actionInfo(K::LMinus).caption, "L      ");
    EXPECT_EQ(actionInfo(K::CPlus).caption, "      &C");
    EXPECT_EQ(actionInfo(K::LeftArrow).caption, "&-    ");
    EXPECT_EQ(actionInfo(K::RightArrow).caption, "    &+");
    // A doubled ampersand is a literal one and marks nothing, and a final ampersand has no
    // character to mark. In "x&&&y" the first two form the literal and the third marks y, which
    // comes back in upper case.
    EXPECT_EQ(acceleratorOf("a&&b"), 0u);
    EXPECT_EQ(acceleratorOf("trailing&"), 0u);
    EXPECT_EQ(acceleratorOf("x&&&y"), U'Y');
}

TEST(FrontPanelTable, KeyNamesRoundTripAndNothingElseMatches)
{
    // These literals pin the spelling. The round trip below would also pass if both directions
    // agreed on a wrong name.
    EXPECT_EQ(keys::keyName(keys::FrontPanelKey::Input), "Input");
    EXPECT_EQ(keys::keyName(keys::FrontPanelKey::CAT), "CAT");
    EXPECT_EQ(keys::keyName(keys::FrontPanelKey::On), "On");
    for (const keys::FrontPanelAction &action : keys::frontPanelActionTable())
        EXPECT_EQ(keys::keyByName(keys::keyName(action.key)), action.key) << action.name;
    // Names are exact: no case folding, no action prefix, no code numbers.
    for (const char *other : {"", "input", "actInput", "Input ", "1", "CallSign", "Terminate"})
        EXPECT_FALSE(keys::keyByName(other).has_value()) << other;
}

TEST(FrontPanelTable, DisableOrderCoversEveryKeyOnce)
{
    // One counter per key: after the loop a 0 means a key was left out and a 2 means it is listed
    // twice.
    std::vector<int> seen(kFrontPanelKeyCount, 0);
    // The enum value serves as an unchecked index, so the keys' values must run from 0 to
    // kFrontPanelKeyCount - 1.
    for (K key : keyActionOrder())
        ++seen[static_cast<std::size_t>(key)];
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], 1) << i;
    EXPECT_EQ(keyActionOrder().front(), K::Input);
    EXPECT_EQ(keyActionOrder().back(), K::On);
}

// One row of the modifier table: a key pressed under the given latches, the code it must yield and
// the latch that must drop afterwards.
struct LatchCase {
    K key;
    Latches latches;
    int code;
    // Empty when the press leaves the latches as they are.
    std::optional<Modifier> release;
};

constexpr Latches kNone{};
// The initialisers are positional: power, CAT, display, operate. Reordering the members of Latches
// would silently change what these constants mean.
constexpr Latches kPower{true, false, false, false};
constexpr Latches kCat{false, true, false, false};
constexpr Latches kDisplay{false, false, true, false};
constexpr Latches kOperate{false, false, false, true};
constexpr Latches kAll{true, true, true, true};

// A latch matters only to keys that have a rule for it; with any other latch the base code comes
// back. Display and Operate are named for release when they changed the code, while Power and CAT
// change codes without being released.
TEST(ChooseKeyCode, ModifierCombinations)
{
    // The rows with several latches fix the precedence. C+ yields 21 for Display, 25 for Power and
    // 27 for CAT; with all latched it yields 21, so Display wins, and with Power and CAT together
    // it yields 25, so Power comes before CAT.
    const std::vector<LatchCase> cases = {
        {K::Input, kDisplay, 19, Modifier::Display},
        {K::Input, kPower, 1, {}},
        {K::Input, kOperate, 1, {}},
        {K::Tune, kOperate, 18, Modifier::Operate},
        {K::Tune, kDisplay, 9, {}},
        {K::Tune, kPower, 9, {}},
        {K::CPlus, kDisplay, 21, Modifier::Display},
        {K::CPlus, kPower, 25, {}},
        {K::CPlus, kCat, 27, {}},
        {K::CPlus, kOperate, 8, {}},
        {K::CPlus, kAll, 21, Modifier::Display},
        {K::CPlus, Latches{true, true, false, false}, 25, {}},
        {K::CMinus, kPower, 24, {}},
        {K::CMinus, kCat, 26, {}},
        {K::CMinus, kDisplay, 7, {}},
        {K::LPlus, kPower, 29, {}},
        {K::LPlus, kCat, 31, {}},
        {K::LPlus, kOperate, 6, {}},
        {K::LPlus, kDisplay, 6, {}},
        {K::LMinus, kPower, 28, {}},
        {K::LMinus, kCat, 30, {}},
        {K::LMinus, kDisplay, 5, {}},
        {K::LMinus, Latches{true, true, false, false}, 28, {}},
        // Keys without rules ignore every latch, their own included.
        {K::Power, kPower, 11, {}},
        {K::Display, kDisplay, 12, {}},
        {K::Operate, kOperate, 13, {}},
        {K::CAT, kCat, 14, {}},
        {K::BandPlus, kAll, 3, {}},
        {K::RightArrow, kAll, 16, {}},
        {K::Off, kAll, 10, {}},
        {K::Set, kNone, 17, {}},
    };
    for (const LatchCase &c : cases) {
        const KeyChoice choice = chooseKeyCode(c.key, c.latches);
        // Comparing whole optionals makes a missing code an ordinary mismatch, with no dereference
        // to guard.
        EXPECT_EQ(choice.keyCode, std::optional<std::uint8_t>(c.code)) << Name(c.key);
        EXPECT_EQ(choice.release, c.release) << Name(c.key);
    }
    // Even with all four latches set, no rule gives On a code.
    EXPECT_FALSE(chooseKeyCode(K::On, kAll).keyCode.has_value());
}

// Records what reaches the link and the latches, in order.
class Recorder : public KeySink, public ModifierLatches
{
public:
    // Tests set these flags directly to latch a modifier; releaseLatch changes them during a run,
    // so a later key press sees the effect of an earlier one.
    Latches latches;
    std::vector<std::string> events;

    void sendKeyCode(std::uint8_t keyCode) override
    {
        events.push_back("send " + std::to_string(keyCode));
    }
    void powerOn() override { events.push_back("power on"); }
    bool isLatched(Modifier m) const override
    {
        switch (m) {
        case Modifier::Power:
            return latches.power;
        case Modifier::CAT:
            return latches.cat;
        case Modifier::Display:
            return latches.display;
        case Modifier::Operate:
            return latches.operate;
        }
        // Reached only by a value that matches none of the cases, which then counts as not
        // latched.
        return false;
    }
    void releaseLatch(Modifier m) override
    {
        // The event is logged for whichever modifier is passed, so an unwanted release of Power or
        // CAT would show up in the list although their flags are left alone below.
        events.push_back("release " + std::to_string(static_cast<int>(m)));
        if (m == Modifier::Display)
            latches.display = false;
        if (m == Modifier::Operate)
            latches.operate = false;
    }
};

// The order matters to the record: the code that depends on the latch is sent first, then the
// latch drops. The second Input therefore finds Display released and sends the plain code 1
// instead of 19.
TEST(ExecuteFrontPanelKey, FrameGoesOutBeforeTheOneShotLatchIsReleased)
{
    Recorder r;
    r.latches.display = true;
    // The same object is passed as latches and as sink, so sends and releases land in one list and
    // their relative order can be compared.
    executeFrontPanelKey(K::Input, &r, r);
    executeFrontPanelKey(K::Input, &r, r);
    r.latches.operate = true;
    executeFrontPanelKey(K::Tune, &r, r);
    // The number is taken from the enum, so the expectation does not depend on how Modifier is
    // numbered.
    const std::string display = std::to_string(static_cast<int>(Modifier::Display));
    const std::string operate = std::to_string(static_cast<int>(Modifier::Operate));
    EXPECT_EQ(r.events, (std::vector<std::string>{"send 19", "release " + display, "send 1",
                                                  "send 18", "release " + operate}));
}

// Power changes L+ from 6 to 29 on each of three presses and no release is recorded between them.
// On then calls powerOn and sends no code, even while Power is latched.
TEST(ExecuteFrontPanelKey, StickyLatchesStayAndOnPowersOn)
{
    Recorder r;
    r.latches.power = true;
    for (int i = 0; i < 3; ++i)
        executeFrontPanelKey(K::LPlus, &r, r);
    executeFrontPanelKey(K::On, &r, r);
    EXPECT_EQ(r.events, (std::vector<std::string>{"send 29", "send 29", "send 29", "power on"}));
    EXPECT_TRUE(r.latches.power);

    Recorder noLatches;
    // A null latch pointer is accepted and counts as nothing latched, so C+ sends its base code 8.
    executeFrontPanelKey(K::CPlus, nullptr, noLatches);
    EXPECT_EQ(noLatches.events, std::vector<std::string>{"send 8"});
}

// Letters match in either case. The table of characters is not the same as the accelerators: F is
// the accelerator of Off, yet typing it gives no key, so Off cannot be reached this way.
TEST(KeyPressAction, CharacterTable)
{
    // The rows with an empty key also hold that control characters, a space, the null character
    // and a letter outside ASCII are ignored.
    const std::vector<std::pair<char32_t, std::optional<K>>> cases = {
        {U'+', K::RightArrow},
        {U'-', K::LeftArrow},
        {U'a', K::Ant},
        {U'B', K::BandPlus},
        {U'c', K::CPlus},
        {U'D', K::Display},
        {U'i', K::Input},
        {U'l', K::LPlus},
        {U'L', K::LPlus},
        {U'n', K::On},
        {U'O', K::Operate},
        {U'p', K::Power},
        {U's', K::Set},
        {U't', K::CAT},
        {U'U', K::Tune},
        {U'f', {}},
        {U'F', {}},
        {U'k', {}},
        {U'=', {}},
        {U' ', {}},
        {0x0C, {}},
        {0x02, {}},
        {U'\u00E4', {}},
        {0, {}},
    };
    for (const auto &[character, key] : cases)
        EXPECT_EQ(keyPressAction(character), key) << static_cast<unsigned>(character);
}

// One row of a virtual key table: the code and the Ctrl state going in, the operation and button
// coming out.
struct KeyTableCase {
    // Letters are given as upper-case character constants. A lower-case 'b' is a different number,
    // 98, and is expected to match nothing.
    int vk;
    bool ctrl;
    ButtonOp op;
    K button;
};

// Takes the table as a function pointer, so the same check serves key down and key up of both
// keypads.
void CheckTable(ButtonStep (*table)(int, bool), const std::vector<KeyTableCase> &cases)
{
    for (const KeyTableCase &c : cases) {
        const ButtonStep step = table(c.vk, c.ctrl);
        EXPECT_EQ(step.op, c.op) << c.vk << (c.ctrl ? " ctrl" : "");
        // With None there is no button to act on, so the button is not compared and a None row may
        // name any key.
        if (c.op != ButtonOp::None) {
            EXPECT_EQ(step.button, c.button) << c.vk << (c.ctrl ? " ctrl" : "");
        }
    }
}

TEST(KeypadTables, fullKeypadKeyDown)
{
    using O = ButtonOp;
    // Ctrl has three effects on key down. B, C and L switch to the minus key of their pair and
    // execute at once; A, D, P and 187 do nothing; S and U press as they do without Ctrl.
    CheckTable(
        fullKeypadKeyDown,
        {
            {'A', false, O::Press, K::Ant},        {'A', true, O::None, K::Ant},
            {'B', false, O::Press, K::BandPlus},   {'B', true, O::PressAndExecute, K::BandMinus},
            {'C', false, O::Press, K::CPlus},      {'C', true, O::PressAndExecute, K::CMinus},
            {'D', false, O::Press, K::Display},    {'D', true, O::None, K::Display},
            {'I', false, O::Press, K::Input},      {'L', true, O::PressAndExecute, K::LMinus},
            {'L', false, O::Press, K::LPlus},      {'N', false, O::Press, K::On},
            {'O', false, O::Press, K::Operate},    {'P', false, O::Press, K::Power},
            {'P', true, O::None, K::Power},        {'S', true, O::Press, K::Set},
            {'T', false, O::Press, K::CAT},        {'U', true, O::Press, K::Tune},
            {107, false, O::Press, K::RightArrow}, {187, false, O::Press, K::RightArrow},
            {187, true, O::None, K::RightArrow},   {109, false, O::Press, K::LeftArrow},
            {189, false, O::Press, K::LeftArrow},  {'F', false, O::None, K::Off},
            {'K', false, O::None, K::Off},         {'E', false, O::None, K::Off},
            {0, false, O::None, K::Off},           {'b', false, O::None, K::Off},
        });
}

TEST(KeypadTables, fullKeypadKeyUp)
{
    using O = ButtonOp;
    // The minus keys are released under Ctrl just as they were pressed. For D, O, P and T, Ctrl
    // turns the release into a toggle: Ctrl+P does nothing on key down and toggles Power on key
    // up.
    CheckTable(fullKeypadKeyUp, {
                                    {'A', true, O::Release, K::Ant},
                                    {'B', false, O::Release, K::BandPlus},
                                    {'B', true, O::Release, K::BandMinus},
                                    {'C', true, O::Release, K::CMinus},
                                    {'D', false, O::Release, K::Display},
                                    {'D', true, O::Toggle, K::Display},
                                    {'O', false, O::Release, K::Operate},
                                    {'O', true, O::Toggle, K::Operate},
                                    {'P', false, O::Release, K::Power},
                                    {'P', true, O::Toggle, K::Power},
                                    {'T', false, O::Release, K::CAT},
                                    {'T', true, O::Toggle, K::CAT},
                                    {'L', true, O::Release, K::LMinus},
                                    {'S', true, O::Release, K::Set},
                                    {107, true, O::Release, K::RightArrow},
                                    {189, false, O::Release, K::LeftArrow},
                                    {'F', false, O::None, K::Off},
                                    {'F', true, O::None, K::Off},
                                });
}

// The keys are A, D, I, N, O, P and U. Codes that the full keypad knows, such as B, C, L, S, T,
// 187 and 189, must yield None here, so the two tables cannot simply be shared.
TEST(KeypadTables, BasicKeypadKnowsSevenKeys)
{
    using O = ButtonOp;
    CheckTable(basicKeypadKeyDown, {
                                       {'A', false, O::Press, K::Ant},
                                       {'A', true, O::None, K::Ant},
                                       {'D', false, O::Press, K::Display},
                                       {'I', false, O::Press, K::Input},
                                       {'N', false, O::Press, K::On},
                                       {'O', false, O::Press, K::Operate},
                                       {'P', false, O::Press, K::Power},
                                       {'P', true, O::None, K::Power},
                                       {'U', true, O::Press, K::Tune},
                                       {'B', false, O::None, K::Off},
                                       {'C', true, O::None, K::Off},
                                       {'L', false, O::None, K::Off},
                                       {'S', false, O::None, K::Off},
                                       {'T', false, O::None, K::Off},
                                       {187, false, O::None, K::Off},
                                       {189, false, O::None, K::Off},
                                       {'F', false, O::None, K::Off},
                                   });
    // Ctrl does not toggle on this keypad: P and D give a plain Release with Ctrl held, where the
    // full keypad gives Toggle.
    CheckTable(basicKeypadKeyUp, {
                                     {'P', true, O::Release, K::Power},
                                     {'D', true, O::Release, K::Display},
                                     {'U', false, O::Release, K::Tune},
                                     {'T', true, O::None, K::Off},
                                 });
}

// The direction alone picks the half of the pair: down gives the plus key and up the minus key,
// whichever of the two is under the pointer. A key outside the pairs, or no key at all, gives
// nothing.
TEST(Wheel, PairsStepByTheirPlusAndMinusMembers)
{
    using D = WheelDirection;
    const std::vector<std::tuple<std::optional<K>, D, std::optional<K>>> cases = {
        {K::BandMinus, D::Down, K::BandPlus},   {K::BandPlus, D::Down, K::BandPlus},
        {K::BandMinus, D::Up, K::BandMinus},    {K::BandPlus, D::Up, K::BandMinus},
        {K::LMinus, D::Down, K::LPlus},         {K::LPlus, D::Up, K::LMinus},
        {K::CPlus, D::Down, K::CPlus},          {K::CMinus, D::Up, K::CMinus},
        {K::LeftArrow, D::Down, K::RightArrow}, {K::RightArrow, D::Up, K::LeftArrow},
        {std::nullopt, D::Down, std::nullopt},  {K::Input, D::Up, std::nullopt},
        {K::Power, D::Down, std::nullopt},
    };
    for (const auto &[hovered, direction, expected] : cases)
        EXPECT_EQ(wheelAction(hovered, direction), expected);
}

// The accumulator returns whole notches of 120 and keeps the rest, with its sign, for the next
// call. Three steps of 40 make one notch; -250 makes -2 and leaves -10, which a following 10
// cancels.
TEST(Wheel, AccumulatesToWholeNotches)
{
    WheelAccumulator acc;
    EXPECT_EQ(acc.add(40), 0);
    EXPECT_EQ(acc.add(40), 0);
    EXPECT_EQ(acc.add(40), 1);
    EXPECT_EQ(acc.add(-120), -1);
    EXPECT_EQ(acc.add(240), 2);
    EXPECT_EQ(acc.add(-250), -2);
    EXPECT_EQ(acc.pending(), -10);
    EXPECT_EQ(acc.add(10), 0);
    EXPECT_EQ(acc.pending(), 0);
    EXPECT_EQ(acc.add(119), 0);
    // The 119 still pending plus INT_MAX does not fit in an int, so the expected value is computed
    // in long long: 2147483766 / 120 is 17895698, with 6 left over.
    EXPECT_EQ(acc.add(INT_MAX), (INT_MAX + 119LL) / 120);
    EXPECT_LT(acc.pending(), WheelAccumulator::kNotch);
}

// The expected state of the six lamps, in the order in which the test copies them into an array.
struct Lit {
    bool al, tune, set, op, tx, on;
};

TEST(Lamps, FullKeypadMaskBits)
{
    // TX needs two bits: 0x18 lights OP and TX, 0x10 lights OP alone, and 0x08 lights nothing.
    // 0x06 lights no lamp either.
    const std::vector<std::pair<std::uint8_t, Lit>> cases = {
        {0x00, {false, false, false, false, false, false}},
        {0xFF, {true, true, true, true, true, true}},
        {0x10, {false, false, false, true, false, false}},
        {0x18, {false, false, false, true, true, false}},
        {0x08, {false, false, false, false, false, false}},
        {0x06, {false, false, false, false, false, false}},
        {static_cast<std::uint8_t>(~0xFE), {false, false, false, false, false, true}},
        {0xA0, {true, false, true, false, false, false}},
        {0x40, {false, true, false, false, false, false}},
    };
    const auto &lamps = fullKeypadLamps();
    for (const auto &[mask, lit] : cases) {
        // Matched to the lamps by position, so the order here must be that of fullKeypadLamps.
        const bool expected[6] = {lit.al, lit.tune, lit.set, lit.op, lit.tx, lit.on};
        for (std::size_t i = 0; i < lamps.size(); ++i) {
            const LampLook look = lookFor(lamps[i], mask);
            EXPECT_EQ(look, expected[i] ? lamps[i].lit : lamps[i].unlit)
                << lamps[i].name << " mask " << int(mask);
            EXPECT_EQ(look.text, expected[i] ? colour::Black : colour::Silver);
        }
    }
    // Confirms that index 4 is the TX lamp before its colours are checked below.
    EXPECT_EQ(lamps[4].name, "stTX");
    EXPECT_EQ(lookFor(lamps[4], 0x18), (LampLook{colour::Red, colour::Black}));
    EXPECT_EQ(lookFor(lamps[4], 0x00), (LampLook{colour::Maroon, colour::Silver}));
}

// The OP strip has three states where the others have two: 0x18 makes it red, 0x10 alone yellow,
// and without 0x10 it stays olive, even when 0x08 is set. 0x20 changes none of the four strips.
TEST(Lamps, BasicKeypadStrips)
{
    using namespace colour;
    // AL, TUNE, OP, ON.
    const std::vector<std::pair<std::uint8_t, std::array<std::uint32_t, 4>>> cases = {
        {0x18, {Maroon, Olive, Red, Green}},   {0x10, {Maroon, Olive, Yellow, Green}},
        {0x08, {Maroon, Olive, Olive, Green}}, {0x20, {Maroon, Olive, Olive, Green}},
        {0xFF, {Red, Yellow, Red, Lime}},      {0xC1, {Red, Yellow, Olive, Lime}},
    };
    const auto &strips = basicKeypadStrips();
    for (const auto &[mask, colours] : cases) {
        for (std::size_t i = 0; i < strips.size(); ++i)
            EXPECT_EQ(colourFor(strips[i], mask), colours[i]) << strips[i].name << " " << int(mask);
    }
}

} // namespace
