// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Both keypad windows: layout, lamps, modifier buttons, keys while focused,
// the wheel, closing.
#include "core/keys/lamp_table.h"
#include "support/keypad_test_support.h"

#include <QFrame>

#include <gtest/gtest.h>

namespace {

using K = keys::FrontPanelKey;
using M = keys::Modifier;
namespace c = keys::colour;

// The colour constants hold red in the lowest byte and blue in the third, the reverse of Qt's
// usual order. 0x0000FF becomes red 255, with green and blue at 0.
QColor Bgr(std::uint32_t bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

class KeypadWindowsTest : public ::testing::Test
{
protected:
    Terminal t;

    void SetUp() override { t.GoOnline(); }

    void ShowFull()
    {
        t.actions.actKeypad()->trigger();
        // A failed ASSERT leaves only this helper, not the test that called it, so the test would
        // go on with a hidden window.
        ASSERT_TRUE(t.keyForm.isVisible());
    }
    void ShowBasic()
    {
        t.actions.actJKeypad()->trigger();
        ASSERT_TRUE(t.jKeypad.isVisible());
    }
};

TEST_F(KeypadWindowsTest, FullKeypadLayout)
{
    EXPECT_EQ(t.keyForm.windowTitle(), QStringLiteral("Quorvel_2 - Keypad "));
    EXPECT_EQ(t.keyForm.size(), QSize(508, 152));
    EXPECT_TRUE(t.keyForm.windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(t.keyForm.findChild<QFrame *>("pnlRight")->geometry(), QRect(260, 11, 242, 132));
    struct Row {
        const char *name;
        const char *panel;
        QPoint at;
        K key;
    };
    // A sample from both panels and all three button rows. Positions count from the panel's
    // corner, not the window's, which is why the parent is checked as well.
    const std::vector<Row> rows = {
        {"sb_Input", "pnlLeft", {9, 16}, K::Input},
        {"sb_CPlus", "pnlLeft", {177, 57}, K::CPlus},
        {"sb_Tune", "pnlLeft", {149, 97}, K::Tune},
        {"sb_Left", "pnlRight", {65, 16}, K::LeftArrow},
        {"sb_OFF", "pnlRight", {177, 57}, K::Off},
        {"sb_Operate", "pnlRight", {37, 97}, K::Operate},
    };
    for (const Row &row : rows) {
        auto *b = t.keyForm.findChild<SpeedButton *>(row.name);
        ASSERT_NE(b, nullptr) << row.name;
        EXPECT_EQ(b->parent()->objectName(), QLatin1String(row.panel)) << row.name;
        EXPECT_EQ(b->geometry(), QRect(row.at, QSize(56, 22))) << row.name;
        EXPECT_EQ(b->action(), t.Action(row.key)) << row.name;
    }
    // findChildren searches through all levels, so this counts the buttons of both panels and
    // would notice an extra one that the sample misses.
    EXPECT_EQ(t.keyForm.findChildren<SpeedButton *>().size(), 18);
    EXPECT_EQ(t.Full(K::On)->captionColour(), Bgr(c::Green));
    EXPECT_EQ(t.Full(K::Off)->captionColour(), Bgr(c::Red));
    EXPECT_EQ(t.Full(K::LeftArrow)->glyph(), SpeedButton::Glyph::LeftTriangle);
    EXPECT_EQ(t.keyForm.findChild<QLabel *>("stTX")->geometry(), QRect(187, 100, 40, 15));
}

TEST_F(KeypadWindowsTest, CreatedAtTheSavedPlaceAndVisibleWhenChecked)
{
    EXPECT_EQ(t.keyForm.pos(), QPoint(30, 40));
    EXPECT_EQ(t.jKeypad.pos(), QPoint(30, 40));
    EXPECT_FALSE(t.keyForm.isVisible());

    FakeKeypadHost host;
    host.savedLeft = 300;
    host.savedTop = 200;
    FrontPanelActions actions(host);
    // Checked before the windows exist, so the basic keypad has to read the state while it is
    // being built. The full keypad, whose action is unchecked, must stay hidden.
    actions.actJKeypad()->setChecked(true);
    FullKeypadWindow form(actions, host);
    BasicKeypadWindow basic(actions, host);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(basic.isVisible());
    EXPECT_EQ(basic.pos(), QPoint(300, 200));
}

TEST_F(KeypadWindowsTest, FullKeypadLamps)
{
    struct Case {
        std::uint8_t mask;
        std::vector<const char *> lit;
    };
    // TX needs two bits: 0x08 alone lights nothing, while 0x18 lights stTX together with stOP. The
    // last mask is 0x01; the cast is needed because ~ widens its operand to int and would
    // otherwise give a negative value.
    const std::vector<Case> cases = {
        {0x00, {}},       {0xFF, {"stALARM", "stTUNE", "stSET", "stOP", "stTX", "stON"}},
        {0x10, {"stOP"}}, {0x18, {"stOP", "stTX"}},
        {0x08, {}},       {static_cast<std::uint8_t>(~0xFE), {"stON"}},
    };
    for (const Case &cs : cases) {
        t.keyForm.updateLamps(cs.mask);
        // Goes through the whole lamp table and not just the lit names, so a lamp that lights up
        // without being listed fails too.
        for (const keys::FullLamp &lamp : keys::fullKeypadLamps()) {
            const std::string name(lamp.name);
            const bool lit =
                std::find_if(cs.lit.begin(), cs.lit.end(), [&](const char *n) { return name == n; })
                != cs.lit.end();
            const keys::LampLook look = lit ? lamp.lit : lamp.unlit;
            EXPECT_EQ(LampBack(&t.keyForm, name.c_str()), Bgr(look.back))
                << name << " mask " << int(cs.mask);
            EXPECT_EQ(LampText(&t.keyForm, name.c_str()), Bgr(lit ? c::Black : c::Silver))
                << name << " mask " << int(cs.mask);
        }
    }
    // Unlit is a dark background with silver text, lit a bright one with black.
    t.keyForm.updateLamps(0);
    EXPECT_EQ(LampBack(&t.keyForm, "stTX"), Bgr(c::Maroon));
    t.keyForm.updateLamps(0x18);
    EXPECT_EQ(LampBack(&t.keyForm, "stTX"), Bgr(c::Red));
}

TEST_F(KeypadWindowsTest, BasicKeypadLampStrips)
{
    struct Case {
        std::uint8_t mask;
        std::uint32_t alarm, tune, op, on;
    };
    // One strip shows both OP and TX: red for 0x18, yellow for 0x10, and still unlit for 0x08
    // alone. 0x20 leaves all four strips unlit, and 0xC1 lights the other three.
    const std::vector<Case> cases = {
        {0x18, c::Maroon, c::Olive, c::Red, c::Green},
        {0x10, c::Maroon, c::Olive, c::Yellow, c::Green},
        {0x08, c::Maroon, c::Olive, c::Olive, c::Green},
        {0x20, c::Maroon, c::Olive, c::Olive, c::Green},
        {0xC1, c::Red, c::Yellow, c::Olive, c::Lime},
    };
    for (const Case &cs : cases) {
        t.jKeypad.updateLamps(cs.mask);
        EXPECT_EQ(LampBack(&t.jKeypad, "stALARM"), Bgr(cs.alarm)) << int(cs.mask);
        EXPECT_EQ(LampBack(&t.jKeypad, "stTUNE"), Bgr(cs.tune)) << int(cs.mask);
        EXPECT_EQ(LampBack(&t.jKeypad, "stOP"), Bgr(cs.op)) << int(cs.mask);
        EXPECT_EQ(LampBack(&t.jKeypad, "stON"), Bgr(cs.on)) << int(cs.mask);
    }
    EXPECT_EQ(t.jKeypad.windowTitle(), QStringLiteral("Quorvel_USB: JKeypad"));
    EXPECT_EQ(t.jKeypad.size(), QSize(143, 169));
    EXPECT_EQ(t.jKeypad.findChild<SpeedButton *>("SpeedButton1")->action(), t.Action(K::Off));
    EXPECT_EQ(t.jKeypad.findChildren<SpeedButton *>().size(), 8);
}

TEST_F(KeypadWindowsTest, RightClicksLatchOneModifierAtATime)
{
    Click(t.Full(K::Power), Qt::RightButton);
    EXPECT_TRUE(t.Latched(M::Power));
    Click(t.Full(K::CAT), Qt::RightButton);
    EXPECT_TRUE(t.Latched(M::CAT));
    EXPECT_FALSE(t.Latched(M::Power));
    // The second right click on the same button takes the latch off again, while a click on
    // another modifier moves it there.
    Click(t.Full(K::CAT), Qt::RightButton);
    EXPECT_FALSE(t.Latched(M::CAT));
    EXPECT_TRUE(t.host.take().empty()) << "right clicks send nothing";
}

TEST_F(KeypadWindowsTest, LeftClickOnALatchedModifierSendsItsOwnCode)
{
    const std::vector<std::pair<K, int>> modifiers = {
        {K::Display, 12}, {K::Power, 11}, {K::CAT, 14}, {K::Operate, 13}};
    for (const auto &[key, code] : modifiers) {
        Click(t.Full(key), Qt::RightButton);
        ASSERT_TRUE(t.Full(key)->isDown());
        // The left click does two things at once: it releases the latch and sends the modifier's
        // plain code, for example 11 for POWER. The latch has no effect on its own button.
        Click(t.Full(key));
        EXPECT_FALSE(t.Full(key)->isDown());
        EXPECT_EQ(t.Full(key)->groupIndex(), 0);
        EXPECT_EQ(t.host.take(), std::vector<int>{code});
    }
}

TEST_F(KeypadWindowsTest, PlusKeyClearsPowerButAMouseClickOnPlusKeepsIt)
{
    Click(t.Full(K::Power), Qt::RightButton);
    // The mouse click and the typed '+' send the same code, 16, but only the typed key takes POWER
    // off. The L typed afterwards shows the difference by sending 6 and not 29.
    Click(t.Full(K::RightArrow));
    EXPECT_TRUE(t.Latched(M::Power));
    EXPECT_EQ(t.host.take(), std::vector<int>{16});

    Type(&t.host, '+');
    EXPECT_FALSE(t.Latched(M::Power));
    Type(&t.host, 'L');
    EXPECT_EQ(t.host.take(), (std::vector<int>{16, 6}));
}

TEST_F(KeypadWindowsTest, PairButtonsSetTheWheelTarget)
{
    ShowFull();
    // The wheel acts on the button last reached by a mouse move, not on whatever lies under the
    // pointer. Before the first move there is no target, so the turn is dropped.
    Wheel(&t.keyForm, -120);
    EXPECT_TRUE(t.host.take().empty()) << "no mouse move yet";

    struct Case {
        K hovered;
        int down;
        int up;
    };
    const std::vector<Case> cases = {
        {K::BandMinus, 3, 2}, {K::BandPlus, 3, 2}, {K::LMinus, 6, 5},      {K::LPlus, 6, 5},
        {K::CMinus, 8, 7},    {K::CPlus, 8, 7},    {K::LeftArrow, 16, 15}, {K::RightArrow, 16, 15},
    };
    // Both halves of a pair behave alike: over BAND- or BAND+, turning by -120 sends 3 and by 120
    // sends 2. The second turn goes to the window itself and must still find the button hovered
    // before.
    for (const Case &cs : cases) {
        HoverOver(t.Full(cs.hovered));
        Wheel(t.Full(cs.hovered), -120);
        Wheel(&t.keyForm, 120);
        EXPECT_EQ(t.host.take(), (std::vector<int>{cs.down, cs.up}))
            << t.Full(cs.hovered)->objectName().toStdString();
        EXPECT_FALSE(t.Full(cs.hovered)->isDown()) << "the wheel presses nothing";
    }

    // A neighbour without mouse-move handling keeps the pair as the target.
    HoverOver(t.Full(K::LPlus));
    // Ant does not take over as the target, so L+ stays in charge and the turn sends 6.
    HoverOver(t.Full(K::Ant));
    Wheel(&t.keyForm, -120);
    EXPECT_EQ(t.host.take(), std::vector<int>{6});
    // The panel and the window are targets that step nothing.
    HoverOver(t.keyForm.findChild<QFrame *>("pnlLeft"));
    Wheel(&t.keyForm, -120);
    HoverOver(t.Full(K::CPlus));
    // Moving onto bare window replaces C+ as the target. If the old pair were kept, the next turn
    // would send 7.
    HoverOver(&t.keyForm, QPoint(2, 2));
    Wheel(&t.keyForm, 120);
    EXPECT_TRUE(t.host.take().empty());
    EXPECT_EQ(t.keyForm.hoverControl(), &t.keyForm);
}

TEST_F(KeypadWindowsTest, WheelAddsUpToNotchesAndReadsTheLatches)
{
    ShowFull();
    HoverOver(t.Full(K::LPlus));
    // Small turns are added up until they make a full notch of 120. Two steps of -40 send nothing,
    // the third reaches -120 and sends one 6. A single turn of 240 counts as two notches and sends
    // 5 twice.
    Wheel(&t.keyForm, -40);
    Wheel(&t.keyForm, -40);
    EXPECT_TRUE(t.host.take().empty());
    Wheel(&t.keyForm, -40);
    EXPECT_EQ(t.host.take(), std::vector<int>{6});
    Wheel(&t.keyForm, 240);
    EXPECT_EQ(t.host.take(), (std::vector<int>{5, 5}));

    Click(t.Full(K::Power), Qt::RightButton);
    Wheel(&t.keyForm, -120);
    Wheel(&t.keyForm, 120);
    // The wheel triggers the same keys as the buttons, so a latched POWER turns 6 and 5 into 29
    // and 28.
    EXPECT_EQ(t.host.take(), (std::vector<int>{29, 28}));

    // A disabled pair button hands the move to its panel: no target.
    t.actions.disableKeyActions();
    HoverOver(t.Full(K::CPlus));
    EXPECT_EQ(t.keyForm.hoverControl(), t.keyForm.findChild<QFrame *>("pnlLeft"))
        << t.keyForm.hoverControl()->objectName().toStdString();
}

TEST_F(KeypadWindowsTest, FocusedFullKeypadAccelerators)
{
    ShowFull();
    // A plain letter picks the plus half of a pair: 'l' sends 6, 'b' 3 and 'c' 8. The arrows
    // answer to '-' and '+'.
    const std::vector<std::pair<char, int>> typed = {
        {'i', 1},  {'a', 4},  {'l', 6},  {'b', 3},  {'c', 8},  {'u', 9},  {'d', 12},
        {'-', 15}, {'+', 16}, {'p', 11}, {'t', 14}, {'o', 13}, {'s', 17}, {'f', 10}};
    for (const auto &[character, code] : typed) {
        Type(&t.keyForm, character);
        EXPECT_EQ(t.host.take(), std::vector<int>{code}) << character;
    }
    Type(&t.keyForm, 'n');
    EXPECT_EQ(t.host.powerOns, 1);
    Type(&t.keyForm, 'L', Qt::AltModifier);
    EXPECT_EQ(t.host.take(), std::vector<int>{6});
    // No key answers to 'k' or 'e', so the keypad has to let them pass without sending.
    Type(&t.keyForm, 'k');
    Type(&t.keyForm, 'e');
    EXPECT_TRUE(t.host.take().empty());
}

TEST_F(KeypadWindowsTest, FocusedFullKeypadCtrlKeys)
{
    ShowFull();
    // Ctrl+L: L- once per key-down, no accelerator on top.
    KeyDown(&t.keyForm, Qt::Key_L, Qt::ControlModifier);
    // The button shows as pressed between key-down and key-up. Ctrl turns the letter into the
    // minus half, so L sends 5 here where the plain letter sends 6.
    EXPECT_TRUE(t.Full(K::LMinus)->isDown());
    KeyUp(&t.keyForm, Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(t.Full(K::LMinus)->isDown());
    EXPECT_EQ(t.host.take(), std::vector<int>{5});

    // Ctrl+D toggles on release and sends nothing.
    Type(&t.keyForm, 'd', Qt::ControlModifier);
    // Type covers both the press and the release, so each call toggles the latch once and the
    // second one clears it.
    EXPECT_TRUE(t.Latched(M::Display));
    Type(&t.keyForm, 'd', Qt::ControlModifier);
    EXPECT_FALSE(t.Latched(M::Display));
    EXPECT_TRUE(t.host.take().empty());
}

TEST_F(KeypadWindowsTest, ClosingHidesAndUnchecks)
{
    ShowFull();
    EXPECT_TRUE(t.actions.actKeypad()->isChecked());
    EXPECT_TRUE(t.keyForm.close());
    EXPECT_FALSE(t.keyForm.isVisible());
    EXPECT_FALSE(t.actions.actKeypad()->isChecked());
    // The window is only hidden and can be shown again, so Qt must not delete it on close.
    // Unchecking the action keeps the menu mark in step, and the next trigger opens the window
    // again.
    EXPECT_FALSE(t.keyForm.testAttribute(Qt::WA_DeleteOnClose));

    ShowBasic();
    EXPECT_TRUE(t.jKeypad.close());
    EXPECT_FALSE(t.jKeypad.isVisible());
    EXPECT_FALSE(t.actions.actJKeypad()->isChecked());
}

TEST_F(KeypadWindowsTest, BasicKeypadHasNoLatches)
{
    ShowBasic();
    Click(t.Full(K::Power), Qt::RightButton);
    // The click sends POWER's plain 11 and leaves the latch on the full keypad alone. The same
    // click on the full keypad would have released it.
    Click(t.Basic(K::Power));
    EXPECT_EQ(t.host.take(), std::vector<int>{11});
    EXPECT_TRUE(t.Latched(M::Power));
    Click(t.Basic(K::Power), Qt::RightButton);
    EXPECT_TRUE(t.host.take().empty());
    EXPECT_FALSE(t.Basic(K::Power)->isDown());
    EXPECT_TRUE(t.Latched(M::Power));

    // Ctrl+P focused here presses nothing and toggles nothing.
    KeyDown(&t.jKeypad, Qt::Key_P, Qt::ControlModifier);
    EXPECT_FALSE(t.Basic(K::Power)->isDown());
    KeyUp(&t.jKeypad, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(t.Latched(M::Power));
    EXPECT_TRUE(t.host.take().empty());
}

TEST_F(KeypadWindowsTest, FocusedBasicKeypadKeys)
{
    ShowBasic();
    // These characters belong to keys that have no button on the basic keypad. They must stay
    // without effect here, with Alt as well as without.
    for (char character : {'b', 'c', 'l', 's', 't', '+', '-'}) {
        Type(&t.jKeypad, character);
        Type(&t.jKeypad, character, Qt::AltModifier);
    }
    EXPECT_TRUE(t.host.take().empty());

    // Together with N below, these letters cover the eight buttons that the basic keypad has.
    const std::vector<std::pair<char, int>> typed = {{'f', 10}, {'o', 13}, {'p', 11}, {'i', 1},
                                                     {'a', 4},  {'u', 9},  {'d', 12}};
    for (const auto &[character, code] : typed) {
        Type(&t.jKeypad, character);
        EXPECT_EQ(t.host.take(), std::vector<int>{code}) << character;
    }
    Type(&t.jKeypad, 'N', Qt::AltModifier);
    EXPECT_EQ(t.host.powerOns, 1);

    // Held down, a key shows its button pressed; up again, released.
    KeyDown(&t.jKeypad, Qt::Key_U, Qt::ControlModifier);
    EXPECT_TRUE(t.Basic(K::Tune)->isDown());
    KeyUp(&t.jKeypad, Qt::Key_U, Qt::ControlModifier);
    EXPECT_FALSE(t.Basic(K::Tune)->isDown());
}

} // namespace
