// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The speed button's own rules: group index and down flag, what a click is,
// and what it takes over from its action.
#include "terminal/keypads/speed_button.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Three buttons on one panel and one on another, each linked to its own action.
class SpeedButtonTest : public ::testing::Test
{
protected:
    // Root of every widget and action here. The pointers below are non-owning: Qt's parent-child
    // tree frees the panels, buttons and actions along with this member.
    QWidget window;
    QWidget *panel = new QWidget(&window);
    QWidget *otherPanel = new QWidget(&window);
    std::vector<SpeedButton *> buttons;
    std::vector<QAction *> actions;
    SpeedButton *foreign = nullptr;
    std::vector<std::string> log;

    // An index i names the same pair in buttons and actions. The foreign button has action 3 but
    // isn't in buttons, so loops over that vector would miss it.
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
            buttons.push_back(MakeButton(panel, i));
        foreign = MakeButton(otherPanel, 3);
    }

    SpeedButton *MakeButton(QWidget *parent, int index)
    {
        // The ampersand marks the character after it as the mnemonic: index 1 gives "K&1", from
        // which the button takes the accelerator '1'.
        auto *action = new QAction(QStringLiteral("K&%1").arg(index), &window);
        action->setToolTip(QStringLiteral("Alt+%1").arg(index));
        auto *button = new SpeedButton(parent);
        button->setGeometry(0, 30 * index, 56, 22);
        button->setAction(action);
        // The down flag is read while the action runs, so the log entry shows whether the flip
        // came before or after the trigger.
        QObject::connect(action, &QAction::triggered, &window, [this, button, index] {
            log.push_back("action " + std::to_string(index) + (button->isDown() ? " down" : " up"));
        });
        QObject::connect(button, &SpeedButton::mouseUp, &window, [this, index](Qt::MouseButton b) {
            log.push_back("mouseUp " + std::to_string(index)
                          + (b == Qt::LeftButton ? " left" : " other"));
        });
        actions.push_back(action);
        return button;
    }

    // The group index has to come first: with index 0, setDown(true) has no effect.
    static void Press(SpeedButton *b)
    {
        b->setGroupIndex(1);
        b->setDown(true);
    }
};

TEST_F(SpeedButtonTest, DownOnlyWithAGroupIndex)
{
    buttons[0]->setDown(true);
    EXPECT_FALSE(buttons[0]->isDown());
    buttons[0]->setGroupIndex(2);
    buttons[0]->setDown(true);
    EXPECT_TRUE(buttons[0]->isDown());
}

TEST_F(SpeedButtonTest, OneDownPerPanelAndGroup)
{
    // Sets up three down buttons that differ from buttons[1] in one respect at most: buttons[0]
    // shares panel and group, foreign only the group number, buttons[2] only the panel. Pressing
    // buttons[1] last must therefore pop buttons[0] alone.
    Press(buttons[0]);
    Press(foreign);
    buttons[2]->setGroupIndex(2);
    buttons[2]->setDown(true);
    Press(buttons[1]);
    EXPECT_FALSE(buttons[0]->isDown()) << "same panel, same group";
    EXPECT_TRUE(buttons[1]->isDown());
    EXPECT_TRUE(buttons[2]->isDown()) << "other group";
    EXPECT_TRUE(foreign->isDown()) << "other panel";

    // A down button moved into a group pops that group's down button.
    buttons[2]->setGroupIndex(1);
    EXPECT_FALSE(buttons[1]->isDown());
    EXPECT_TRUE(buttons[2]->isDown());
    // An up button joining the group leaves it alone.
    buttons[0]->setGroupIndex(1);
    EXPECT_TRUE(buttons[2]->isDown());
}

TEST_F(SpeedButtonTest, LeftClickRunsMouseUpThenFlipThenAction)
{
    buttons[0]->setGroupIndex(1);
    // The second click finds the group's only down button and lets it up again, so a group may end
    // with none down.
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    // Group 0: the click pops up and still runs the action.
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(log, (std::vector<std::string>{"mouseUp 0 left", "action 0 down", "mouseUp 0 left",
                                             "action 0 up", "mouseUp 1 left", "action 1 up"}));
}

TEST_F(SpeedButtonTest, ClickWithGroupIndexZeroKeepsOthersDown)
{
    Press(buttons[0]);
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_TRUE(buttons[0]->isDown());
    EXPECT_FALSE(buttons[1]->isDown());
}

TEST_F(SpeedButtonTest, ReleaseOutsideClicksNothing)
{
    Press(buttons[0]);
    QTest::mousePress(buttons[0], Qt::LeftButton);
    EXPECT_TRUE(buttons[0]->isDrawnDown());
    // The button is 56 by 22, so (-4, 40) lies to the left of it and below it. mouseUp is still
    // raised, but the flag isn't flipped and the action doesn't run.
    QTest::mouseRelease(buttons[0], Qt::LeftButton, {}, QPoint(-4, 40));
    EXPECT_TRUE(buttons[0]->isDown());
    EXPECT_EQ(log, std::vector<std::string>{"mouseUp 0 left"});
}

TEST_F(SpeedButtonTest, OtherMouseButtonsOnlyRaiseMouseUp)
{
    Press(buttons[0]);
    // A left click would pop this button up, so a flag that stays down shows that no flip took
    // place.
    QTest::mouseClick(buttons[0], Qt::RightButton);
    QTest::mouseClick(buttons[0], Qt::MiddleButton);
    EXPECT_TRUE(buttons[0]->isDown());
    EXPECT_EQ(log, (std::vector<std::string>{"mouseUp 0 other", "mouseUp 0 other"}));
}

TEST_F(SpeedButtonTest, TakesOverCaptionHintAndEnabledState)
{
    SpeedButton *b = buttons[1];
    EXPECT_EQ(b->caption(), QStringLiteral("K&1"));
    EXPECT_EQ(b->toolTip(), QStringLiteral("Alt+1"));
    EXPECT_EQ(b->accelerator(), QLatin1Char('1'));
    actions[1]->setText(QStringLiteral("O&ff"));
    // The accelerator is the upper-case form of the marked letter, and it follows a later change
    // of the action's text without a new setAction.
    EXPECT_EQ(b->accelerator(), QLatin1Char('F'));
    EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);

    Press(b);
    actions[1]->setEnabled(false);
    EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(b->isDown()) << "the flag stays";
    EXPECT_FALSE(b->isDrawnDown()) << "but a disabled button is drawn up";
    QTest::mouseClick(b, Qt::LeftButton);
    b->click();
    // Not even mouseUp was logged: a disabled button ignores the mouse click as well as click().
    EXPECT_TRUE(log.empty());
    actions[1]->setEnabled(true);
    EXPECT_TRUE(b->isDrawnDown());
    b->click();
    // click() runs the action without raising mouseUp or flipping the flag. A left mouse click on
    // this down button would have logged "mouseUp 1 left" and then "action 1 up".
    EXPECT_EQ(log, std::vector<std::string>{"action 1 down"});
}

TEST_F(SpeedButtonTest, DisabledAndEnabledPaintDifferently)
{
    SpeedButton *b = buttons[0];
    // Set before the first grab, so all three images contain the glyph and differ only by state.
    b->setGlyph(SpeedButton::Glyph::LeftTriangle, 4);
    const QImage enabled = b->grab().toImage();
    actions[0]->setEnabled(false);
    const QImage disabled = b->grab().toImage();
    // Enabled again before the press, because a disabled button is drawn up even with its flag
    // set.
    actions[0]->setEnabled(true);
    Press(b);
    const QImage down = b->grab().toImage();
    EXPECT_NE(enabled, disabled);
    EXPECT_NE(enabled, down);
    // The teal of the enabled triangle is gone once disabled.
    auto hasTeal = [](const QImage &image) {
        // Only an exact colour match counts, so blended edge pixels don't; the scan ends at the
        // first hit.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == QColor(0, 128, 128))
                    return true;
        return false;
    };
    EXPECT_TRUE(hasTeal(enabled));
    EXPECT_FALSE(hasTeal(disabled));
}

} // namespace
