// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The main window's keyboard model and the keypad switching actions.
#include "support/keypad_test_support.h"

#include <gtest/gtest.h>

namespace {

using K = keys::FrontPanelKey;
using M = keys::Modifier;

// Drives the main window's keyboard handling with synthetic key events and checks the codes sent
// to the host, the buttons shown pressed and the modifier latches. Each test gets a Terminal of
// its own, which starts offline, so GoOnline() comes first wherever a code is expected. The host
// records the codes, and take() hands them over and empties the record, so an expectation covers
// what was sent since the previous take(). The last tests cover the translation of Qt key events
// into key strokes and the switching between the two keypads.
class MainKeyboardTest : public ::testing::Test
{
protected:
    Terminal t;
    // Must stay declared after t: members are initialised in the order of declaration, and this
    // one takes the address of a part of t.
    QWidget *main = &t.host;
};

TEST_F(MainKeyboardTest, CharactersExecuteTheirActions)
{
    t.GoOnline();
    const std::vector<std::pair<char, int>> typed = {
        {'l', 6},  {'L', 6}, {'+', 16}, {'-', 15}, {'a', 4},  {'B', 3},  {'c', 8},
        {'D', 12}, {'i', 1}, {'o', 13}, {'p', 11}, {'s', 17}, {'T', 14}, {'u', 9}};
    for (const auto &[character, code] : typed) {
        Type(main, character);
        // Taking after each character ties the code to it: 'l' and 'L' must each give exactly one
        // 6, so the case of the letter makes no difference.
        EXPECT_EQ(t.host.take(), std::vector<int>{code}) << character;
    }
    Type(main, 'n');
    // Power-on is counted apart from the codes; the empty take() at the end of the test also
    // proves that 'n' sent no code.
    EXPECT_EQ(t.host.powerOns, 1);
    for (char character : {'e', 'k', '=', '1'})
        Type(main, character);
    // Alt+letter is the menus' business; Ctrl+I types a control character.
    Type(main, 'i', Qt::AltModifier);
    Type(main, 'i', Qt::ControlModifier);
    // A plain 'a' sends 4, so this fails if the handler goes by the letter of the key and not by
    // the character typed.
    Type(main, 'a', Qt::ControlModifier);
    EXPECT_TRUE(t.host.take().empty());
}

TEST_F(MainKeyboardTest, NothingIsSentBeforeTheConnection)
{
    Type(main, 'I');
    Type(main, 'n');
    KeyDown(main, Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(t.Full(K::LMinus)->isDrawnDown()) << "disabled: drawn up";
    // The pressed state follows the key even while the button is disabled; only the drawing stays
    // up.
    EXPECT_TRUE(t.Full(K::LMinus)->isDown());
    KeyUp(main, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(t.host.take().empty());
    EXPECT_EQ(t.host.powerOns, 0);

    // A latch set now is in force once the keys are enabled.
    Type(main, 'p', Qt::ControlModifier);
    EXPECT_TRUE(t.Latched(M::Power));
    t.GoOnline();
    // With Power latched, 'l' sends 29 and not its usual 6, which shows that the latch set offline
    // survived going online.
    Type(main, 'l');
    EXPECT_EQ(t.host.take(), std::vector<int>{29});
}

TEST_F(MainKeyboardTest, HeldKeysShowTheButtonsPressed)
{
    t.GoOnline();
    KeyDown(main, Qt::Key_A);
    EXPECT_TRUE(t.Full(K::Ant)->isDown());
    EXPECT_TRUE(t.Basic(K::Ant)->isDown());
    // The window system repeats a held key: key down and key press each time.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
    // Passed straight to the handler, because the event needs the auto-repeat flag set.
    t.keyboard.handleKeyPress(&repeat);
    QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
    t.keyboard.handleKeyRelease(&repeatUp);
    EXPECT_TRUE(t.Full(K::Ant)->isDown()) << "an auto-repeat release is no release";
    KeyUp(main, Qt::Key_A);
    EXPECT_FALSE(t.Full(K::Ant)->isDown());
    EXPECT_FALSE(t.Basic(K::Ant)->isDown());
    // One code for the first press and one for the repeat; neither the repeated release nor the
    // real one adds a third.
    EXPECT_EQ(t.host.take(), (std::vector<int>{4, 4}));

    KeyDown(main, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_TRUE(t.Full(K::LeftArrow)->isDown());
    KeyUp(main, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_FALSE(t.Full(K::LeftArrow)->isDown());
    // The same code as a typed '-', here from the minus of the number pad.
    EXPECT_EQ(t.host.take(), std::vector<int>{15});
}

// F sends its code, 10, on the key's release, unlike the character keys, so the tests watch the
// press, the auto-repeat release and the real release one by one.
TEST_F(MainKeyboardTest, FSwitchesOffOnReleaseWhileOnline)
{
    KeyDown(main, Qt::Key_F);
    KeyUp(main, Qt::Key_F);
    EXPECT_TRUE(t.host.take().empty()) << "offline";

    t.GoOnline();
    KeyDown(main, Qt::Key_F);
    EXPECT_TRUE(t.host.take().empty()) << "not on the press";
    QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_F, Qt::NoModifier, QStringLiteral("f"), true);
    t.keyboard.handleKeyRelease(&repeatUp);
    EXPECT_TRUE(t.host.take().empty()) << "not on an auto-repeat";
    KeyUp(main, Qt::Key_F);
    EXPECT_EQ(t.host.take(), std::vector<int>{10});
    KeyDown(main, Qt::Key_F, Qt::ControlModifier);
    KeyUp(main, Qt::Key_F, Qt::ControlModifier);
    // Ctrl makes no difference to F: the release sends the same single 10.
    EXPECT_EQ(t.host.take(), std::vector<int>{10});

    // Online but disabled, as during a firmware update.
    t.actions.disableKeyActions();
    // A release without a press is enough here, since it is the release that sends; being online
    // does not suffice once the key actions are disabled.
    KeyUp(main, Qt::Key_F);
    EXPECT_TRUE(t.host.take().empty());
}

TEST_F(MainKeyboardTest, KBringsAVisibleKeypadForwardAndGoesNoFurther)
{
    t.GoOnline();
    // With both keypads hidden, neither K nor Ctrl+Alt+K may open one.
    Type(main, 'k');
    KeyDown(main, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    KeyUp(main, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(t.keyForm.isVisible());
    EXPECT_FALSE(t.jKeypad.isVisible());
    EXPECT_TRUE(t.host.take().empty());

    t.actions.actJKeypad()->trigger();
    // Only visibility is checked: K must neither hide the basic keypad nor swap it for the full
    // one.
    Type(main, 'K');
    EXPECT_TRUE(t.jKeypad.isVisible());
    EXPECT_FALSE(t.keyForm.isVisible());
    EXPECT_TRUE(t.host.take().empty());
}

TEST_F(MainKeyboardTest, CtrlLetterLatchesToggleOnRelease)
{
    t.GoOnline();
    const std::vector<std::pair<Qt::Key, M>> rows = {{Qt::Key_D, M::Display},
                                                     {Qt::Key_O, M::Operate},
                                                     {Qt::Key_P, M::Power},
                                                     {Qt::Key_T, M::CAT}};
    for (const auto &[key, latch] : rows) {
        // Each row goes through two full strokes, off to on and on to off, so no latch is left set
        // to disturb the next row.
        KeyDown(main, key, Qt::ControlModifier);
        EXPECT_FALSE(t.Latched(latch)) << "toggles on release";
        KeyUp(main, key, Qt::ControlModifier);
        EXPECT_TRUE(t.Latched(latch));
        KeyDown(main, key, Qt::ControlModifier);
        KeyUp(main, key, Qt::ControlModifier);
        EXPECT_FALSE(t.Latched(latch));
    }
    EXPECT_TRUE(t.host.take().empty());
}

// The letter's release arrives without Ctrl here, and such a release clears the latch instead of
// toggling it. Both starting states are needed: from off, a toggle would wrongly set the latch;
// from on, a release that was ignored would wrongly leave it set.
TEST_F(MainKeyboardTest, CtrlReleasedBeforeTheLetterIsAPlainRelease)
{
    t.GoOnline();
    KeyDown(main, Qt::Key_D, Qt::ControlModifier);
    KeyUp(main, Qt::Key_Control);
    KeyUp(main, Qt::Key_D);
    EXPECT_FALSE(t.Latched(M::Display));

    Type(main, 'd', Qt::ControlModifier);
    ASSERT_TRUE(t.Latched(M::Display));
    KeyDown(main, Qt::Key_D, Qt::ControlModifier);
    KeyUp(main, Qt::Key_Control);
    KeyUp(main, Qt::Key_D);
    EXPECT_FALSE(t.Latched(M::Display)) << "a plain release clears the latch";
    EXPECT_TRUE(t.host.take().empty());
}

TEST_F(MainKeyboardTest, CtrlMinusKeysSendOncePerKeyDown)
{
    t.GoOnline();
    const std::vector<std::pair<Qt::Key, int>> rows = {
        {Qt::Key_B, 2}, {Qt::Key_C, 7}, {Qt::Key_L, 5}};
    for (const auto &[key, code] : rows) {
        // Unlike the latching letters, these send on the key down, and the repeat counts as
        // another: Ctrl+B gives 2 twice, and its release gives nothing.
        KeyDown(main, key, Qt::ControlModifier);
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::ControlModifier, QString(), true);
        t.keyboard.handleKeyPress(&repeat);
        KeyUp(main, key, Qt::ControlModifier);
        EXPECT_EQ(t.host.take(), (std::vector<int>{code, code}));
    }
    // The right click latches Power, so Ctrl+L sends 28 in place of 5, and the latch is still set
    // afterwards.
    Click(t.Full(K::Power), Qt::RightButton);
    KeyDown(main, Qt::Key_L, Qt::ControlModifier);
    KeyUp(main, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(t.host.take(), std::vector<int>{28});
    EXPECT_TRUE(t.Latched(M::Power)) << "sb_LMinus is in the other panel";
}

TEST_F(MainKeyboardTest, KeyStrokesFromQtKeys)
{
    // One Qt key event with the key code and character it must turn into; vk 0 and a null QChar
    // stand for none.
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString text;
        int vk;
        QChar character;
    };
    // A letter's vk is the code of its capital, 65 for 'a', whatever the modifiers. Plus and minus
    // differ between the main block (187, 189) and the number pad (107, 109). With Ctrl, L becomes
    // 0x0C whether Qt delivers the control character or the plain letter as text, and with Alt the
    // character comes from the key, as the text is empty. Return yields nothing although it
    // carries text.
    const std::vector<Case> cases = {
        {Qt::Key_A, {}, "a", 65, 'a'},
        {Qt::Key_Z, Qt::ShiftModifier, "Z", 90, 'Z'},
        {Qt::Key_L, Qt::ControlModifier, "\x0c", 76, QChar(0x0C)},
        {Qt::Key_L, Qt::ControlModifier, "l", 76, QChar(0x0C)},
        {Qt::Key_L, Qt::AltModifier, "", 76, 'l'},
        {Qt::Key_Plus, Qt::ShiftModifier, "+", 187, '+'},
        {Qt::Key_Plus, Qt::KeypadModifier, "+", 107, '+'},
        {Qt::Key_Minus, {}, "-", 189, '-'},
        {Qt::Key_Minus, Qt::KeypadModifier, "-", 109, '-'},
        {Qt::Key_Plus, Qt::ControlModifier, "", 187, QChar()},
        {Qt::Key_F1, {}, "", 0, QChar()},
        {Qt::Key_Return, {}, "\r", 0, QChar()},
    };
    for (const Case &c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.mods, c.text);
        const KeyStroke stroke = keyStrokeFromEvent(event);
        EXPECT_EQ(stroke.vk, c.vk) << c.key;
        EXPECT_EQ(stroke.character, c.character) << c.key;
    }

    // Shift let go before '+': the key still comes up as the + key.
    KeyStrokeMapper mapper;
    // Both events carry the native scan code 21, which marks them as one physical key although Qt
    // names it Plus going down and Equal coming up.
    const QKeyEvent down(QEvent::KeyPress, Qt::Key_Plus, Qt::ShiftModifier, 21, 0, 0,
                         QStringLiteral("+"));
    const QKeyEvent up(QEvent::KeyRelease, Qt::Key_Equal, Qt::NoModifier, 21, 0, 0,
                       QStringLiteral("="));
    EXPECT_EQ(mapper.press(down).vk, 187);
    const KeyStroke released = mapper.release(up);
    EXPECT_EQ(released.vk, 187);
    EXPECT_TRUE(released.pressSeen);
    EXPECT_FALSE(mapper.release(up).pressSeen) << "forgotten once released";
}

TEST_F(MainKeyboardTest, SwitchingKeypads)
{
    // Moved while hidden: the position must carry over even from a keypad that is not on the
    // screen.
    t.jKeypad.move(400, 300);
    // Both hidden: the full keypad appears at the basic keypad's last place.
    t.actions.actKeypad()->trigger();
    EXPECT_TRUE(t.keyForm.isVisible());
    EXPECT_FALSE(t.jKeypad.isVisible());
    EXPECT_EQ(t.keyForm.pos(), QPoint(400, 300));
    EXPECT_TRUE(t.actions.actKeypad()->isChecked());
    EXPECT_FALSE(t.actions.actJKeypad()->isChecked());

    t.keyForm.move(120, 90);
    t.actions.actJKeypad()->trigger();
    EXPECT_TRUE(t.jKeypad.isVisible());
    EXPECT_FALSE(t.keyForm.isVisible());
    EXPECT_EQ(t.jKeypad.pos(), QPoint(120, 90));
    EXPECT_TRUE(t.actions.actJKeypad()->isChecked());
    EXPECT_FALSE(t.actions.actKeypad()->isChecked());

    // Triggering the action of the keypad already shown hides it and does not bring the other one
    // back.
    t.actions.actJKeypad()->trigger();
    EXPECT_FALSE(t.jKeypad.isVisible());
    EXPECT_FALSE(t.keyForm.isVisible());
    EXPECT_FALSE(t.actions.actJKeypad()->isChecked());
    EXPECT_FALSE(t.actions.actKeypad()->isChecked());

    // Shown by other means (start-up), the check mark and the window agree.
    t.keyForm.show();
    // setChecked() does not emit triggered, so the mark is set here without a switch through that
    // signal; the trigger below then finds the keypad visible and hides it.
    t.actions.actKeypad()->setChecked(true);
    t.actions.actKeypad()->trigger();
    EXPECT_FALSE(t.keyForm.isVisible());
    EXPECT_FALSE(t.actions.actKeypad()->isChecked());
}

TEST_F(MainKeyboardTest, ShortcutsLeaveCtrlAltKToTheKeyHandler)
{
    // A shortcut works in a window only if its action belongs to that window or one of its
    // widgets, and only while the window is active.
    t.host.addAction(t.actions.actKeypad());
    t.host.addAction(t.actions.actJKeypad());
    t.host.addAction(t.actions.actRecallKeypad());
    t.host.show();
    t.host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&t.host));

    QTest::keyClick(main, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(t.keyForm.isVisible()) << "Ctrl+K is actKeypad";
    for (const QKeyCombination &reachedKey : t.host.keysReached)
        EXPECT_NE(reachedKey.key(), Qt::Key_K) << "the shortcut took it";
    // Showing the keypad may have taken the activation, and the next shortcuts need the host
    // active again.
    t.host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&t.host));

    int reached = 0;
    QObject::connect(t.actions.actRecallKeypad(), &QAction::triggered, main, [&] { ++reached; });
    // Emptied so that the check below cannot be met by keys from the earlier stroke.
    t.host.keysReached.clear();
    QTest::keyClick(main, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(reached, 0);
    ASSERT_FALSE(t.host.keysReached.empty());
    EXPECT_EQ(t.host.keysReached.back(),
              QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K));
    EXPECT_TRUE(t.keyForm.isVisible());
    QTest::keyClick(main, Qt::Key_J, Qt::ControlModifier);
    EXPECT_TRUE(t.jKeypad.isVisible());
    EXPECT_FALSE(t.keyForm.isVisible());
}

} // namespace
