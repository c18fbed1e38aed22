// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The terminal as assistive technology sees it, through Qt's accessibility interfaces on
// the real windows: the display as text, the lamps as states, the keypad buttons with
// their keys, the keyboard's reach, and the "Copy screen text" command among the keys.
#include "core/keys/front_panel.h"
#include "core/keys/keypad_key_map.h"
#include "core/lcd/lcd_bitmap.h"
#include "core/lcd/screen_painter.h"
#include "sim/sim_screen.h"
#include "support/ui_test_support.h"
#include "support/window_parts.h"
#include "terminal/dialogs/about_dialog.h"
#include "terminal/dialogs/connect_progress_window.h"
#include "terminal/dialogs/connection_settings_dialog.h"
#include "terminal/keypads/basic_keypad_window.h"
#include "terminal/keypads/front_panel_actions.h"
#include "terminal/keypads/full_keypad_window.h"
#include "terminal/keypads/speed_button.h"
#include "terminal/main_window/connection_presenter.h"
#include "terminal/main_window/main_window.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Frame = std::array<std::uint8_t, LcdBitmap::DisplayFrameSize>;
constexpr int kRowStride = 41; // 40 cells and the line feed

// What reaches assistive technology, as the platform bridge would get it.
struct Heard {
    QObject *object = nullptr;
    QAccessible::Event type = QAccessible::InvalidEvent;
    int position = -1;
    QString removed;
    QString inserted;
    bool checkedChanged = false;
};
std::vector<Heard> g_heard;

void recordEvent(QAccessibleEvent *event)
{
    Heard heard;
    heard.object = event->object();
    heard.type = event->type();
    if (event->type() == QAccessible::TextUpdated) {
        auto *update = static_cast<QAccessibleTextUpdateEvent *>(event);
        heard.position = update->changePosition();
        heard.removed = update->textRemoved();
        heard.inserted = update->textInserted();
    } else if (event->type() == QAccessible::StateChanged) {
        heard.checkedChanged =
            static_cast<QAccessibleStateChangeEvent *>(event)->changedStates().checked;
    }
    g_heard.push_back(heard);
}

int countHeard(QObject *object, QAccessible::Event type)
{
    return int(std::count_if(g_heard.begin(), g_heard.end(),
                             [&](const Heard &h) { return h.object == object && h.type == type; }));
}

bool Activate(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

Frame mainScreen(bool operate)
{
    sim::ScreenBuffer screen;
    screen.text(0, 0, "ALTORA Q7");
    screen.text(31, 0, operate ? " OPERATE " : " STANDBY ");
    if (operate)
        screen.invert(31, 0, 9);
    screen.bar(3, 3, 30, 13, 6);
    screen.text(0, 7, "CAT OFF");
    return screen.displayFrame();
}

class AccessibilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_heard.clear();
        m_previousHandler = QAccessible::installUpdateHandler(recordEvent);
        form.setKeypads(keyForm, jKeypad);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // The bridge reaches the accessibility bus on its own time; on a loaded machine it
        // may not have by the time the window shows.
        if (qEnvironmentVariableIsSet("QUORVEL_A11Y_BUS"))
            QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000);
        view = QAccessible::queryAccessibleInterface(form.displayView());
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->textInterface(), nullptr);
    }
    void TearDown() override { QAccessible::installUpdateHandler(m_previousHandler); }

    void show(const Frame &frame, std::uint8_t status)
    {
        form.presenter().onScreen(ReceivedScreen{frame, status});
    }
    QString viewText() const
    {
        return view->textInterface()->text(0, view->textInterface()->characterCount());
    }
    // Qt sends events only while a screen reader's bridge is active: on the X server with
    // the accessibility bus, not on the offscreen platform. The test runs both ways.
    static bool listening() { return QAccessible::isActive(); }

    QAccessibleInterface *lamp(QWidget *keypad, const char *name)
    {
        return QAccessible::queryAccessibleInterface(keypad->findChild<QLabel *>(name));
    }

    ErrorBoxCatcher errors;
    MainWindow form{QStringLiteral("LINEAR_1")};
    FullKeypadWindow *keyForm = new FullKeypadWindow(*form.frontPanel(), form);
    BasicKeypadWindow *jKeypad = new BasicKeypadWindow(*form.frontPanel(), form);
    QAccessibleInterface *view = nullptr;

private:
    QAccessible::UpdateHandler m_previousHandler = nullptr;
};

TEST_F(AccessibilityTest, TheDisplayIsReadOnlyTextOfItsEightRows)
{
    EXPECT_EQ(view->role(), QAccessible::EditableText);
    EXPECT_TRUE(view->state().readOnly);
    EXPECT_TRUE(view->state().multiLine);
    EXPECT_TRUE(view->state().focusable);
    EXPECT_EQ(view->text(QAccessible::Name), "Amplifier display");
    // Offline the image is cleared: eight blank rows.
    EXPECT_EQ(viewText(), QStringList(8, QString(40, ' ')).join('\n'));

    show(mainScreen(true), 0xFE);
    const QString text = viewText();
    ASSERT_EQ(text.size(), 8 * kRowStride - 1);
    const QStringList rows = text.split('\n');
    EXPECT_EQ(rows[0], "ALTORA Q7                       OPERATE ");
    EXPECT_EQ(rows[3], "   ▐██████▌════╤═════╤═════╤═════╤╡     ");
    EXPECT_EQ(rows[7].trimmed(), "CAT OFF");
    EXPECT_EQ(view->text(QAccessible::Value), text);
    EXPECT_EQ(form.screenRows(), rows);

    // The inverted mode field is announced by its colours, as one run.
    int start = 0;
    int end = 0;
    const QString inverse = view->textInterface()->attributes(35, &start, &end);
    EXPECT_TRUE(inverse.contains("background-color")) << inverse.toStdString();
    EXPECT_EQ(start, 31);
    EXPECT_EQ(end, 40);
    EXPECT_TRUE(view->textInterface()->attributes(3, &start, &end).isEmpty());
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 31);

    // A point in a cell finds the cell, and the cell's rectangle holds the point.
    const QRect cell = view->textInterface()->characterRect(3 * kRowStride + 5);
    ASSERT_TRUE(cell.isValid());
    EXPECT_EQ(view->textInterface()->offsetAtPoint(cell.center()), 3 * kRowStride + 5);
}

TEST_F(AccessibilityTest, OneUpdatePerChangeAndOnlyTheChangedPart)
{
    if (!listening()) {
        ASSERT_FALSE(qEnvironmentVariableIsSet("QUORVEL_A11Y_BUS")) << "the bridge is not active";
        GTEST_SKIP() << "no accessibility bridge on this platform";
    }
    QSignalSpy changed(&form, &MainWindow::screenTextChanged);
    QObject *display = form.displayView();

    show(mainScreen(false), 0xFE);
    ASSERT_EQ(countHeard(display, QAccessible::TextUpdated), 1);
    // The same screen again and again, as the poll delivers it nine times a second:
    // nothing to hear. Repaints for other reasons say nothing either.
    for (int i = 0; i < 5; ++i)
        show(mainScreen(false), 0xFE);
    form.paintNow();
    EXPECT_EQ(countHeard(display, QAccessible::TextUpdated), 1);
    EXPECT_EQ(changed.count(), 1);

    // STANDBY to OPERATE: one update, holding only the letters that differ.
    show(mainScreen(true), 0xEE);
    ASSERT_EQ(countHeard(display, QAccessible::TextUpdated), 2);
    const Heard &update = g_heard.back().type == QAccessible::TextUpdated
                              ? g_heard.back()
                              : *std::find_if(g_heard.rbegin(), g_heard.rend(), [](const Heard &h) {
                                    return h.type == QAccessible::TextUpdated;
                                });
    EXPECT_EQ(update.position, 32);
    EXPECT_EQ(update.removed, "STANDBY");
    EXPECT_EQ(update.inserted, "OPERATE");
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.last().at(0).toStringList().at(0),
              "ALTORA Q7                       OPERATE ");

    // Lost sync clears the image: the text goes blank, once.
    form.presenter().onLostSync();
    form.presenter().onLostSync();
    EXPECT_EQ(countHeard(display, QAccessible::TextUpdated), 3);
    EXPECT_EQ(viewText().trimmed(), "");
}

TEST_F(AccessibilityTest, LampsAreNamedAndCheckedWhileLit)
{
    struct Row {
        QWidget *keypad;
        const char *object;
        const char *name;
    };
    const Row rows[] = {
        {keyForm, "stALARM", "AL lamp"}, {keyForm, "stTUNE", "TUNE lamp"},
        {keyForm, "stSET", "SET lamp"},  {keyForm, "stOP", "OP lamp"},
        {keyForm, "stTX", "TX lamp"},    {keyForm, "stON", "ON lamp"},
        {jKeypad, "stALARM", "AL lamp"}, {jKeypad, "stTUNE", "TUNE lamp"},
        {jKeypad, "stOP", "OP lamp"},    {jKeypad, "stON", "ON lamp"},
    };
    for (const Row &row : rows) {
        QAccessibleInterface *iface = lamp(row.keypad, row.object);
        ASSERT_NE(iface, nullptr) << row.object;
        EXPECT_EQ(iface->text(QAccessible::Name), row.name);
        EXPECT_TRUE(iface->state().checkable) << row.name;
        EXPECT_FALSE(iface->state().checked) << row.name;
    }

    // Status 0xEE: bits 0 and 4 clear, ON and OP lit; sent with every frame.
    QLabel *op = keyForm->findChild<QLabel *>("stOP");
    for (int i = 0; i < 3; ++i)
        show(mainScreen(true), 0xEE);
    EXPECT_TRUE(lamp(keyForm, "stOP")->state().checked);
    EXPECT_TRUE(lamp(keyForm, "stON")->state().checked);
    EXPECT_FALSE(lamp(keyForm, "stTX")->state().checked);
    EXPECT_TRUE(lamp(jKeypad, "stOP")->state().checked);
    if (listening()) {
        EXPECT_EQ(countHeard(op, QAccessible::StateChanged), 1);
    }
    EXPECT_EQ(form.litLamps(), QStringList({"OP", "ON"}));

    // Transmitting (bits 3 and 4 clear): TX too; the basic keypad's OP strip says so.
    show(mainScreen(true), 0xE6);
    EXPECT_TRUE(lamp(keyForm, "stTX")->state().checked);
    EXPECT_EQ(lamp(jKeypad, "stOP")->text(QAccessible::Description), "TX lit");
    EXPECT_EQ(form.litLamps(), QStringList({"OP", "TX", "ON"}));
    if (listening()) {
        EXPECT_EQ(countHeard(op, QAccessible::StateChanged), 1);
    }

    // Offline: every lamp goes out.
    form.presenter().onLostSync();
    EXPECT_FALSE(lamp(keyForm, "stOP")->state().checked);
    if (listening()) {
        EXPECT_EQ(countHeard(op, QAccessible::StateChanged), 2);
    }
    EXPECT_TRUE(form.litLamps().isEmpty());
}

TEST_F(AccessibilityTest, EveryKeypadButtonIsNamedAndItsSpokenKeyPressesIt)
{
    form.frontPanel()->enableKeyActions();
    for (KeypadWindow *keypad :
         {static_cast<KeypadWindow *>(keyForm), static_cast<KeypadWindow *>(jKeypad)}) {
        ASSERT_TRUE(Activate(keypad));
        QStringList names;
        for (SpeedButton *button : keypad->findChildren<SpeedButton *>()) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
            ASSERT_NE(iface, nullptr);
            const QString name = iface->text(QAccessible::Name);
            EXPECT_EQ(iface->role(), QAccessible::Button) << name.toStdString();
            EXPECT_FALSE(name.isEmpty()) << button->objectName().toStdString();
            EXPECT_FALSE(names.contains(name)) << "two buttons named " << name.toStdString();
            names << name;

            // The description names the key; that key, typed on the keypad, runs the
            // button's command.
            const QString hint = button->action()->toolTip();
            const QString description = iface->text(QAccessible::Description);
            EXPECT_TRUE(description.contains(hint)) << description.toStdString();
            const QKeySequence key = QKeySequence::fromString(hint);
            ASSERT_EQ(key.count(), 1) << hint.toStdString();
            QSignalSpy ran(button->action(), &QAction::triggered);
            QTest::keyClick(keypad, key[0].key(), key[0].keyboardModifiers());
            // A modifier key typed with Ctrl toggles its latch on release; drop it again.
            for (keys::Modifier m : {keys::Modifier::Power, keys::Modifier::CAT,
                                     keys::Modifier::Display, keys::Modifier::Operate}) {
                if (keyForm->isLatched(m))
                    keyForm->releaseLatch(m);
            }
            EXPECT_GE(ran.count(), 1) << name.toStdString() << " by " << hint.toStdString();

            // The press action of the interface is a click.
            ASSERT_TRUE(iface->actionInterface());
            ran.clear();
            iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            EXPECT_EQ(ran.count(), 1) << name.toStdString();
        }
        EXPECT_EQ(names.size(), keypad == keyForm ? 18 : 8);
        keypad->hide();
    }
    EXPECT_TRUE(errors.texts.isEmpty());
}

TEST_F(AccessibilityTest, EveryCommandOfTheMainWindowIsReachableFromTheKeyboard)
{
    // Each action is in a menu (reached with Alt and its letter) or has a shortcut.
    QList<QAction *> inMenus;
    for (QMenu *menu : {findMenu(form, "MainMenuFile"), findMenu(form, "MainMenuView"),
                        findMenu(form, "MainMenuHelp")}) {
        EXPECT_TRUE(menu->title().contains('&')) << menu->title().toStdString();
        for (QAction *item : menu->actions()) {
            if (item->isSeparator())
                continue;
            inMenus << item;
            EXPECT_TRUE(item->text().contains('&') || !item->shortcut().isEmpty())
                << item->text().toStdString();
        }
    }
    // The front-panel actions are the keypads' keys, checked with the keypads.
    const QList<QAction *> frontPanel = form.frontPanel()->frontPanelActions();
    for (QAction *action : form.actions()) {
        if (frontPanel.contains(action))
            continue;
        if (!action->isEnabled() && action->text().isEmpty())
            continue; // the keypad recall's placeholder, which holds Ctrl+Alt+K off
        EXPECT_TRUE(inMenus.contains(action) || !action->shortcut().isEmpty())
            << action->objectName().toStdString();
    }

    // The display is the window's one focus stop, so a reader lands on it; keys typed
    // there still reach the window's key handler.
    form.displayView()->setFocus();
    EXPECT_TRUE(form.displayView()->hasFocus());
    QTest::keyClick(form.displayView(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.displayView());
    form.frontPanel()->enableKeyActions();
    QSignalSpy operate(form.frontPanel()->action(keys::FrontPanelKey::Operate),
                       &QAction::triggered);
    QTest::keyClick(form.displayView(), Qt::Key_O);
    EXPECT_EQ(operate.count(), 1);
}

TEST_F(AccessibilityTest, TheDialogsTabThroughEveryControlInTheirOrder)
{
    // On their own: a window that shares its parent's activation never gets the focus here.
    ConnectionSettingsDialog settings;
    AboutDialog about;
    ConnectProgressWindow progress;
    struct Row {
        QWidget *window;
        QList<QWidget *> order; // from the first focus stop, Tab after Tab, back to it
    };
    const Row rows[] = {
        {&settings,
         {settings.OKBtn, settings.CancelBtn, settings.stID, settings.cbID, settings.btnAcquire}},
        {&about, {about.OKButton}},
        {&progress, {progress.btnAbort}},
    };
    for (const Row &row : rows) {
        ASSERT_TRUE(Activate(row.window)) << row.window->objectName().toStdString();
        row.order.front()->setFocus();
        for (int i = 0; i <= row.order.size(); ++i) {
            QWidget *wanted = row.order[i % row.order.size()];
            EXPECT_EQ(QApplication::focusWidget(), wanted)
                << row.window->objectName().toStdString() << " stop " << i;
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(wanted);
            ASSERT_NE(iface, nullptr);
            // A button or a check box says what it does (the ID field may be empty).
            if (wanted != settings.stID) {
                EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty());
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        row.window->hide();
    }
}

TEST_F(AccessibilityTest, CopyScreenTextHasAFreeShortcutThatLeavesTheKeypadKeysAlone)
{
    ASSERT_NE(findAction(form, "actCopyScreenText"), nullptr);
    EXPECT_TRUE(
        findMenu(form, "MainMenuView")->actions().contains(findAction(form, "actCopyScreenText")));
    const QKeySequence copy = findAction(form, "actCopyScreenText")->shortcut();
    ASSERT_EQ(copy, QKeySequence(Qt::CTRL | Qt::Key_E));

    // No other shortcut of the terminal's windows is the same.
    QList<QAction *> all = form.findChildren<QAction *>();
    all += keyForm->findChildren<QAction *>();
    all += jKeypad->findChildren<QAction *>();
    for (QAction *action : all) {
        if (action != findAction(form, "actCopyScreenText")) {
            EXPECT_NE(action->shortcut(), copy) << action->objectName().toStdString();
        }
    }
    // Neither keypad reads E, with or without Ctrl, down or up; no character runs it.
    for (bool ctrl : {false, true}) {
        EXPECT_EQ(keys::fullKeypadKeyDown('E', ctrl).op, keys::ButtonOp::None);
        EXPECT_EQ(keys::fullKeypadKeyUp('E', ctrl).op, keys::ButtonOp::None);
        EXPECT_EQ(keys::basicKeypadKeyDown('E', ctrl).op, keys::ButtonOp::None);
        EXPECT_EQ(keys::basicKeypadKeyUp('E', ctrl).op, keys::ButtonOp::None);
    }
    EXPECT_FALSE(keys::keyPressAction(U'E').has_value());
    EXPECT_FALSE(keys::keyPressAction(U'\x05').has_value()); // what Ctrl+E types

    show(mainScreen(true), 0xEE);
    form.frontPanel()->enableKeyActions();
    std::vector<std::unique_ptr<QSignalSpy>> ran;
    for (QAction *action : form.frontPanel()->frontPanelActions())
        ran.push_back(std::make_unique<QSignalSpy>(action, &QAction::triggered));
    const auto actionsRun = [&] {
        int n = 0;
        for (const auto &spy : ran)
            n += int(spy->count());
        return n;
    };
    QGuiApplication::clipboard()->setText("before");

    // Ctrl+E: the press is the shortcut's, so its release acts on nothing either.
    QTest::keyPress(&form, Qt::Key_E, Qt::ControlModifier);
    QTest::keyRelease(&form, Qt::Key_E, Qt::ControlModifier);
    QTest::keyRelease(&form, Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), form.screenRows().join('\n') + '\n');
    EXPECT_EQ(actionsRun(), 0);
    for (SpeedButton *button : keyForm->findChildren<SpeedButton *>()) {
        EXPECT_FALSE(button->isDown()) << button->objectName().toStdString();
    }

    // The pair: Ctrl+C is still C minus, and releasing Ctrl+O still latches OPERATE.
    QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(ran[std::size_t(keys::FrontPanelKey::CMinus)]->count(), 1);
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(keyForm->isLatched(keys::Modifier::Operate));
    keyForm->releaseLatch(keys::Modifier::Operate);

    // Through the menu too, and it copies what the display shows now.
    show(mainScreen(false), 0xFE);
    findAction(form, "actCopyScreenText")->trigger();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(
        "ALTORA Q7                       STANDBY \n"));
}

} // namespace
