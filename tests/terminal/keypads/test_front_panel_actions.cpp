// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The front-panel actions through the real keypads: codes, latches, disabling.
#include "support/keypad_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using K = keys::FrontPanelKey;
using M = keys::Modifier;

class FrontPanelActionsTest : public ::testing::Test
{
protected:
    Terminal t;

    void SetUp() override { t.GoOnline(); }

    // The latch as the operator sets it: a right click on the modifier button.
    void Latch(K modifierKey) { Click(t.Full(modifierKey), Qt::RightButton); }
    // Goes through the QAction, so a disabled action stops the key here before it reaches the code
    // that sends.
    void Trigger(K key) { t.Action(key)->trigger(); }
};

TEST_F(FrontPanelActionsTest, ActionsComeFromTheTable)
{
    const QList<QAction *> all = t.actions.frontPanelActions();
    ASSERT_EQ(all.size(), 18);
    QAction *cPlus = t.Action(K::CPlus);
    EXPECT_EQ(cPlus->objectName(), QStringLiteral("actCPlus"));
    EXPECT_EQ(cPlus->text(), QStringLiteral("      &C"));
    EXPECT_EQ(cPlus->toolTip(), QStringLiteral("Alt+C"));
    EXPECT_EQ(cPlus->property("category").toString(), QStringLiteral("LeftGroup"));
    EXPECT_EQ(t.Action(K::On)->property("category").toString(), QStringLiteral("RightGroup"));
    // The tool tip names Alt+C, yet the action holds no shortcut of its own. Only the text tells
    // the operator about the key, unlike the keypad toggles below, which carry real shortcuts.
    for (QAction *action : all)
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->objectName().toStdString();

    EXPECT_EQ(t.actions.actKeypad()->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
    EXPECT_EQ(t.actions.actJKeypad()->shortcut(), QKeySequence(QStringLiteral("Ctrl+J")));
    EXPECT_EQ(t.actions.actRecallKeypad()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+K")));
    EXPECT_TRUE(t.actions.actKeypad()->isCheckable());
    EXPECT_EQ(t.actions.actKeypad()->text(), QStringLiteral("&Full keypad On/Off"));
    EXPECT_EQ(t.actions.actJKeypad()->text(), QStringLiteral("&Basic keypad On/Off"));
}

TEST_F(FrontPanelActionsTest, EveryKeyWithoutLatchSendsItsCode)
{
    // A key's plain code is its enum value plus one: 0 sends 1 and 16 sends 17. The last value,
    // 17, is On, which sends no code and asks the host to power on instead.
    for (int i = 0; i < 17; ++i)
        Trigger(static_cast<K>(i));
    std::vector<int> expected;
    for (int code = 1; code <= 17; ++code)
        expected.push_back(code);
    // take() also empties the record, so each later check sees just the codes sent since the one
    // before.
    EXPECT_EQ(t.host.take(), expected);
    EXPECT_EQ(t.host.powerOns, 0);

    Trigger(K::On);
    EXPECT_TRUE(t.host.take().empty());
    EXPECT_EQ(t.host.powerOns, 1);
}

TEST_F(FrontPanelActionsTest, OneShotLatches)
{
    struct Case {
        const char *name;
        K modifier;
        M latch;
        std::vector<K> keys;
        std::vector<int> codes;
        bool latchedAfter;
    };
    // DISPLAY and OPERATE last for one changed code: DISPLAY with INPUT twice gives 19, then the
    // plain 1. A key they do not change, such as C- with DISPLAY, sends its plain 7 and leaves the
    // latch set. POWER and CAT stay latched in all their cases, so L+ three times gives 29 each
    // time.
    const std::vector<Case> cases = {
        {"DISPLAY, INPUT twice", K::Display, M::Display, {K::Input, K::Input}, {19, 1}, false},
        {"DISPLAY, C+", K::Display, M::Display, {K::CPlus}, {21}, false},
        {"DISPLAY, C-", K::Display, M::Display, {K::CMinus}, {7}, true},
        {"DISPLAY, TUNE", K::Display, M::Display, {K::Tune}, {9}, true},
        {"OPERATE, TUNE twice", K::Operate, M::Operate, {K::Tune, K::Tune}, {18, 9}, false},
        {"OPERATE, L+", K::Operate, M::Operate, {K::LPlus}, {6}, true},
        {"OPERATE, INPUT", K::Operate, M::Operate, {K::Input}, {1}, true},
        {"POWER, L+ three times",
         K::Power,
         M::Power,
         {K::LPlus, K::LPlus, K::LPlus},
         {29, 29, 29},
         true},
        {"POWER, L- C- C+",
         K::Power,
         M::Power,
         {K::LMinus, K::CMinus, K::CPlus},
         {28, 24, 25},
         true},
        {"POWER, INPUT TUNE BAND+",
         K::Power,
         M::Power,
         {K::Input, K::Tune, K::BandPlus},
         {1, 9, 3},
         true},
        {"CAT, L- L+ C- C+",
         K::CAT,
         M::CAT,
         {K::LMinus, K::LPlus, K::CMinus, K::CPlus},
         {30, 31, 26, 27},
         true},
        {"CAT, POWER key", K::CAT, M::CAT, {K::Power}, {11}, true},
    };
    for (const Case &c : cases) {
        // A new terminal for each case keeps a latch that survives one case from changing the
        // codes of the next.
        Terminal fresh;
        fresh.GoOnline();
        Click(fresh.Full(c.modifier), Qt::RightButton);
        ASSERT_TRUE(fresh.Latched(c.latch)) << c.name;
        for (K key : c.keys)
            fresh.Action(key)->trigger();
        EXPECT_EQ(fresh.host.take(), c.codes) << c.name;
        EXPECT_EQ(fresh.Latched(c.latch), c.latchedAfter) << c.name;
        // The button's group index follows the latch, 1 while latched and 0 otherwise, so both are
        // checked together.
        EXPECT_EQ(fresh.Full(c.modifier)->groupIndex(), c.latchedAfter ? 1 : 0) << c.name;
    }
}

TEST_F(FrontPanelActionsTest, FrameIsSentBeforeTheLatchIsReleased)
{
    std::vector<std::string> seen;
    // The hook runs inside the send, so it sees the latch as it is at that moment. Releasing first
    // would record "21 free".
    t.host.onSend = [&](std::uint8_t code) {
        seen.push_back(std::to_string(code) + (t.Latched(M::Display) ? " latched" : " free"));
    };
    Latch(K::Display);
    Trigger(K::CPlus);
    // C+ has used up the DISPLAY latch by now, so OPERATE starts from a clean state and the hook
    // can be swapped to watch it.
    Latch(K::Operate);
    t.host.onSend = [&](std::uint8_t code) {
        seen.push_back(std::to_string(code) + (t.Latched(M::Operate) ? " latched" : " free"));
    };
    Trigger(K::Tune);
    EXPECT_EQ(seen, (std::vector<std::string>{"21 latched", "18 latched"}));
    EXPECT_FALSE(t.Latched(M::Operate));
}

TEST_F(FrontPanelActionsTest, DisabledActionsSendNothingAndLatchesSurvive)
{
    Latch(K::Power);
    // Collects one entry for each change signal. Comparing with the full list therefore checks the
    // order and also that each action changes exactly once.
    std::vector<std::string> order;
    for (QAction *action : t.actions.frontPanelActions()) {
        QObject::connect(action, &QAction::changed, action,
                         [&order, action] { order.push_back(action->objectName().toStdString()); });
    }
    t.actions.disableKeyActions();
    const std::vector<std::string> expectedOrder = {
        "actInput",   "actAnt",   "actLMinus",  "actLPlus", "actBandMinus", "actBandPlus",
        "actCMinus",  "actCPlus", "actTune",    "actSet",   "actLeftArrow", "actRightArrow",
        "actDisplay", "actPower", "actOperate", "actCAT",   "actOff",       "actOn"};
    EXPECT_EQ(order, expectedOrder);

    for (QAction *action : t.actions.frontPanelActions()) {
        action->trigger();
        EXPECT_FALSE(action->isEnabled());
    }
    // execute() is called directly here, past the QAction that would have swallowed the trigger,
    // so it has to refuse a disabled key by itself.
    for (int i = 0; i < 18; ++i)
        t.actions.execute(static_cast<K>(i));
    EXPECT_TRUE(t.host.take().empty());
    EXPECT_EQ(t.host.powerOns, 0);
    EXPECT_TRUE(t.Latched(M::Power)) << "disabling does not touch the latches";
    for (int i = 0; i < 18; ++i)
        EXPECT_FALSE(t.Full(static_cast<K>(i))->isEnabled());
    EXPECT_FALSE(t.Basic(K::Input)->isEnabled());

    order.clear();
    t.actions.enableKeyActions();
    EXPECT_EQ(order, expectedOrder);
    Trigger(K::LPlus);
    // 29 is L+ with POWER, where the plain code would be 6. The latch set before disabling is
    // still in force afterwards.
    EXPECT_EQ(t.host.take(), std::vector<int>{29});
}

TEST_F(FrontPanelActionsTest, HiddenKeypadStillHoldsTheLatches)
{
    ASSERT_FALSE(t.keyForm.isVisible());
    // Ctrl+P on the main window latches POWER on the hidden full keypad.
    KeyDown(&t.host, Qt::Key_P, Qt::ControlModifier);
    KeyUp(&t.host, Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(t.Latched(M::Power));
    // The letter is typed on the main window while the latch sits on a keypad that is not shown.
    // 29 instead of 6 shows that the two work together.
    Type(&t.host, 'L');
    EXPECT_EQ(t.host.take(), std::vector<int>{29});

    // DISPLAY latched, INPUT clicked on the basic keypad.
    KeyDown(&t.host, Qt::Key_D, Qt::ControlModifier);
    KeyUp(&t.host, Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(t.Latched(M::Display));
    EXPECT_FALSE(t.Latched(M::Power)) << "one modifier at a time";
    t.actions.actJKeypad()->trigger();
    ASSERT_TRUE(t.jKeypad.isVisible());
    Click(t.Basic(K::Input));
    // The basic keypad sends through the same actions, so its INPUT becomes 19 under DISPLAY and
    // uses the latch up on the full keypad.
    EXPECT_EQ(t.host.take(), std::vector<int>{19});
    EXPECT_FALSE(t.Latched(M::Display));
}

TEST_F(FrontPanelActionsTest, WithoutAFullKeypadNothingIsLatched)
{
    FakeKeypadHost host;
    FrontPanelActions actions(host);
    actions.enableKeyActions();
    {
        // The inner scope destroys the keypad while the actions live on. They must drop their link
        // to its latches then, or the next key would read a destroyed window.
        FullKeypadWindow form(actions, host);
        Click(form.button(K::Display), Qt::RightButton);
        actions.action(K::Input)->trigger();
    }
    // This is the check that counts. The second INPUT sends 1 in any case, because the first one
    // had already used up DISPLAY.
    EXPECT_EQ(actions.latches(), nullptr);
    actions.action(K::Input)->trigger();
    EXPECT_EQ(host.sent, (std::vector<int>{19, 1}));
}

} // namespace
