// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The main window through its real actions, keys and paints, offscreen.
#include "core/lcd/bmp_writer.h"
#include "core/lcd/lcd_bitmap.h"
#include "sim/sim_link.h"
#include "support/ui_test_support.h"
#include "support/window_parts.h"
#include "terminal/dialogs/about_dialog.h"
#include "terminal/dialogs/connect_progress_window.h"
#include "terminal/dialogs/connection_settings_dialog.h"
#include "terminal/keypads/basic_keypad_window.h"
#include "terminal/keypads/full_keypad_window.h"
#include "terminal/main_window/connection_presenter.h"
#include "terminal/main_window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The size with the window frame. The presets count in outer sizes, so the tests compare this and
// not the client size.
QSize Outer(const QWidget &w)
{
    return w.frameGeometry().size();
}

// Takes the height first, the order PresetSize uses, and swaps it for QSize: Size(283, 752) is 752
// wide and 283 high.
QSize Size(int height, int width)
{
    return QSize(width, height);
}

// resize sets the client size, so the frame's share is taken off first. With a frame that adds 2
// to the width and 30 to the height, an outer 752 x 283 becomes a resize to 750 x 253.
void ResizeOuterTo(MainWindow &form, QSize outer)
{
    form.resize(outer - (form.frameGeometry().size() - form.size()));
}

class MainWindowTest : public ::testing::Test
{
protected:
    // Each test gets a new window that is exposed, active and painted. Without activation the
    // shortcuts sent by Key would not fire, and without the paint the status texts would not be up
    // to date.
    void SetUp() override
    {
        form = std::make_unique<MainWindow>(QStringLiteral("LINEAR_1"));
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        Settle();
    }

    // Lets pending resizes and paints happen, then paints once more for certain.
    void Settle()
    {
        // Runs the event loop for 20 ms, so that queued resize and paint events are handled before
        // the extra paint.
        QTest::qWait(20);
        form->paintNow();
    }

    // Online on a simulated amplifier that is switched off: the connection is real, the
    // display stays blank (nothing answers the polls).
    void GoOnline()
    {
        // With the amplifier off and no traffic no frame overwrites the display, so tests can
        // check the background or draw into the image themselves.
        SimLinkOptions options;
        options.pacing = SimPacing::Instant;
        options.poweredOn = false;
        options.traffic = false;
        ConnectionTiming timing;
        timing.attemptPause = std::chrono::milliseconds(1);
        timing.pollPause = std::chrono::milliseconds(10);
        // Nothing answers, so a poll runs into this timeout. A short one lets the worker finish
        // its read quickly.
        timing.readTimeoutMs = 30;
        form->setLink(std::make_unique<SimLink>("LINEAR_1", options), timing);
        findAction(*form, "actOpen")->trigger();
        // A fatal failure here leaves only this helper; the calling test goes on, so it still has
        // to check the state it depends on.
        ASSERT_TRUE(waitFor([&] { return form->state().online; }));
        Settle();
    }

    // Sends a key to the main window and settles, so the caller can check sizes and texts on the
    // next line.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(form.get(), key, modifiers);
        Settle();
    }

    std::unique_ptr<MainWindow> form;
};

TEST_F(MainWindowTest, FirstStartUsesTheFallbackPlaceSizeAndPreset)
{
    EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(Outer(*form), Size(283, 752));
    // Checks all slots in one pass: only preset 3 is selected, and each slot still holds its
    // factory size.
    for (int n = 1; n <= kPresetCount; ++n) {
        EXPECT_EQ(presetAction(*form, n)->isChecked(), n == 3) << n;
        EXPECT_EQ(form->presets().presetSlot(n), DisplayPresets::defaultSize(n)) << n;
    }
    EXPECT_EQ(form->statusPanelText(1), "F3");
    EXPECT_EQ(form->state().FKeyTop, 280);
    EXPECT_EQ(form->state().FKeyLeft, 0);
    EXPECT_TRUE(findAction(*form, "actKeypad")->isChecked());
    EXPECT_FALSE(findAction(*form, "actJKeypad")->isChecked());
    EXPECT_EQ(QString::fromStdString(form->state().settingsKey),
              "Software\\Norvane\\Brevik_USB\\LINEAR_1");
    EXPECT_EQ(form->windowTitle(), "Quorvel_2_USB  Rel.021118_A");
    EXPECT_EQ(form->messageNames().front(), "AutoOpenConnection_USB");
    EXPECT_EQ(form->messageNames().back(), "Msg_Terminate");

    // Offline and cleared: the whole image is the offline background.
    ASSERT_NE(form->lcd(), nullptr);
    EXPECT_FALSE(form->state().online);
    EXPECT_EQ(form->lcd()->currentBackColour(), OfflineBackColour);
    EXPECT_EQ(form->lcd()->pixelAt(0, 0), OfflineBackColour);
    // The last pixel of the 244 x 68 image. Together with (0, 0) it shows that the cleared area
    // reaches both corners.
    EXPECT_EQ(form->lcd()->pixelAt(243, 67), OfflineBackColour);
}

TEST_F(MainWindowTest, ActionsStartInTheOfflineState)
{
    struct Row {
        QAction *action;
        bool enabled;
    };
    // Only actions that make sense without an amplifier are enabled: connecting, its settings,
    // leaving and arranging windows. What needs a connection or a still image is off.
    const Row rows[] = {
        {findAction(*form, "actOpen"), true},
        {findAction(*form, "actConfigureConnection"), true},
        {findAction(*form, "actExit"), true},
        {findAction(*form, "actHome"), true},
        {findAction(*form, "actPark"), true},
        {findAction(*form, "actKeypad"), true},
        {findAction(*form, "actJKeypad"), true},
        {findAction(*form, "actClose"), false},
        {findAction(*form, "actLoadUpdate"), false},
        {findAction(*form, "actSave"), false},
        {findAction(*form, "actFreeze"), false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(row.action->isEnabled(), row.enabled) << row.action->text().toStdString();
}

TEST_F(MainWindowTest, MenusCaptionsAndShortcuts)
{
    struct Row {
        QAction *action;
        const char *caption;
        const char *shortcut;
    };
    const Row rows[] = {
        {findAction(*form, "actOpen"), "&Connect", "Ctrl+Q"},
        {findAction(*form, "actClose"), "&Disconnect", "Ctrl+S"},
        {findAction(*form, "actConfigureConnection"), "&Configure USB connection...", "Ctrl+Z"},
        {findAction(*form, "actLoadUpdate"), "&Firmware update", "Ctrl+U"},
        {findAction(*form, "actExit"), "&Exit", ""},
        {findAction(*form, "actSave"), "&Save STLL IMAGE", "Ctrl+V"},
        {findAction(*form, "actFreeze"), "&Freeze display", "Ctrl+F"},
        {findAction(*form, "actKeypad"), "&Full keypad On/Off", "Ctrl+K"},
        {findAction(*form, "actJKeypad"), "&Basic keypad On/Off", "Ctrl+J"},
        {findAction(*form, "actHome"), "&Home display && keypad", "Ctrl+H"},
        {findAction(*form, "actPark"), "&Park keypad near display", "Ctrl+N"},
        {findAction(*form, "actPreset1"), "Display Preset &1", "F1"},
        {findAction(*form, "actPreset5"), "Display Preset &5", "F5"},
        {findAction(*form, "actDefPreset1"), nullptr, "Ctrl+F1"},
        {findAction(*form, "actDefPreset5"), nullptr, "Ctrl+F5"},
        {findAction(*form, "actCopyScreenText"), "C&opy screen text", "Ctrl+E"},
    };
    for (const Row &row : rows) {
        // A null caption marks a row in which only the shortcut and the window's ownership of the
        // action are checked.
        if (row.caption) {
            EXPECT_EQ(row.action->text(), row.caption);
        }
        EXPECT_EQ(row.action->shortcut().toString(), row.shortcut) << row.shortcut;
        // Shortcuts work without a menu only for actions the window holds.
        EXPECT_TRUE(form->actions().contains(row.action)) << row.shortcut;
    }

    using Items = QList<QAction *>;
    // Lists a menu's actions with null for a separator, so comparing the lists also checks where
    // the separators stand.
    const auto items = [](QMenu *menu) {
        Items out;
        for (QAction *a : menu->actions())
            out.append(a->isSeparator() ? nullptr : a);
        return out;
    };
    EXPECT_EQ(items(findMenu(*form, "MainMenuFile")),
              (Items{findAction(*form, "actOpen"), findAction(*form, "actClose"),
                     findAction(*form, "actConfigureConnection"), nullptr,
                     findAction(*form, "actLoadUpdate"), nullptr, findAction(*form, "actExit")}));
    // One expected list serves the View menu and the popup menu, so the two cannot drift apart
    // unnoticed.
    const Items view{findAction(*form, "actHome"),
                     findAction(*form, "actPark"),
                     nullptr,
                     findAction(*form, "actJKeypad"),
                     findAction(*form, "actKeypad"),
                     nullptr,
                     findAction(*form, "actPreset1"),
                     findAction(*form, "actPreset2"),
                     findAction(*form, "actPreset3"),
                     findAction(*form, "actPreset4"),
                     findAction(*form, "actPreset5"),
                     nullptr,
                     findAction(*form, "actCopyScreenText")};
    EXPECT_EQ(items(findMenu(*form, "MainMenuView")), view);
    EXPECT_EQ(items(findMenu(*form, "PopupMenu1")), view);
    EXPECT_EQ(findMenu(*form, "MainMenuFile")->title(), "&File");
    EXPECT_EQ(findMenu(*form, "MainMenuView")->title(), "&View");
    EXPECT_EQ(findMenu(*form, "MainMenuHelp")->title(), "&Help");
    EXPECT_EQ(items(findMenu(*form, "MainMenuHelp")), Items{findAction(*form, "About1")});
    EXPECT_EQ(findAction(*form, "About1")->text(), "&About...");
}

// A size dragged while a preset is selected replaces that preset's size. F2 starts at 216 x 508
// and is dragged to 250 x 600, and after a visit to F3 it comes back with 250 x 600.
TEST_F(MainWindowTest, PresetRemembersTheSizeDraggedWhileSelected)
{
    Key(Qt::Key_F2);
    ASSERT_EQ(Outer(*form), Size(216, 508));

    const QSize dragged = Size(250, 600);
    ResizeOuterTo(*form, dragged);
    Settle();
    ASSERT_EQ(Outer(*form), dragged);

    // Leaving for preset 3 must bring that preset's own size; the dragged size belongs to preset 2
    // alone.
    Key(Qt::Key_F3);
    EXPECT_EQ(Outer(*form), Size(283, 752));
    EXPECT_EQ(form->statusPanelText(1), "F3");

    Key(Qt::Key_F2);
    EXPECT_EQ(Outer(*form), dragged);
    EXPECT_EQ(form->statusPanelText(1), "F2");
    EXPECT_TRUE(findAction(*form, "actPreset2")->isChecked());
    EXPECT_FALSE(findAction(*form, "actPreset3")->isChecked());
}

// Ctrl with a function key applies a factory size without changing the selection. The selected
// preset then takes on the new size, as it would after dragging.
TEST_F(MainWindowTest, DefaultPresetResizesButKeepsTheCurrentPreset)
{
    // Ctrl+F1: preset 1's factory size is below the minimum.
    Key(Qt::Key_F1, Qt::ControlModifier);
    EXPECT_EQ(Outer(*form), Size(146, 263));
    EXPECT_EQ(form->statusPanelText(1), "F3");
    // Slot 3 holds the size the window really got, 146 x 263, and not the smaller size that was
    // asked for.
    EXPECT_EQ(form->presets().presetSlot(3), (PresetSize{146, 263}));
    // Going to preset 2 and back applies the stored size again, which shows that slot 3 was really
    // changed and not only the window.
    Key(Qt::Key_F2);
    Key(Qt::Key_F3);
    EXPECT_EQ(Outer(*form), Size(146, 263));

    // Ctrl+F2 under preset 4: preset 4 takes preset 2's factory size.
    Key(Qt::Key_F4);
    Key(Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(Outer(*form), Size(216, 508));
    EXPECT_EQ(form->statusPanelText(1), "F4");
    EXPECT_TRUE(findAction(*form, "actPreset4")->isChecked());
    EXPECT_EQ(form->presets().presetSlot(4), (PresetSize{216, 508}));
    // Only the selected preset learns a size; the one whose factory size was borrowed keeps its
    // own.
    EXPECT_EQ(form->presets().presetSlot(2), DisplayPresets::defaultSize(2));
}

// Maximising is a resize like any other for the presets: slot 3 takes the maximised size, and
// restoring the window writes 283 x 752 back.
TEST_F(MainWindowTest, MaximisingTeachesThePresetAndRestoringTeachesItBack)
{
    form->showMaximized();
    // The window system may change the size some time after the call, so the new size is waited
    // for before the presets are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Outer(*form) != Size(283, 752); }));
    Settle();
    const QSize maximised = Outer(*form);
    // QSize is turned round here, because PresetSize expects the height first.
    EXPECT_EQ(form->presets().presetSlot(3), (PresetSize{maximised.height(), maximised.width()}));

    form->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Outer(*form) == Size(283, 752); }));
    Settle();
    EXPECT_EQ(form->presets().presetSlot(3), (PresetSize{283, 752}));
}

TEST_F(MainWindowTest, RightClickOpensThePopupMenu)
{
    bool shown = false;
    // The timer must be set before the event is sent: the popup runs its own event loop, and
    // sendEvent returns only after the menu has closed. Without the close in the timer the test
    // would stay in that loop.
    QTimer::singleShot(50, [&] {
        shown = findMenu(*form, "PopupMenu1")->isVisible();
        findMenu(*form, "PopupMenu1")->close();
    });
    const QPoint at = form->displayView()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, form->displayView()->mapToGlobal(at));
    QApplication::sendEvent(form->displayView(), &event);
    EXPECT_TRUE(shown);
}

TEST_F(MainWindowTest, SelectPresetIgnoresNumbersOutsideTheRange)
{
    // Valid numbers run from 1 to 5; 0 and 6 are the nearest values outside. A rejected number
    // leaves both the current preset and the checked action as they were.
    for (int n : {0, 6, -2, 100}) {
        EXPECT_FALSE(form->presets().selectPreset(n)) << n;
        EXPECT_EQ(form->presets().currentPreset(), 3) << n;
        EXPECT_TRUE(findAction(*form, "actPreset3")->isChecked()) << n;
    }
    DisplayPresets presets;
    // A stored number outside the range is handled differently from a selection: it becomes preset
    // 1 instead of keeping the current one.
    for (int stored : {0, 6, -2}) {
        presets.loadCurrentPreset(stored);
        EXPECT_EQ(presets.currentPreset(), 1) << stored;
    }
}

TEST_F(MainWindowTest, WindowNeverGetsSmallerThanItsMinimum)
{
    // Asks for 100 wide and 50 high, below the minimum in both directions. The window ends at 263
    // wide and 146 high, and the drawing area must still have some room.
    ResizeOuterTo(*form, QSize(100, 50));
    Settle();
    EXPECT_EQ(Outer(*form), Size(146, 263));
    EXPECT_GT(form->displayView()->width(), 0);
    EXPECT_GT(form->displayView()->height(), 0);
}

TEST_F(MainWindowTest, StatusBarShowsTheDrawingRectangleAndTerminal)
{
    QWidget *view = form->displayView();
    // The panels take 2 pixels at the left, the right and the top, hence the width less 4 and the
    // height less 2. Nothing is taken at the bottom, where the status bar follows.
    const QWidget *client = form->centralWidget();
    // The drawing rectangle: the client area less the three thin panels and the status bar.
    EXPECT_EQ(view->geometry(), QRect(2, 2, client->width() - 4, client->height() - 2));
    EXPECT_EQ(form->statusBar()->height(), 19);
    // QRect::bottom() is the last row inside the rectangle, so one more gives the first row below
    // it, where the status bar has to begin without a gap.
    EXPECT_EQ(client->geometry().bottom() + 1, form->statusBar()->geometry().top());

    // The panel shows the width plus one, padded to four places: a view 99 pixels wide reads "
    // 100". The height follows the same rule, and the tooltip repeats both.
    const QString w = QString::asprintf("%4d", view->width() + 1);
    const QString h = QString::asprintf("%4d", view->height() + 1);
    EXPECT_EQ(form->statusPanelText(0), "OFF-LINE");
    EXPECT_EQ(form->statusPanelText(2), "W: " + w);
    EXPECT_EQ(form->statusPanelText(3), "H: " + h);
    EXPECT_EQ(view->toolTip(), "W: " + w + "; H: " + h);
    EXPECT_EQ(form->statusPanelText(5), "  Term: [LINEAR_1]");

    const QList<QLabel *> labels = form->statusBar()->findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 6);
    // Widths in pixels in panel order from left to right; the labels are expected to be found in
    // the order in which they were made.
    const int widths[] = {70, 30, 60, 60, 150, 150};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(labels[i]->width(), widths[i]) << i;

    struct IdRow {
        bool enabled;
        const char *id;
        const char *text;
    };
    // The switch decides first: when it is off, the ID is not shown even though one is set. When
    // it is on, the brackets appear even around an empty ID.
    const IdRow idRows[] = {
        {true, "FT12AB", "USB_ID: [FT12AB]"},
        {true, "", "USB_ID: []"},
        {false, "FT12AB", "USB_ID: Not enabled"},
    };
    for (const IdRow &row : idRows) {
        form->state().idAddressing = row.enabled;
        form->state().idString = row.id;
        // The state is changed directly, so a paint is needed to carry it to the panel.
        form->paintNow();
        EXPECT_EQ(form->statusPanelText(4), row.text);
    }
}

// Draws a checkerboard, the pattern that smoothing would disturb most, and grabs the view at two
// sizes. Any blended pixel would have a third colour.
TEST_F(MainWindowTest, ImageIsStretchedWithoutSmoothing)
{
    LcdBitmap &lcd = *form->lcd();
    // Each row starts at y % 2, so ink lies where x + y is even. That includes both corners
    // checked below: 0 + 0 and 243 + 67 = 310.
    for (int y = 0; y < LcdBitmap::Height; ++y)
        for (int x = (y % 2); x < LcdBitmap::Width; x += 2)
            lcd.putLcdPixel(x, y, InkColour);
    const QColor back(0xBB, 0xCD, 0xB4);
    const QColor ink(Qt::black);

    // The default size and the smallest one, so stretching is tested with two different scale
    // factors.
    for (QSize outer : {Size(283, 752), Size(146, 263)}) {
        ResizeOuterTo(*form, outer);
        Settle();
        const QImage shot = form->displayView()->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        int others = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Adds one for each pixel that is neither ink nor background; the expected sum is
                // zero.
                others += (c != back && c != ink);
            }
        EXPECT_EQ(others, 0) << outer.width();
        // The whole image is shown: pixel (0, 0) is ink, pixel (243, 67) too (odd row).
        EXPECT_EQ(shot.pixelColor(0, 0), ink);
        EXPECT_EQ(shot.pixelColor(shot.width() - 1, shot.height() - 1), ink);
    }
}

// Follows the look through live, frozen, live, frozen and disconnected. The amplifier is off, so
// the whole image shows the background and one pixel is enough to tell its colour.
TEST_F(MainWindowTest, OnlineLookAndFreeze)
{
    GoOnline();
    form->paintNow();
    EXPECT_EQ(form->lcd()->currentBackColour(), OnlineBackColour);
    EXPECT_EQ(form->lcd()->pixelAt(100, 30), OnlineBackColour);
    EXPECT_EQ(form->centralWidget()->palette().color(QPalette::Window), QColor(0x9D, 0xFF, 0xFF));
    EXPECT_EQ(form->statusPanelText(0), "ON-LINE");
    EXPECT_TRUE(findAction(*form, "actFreeze")->isEnabled());
    EXPECT_FALSE(findAction(*form, "actSave")->isEnabled());

    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(findAction(*form, "actFreeze")->isChecked());
    EXPECT_EQ(form->statusPanelText(0), "STILL IMAGE");
    EXPECT_TRUE(findAction(*form, "actSave")->isEnabled());

    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(form->statusPanelText(0), "ON-LINE");
    EXPECT_FALSE(findAction(*form, "actSave")->isEnabled());

    // Frozen again so that the disconnect starts from a still image. It must release the freeze,
    // disable Save and repaint with the offline background.
    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(form->statusPanelText(0), "STILL IMAGE");
    Key(Qt::Key_S, Qt::ControlModifier); // Disconnect
    EXPECT_EQ(form->statusPanelText(0), "OFF-LINE");
    EXPECT_FALSE(findAction(*form, "actFreeze")->isChecked());
    EXPECT_FALSE(findAction(*form, "actSave")->isEnabled());
    EXPECT_FALSE(findAction(*form, "actFreeze")->isEnabled());
    EXPECT_EQ(form->lcd()->pixelAt(100, 30), OfflineBackColour);
    EXPECT_EQ(form->centralWidget()->palette().color(QPalette::Window), QColor(0xBB, 0xCD, 0xB4));
}

class StillImageTest : public MainWindowTest
{
protected:
    // Builds on the base SetUp, goes online and freezes. The order matters: Freeze is disabled
    // while offline, and Save is enabled only once the image is frozen.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        GoOnline();
        findAction(*form, "actFreeze")->trigger();
        ASSERT_TRUE(findAction(*form, "actSave")->isEnabled());
        // Frozen: nothing draws over this any more.
        form->lcd()->drawLcdText(0, 3, "STILL", LcdBitmap::TextAttribute);
    }

    // A new directory for each test, removed with the fixture, so one test's files cannot affect
    // another.
    QTemporaryDir dir;
};

TEST_F(StillImageTest, SaveWritesTheBitmapFile)
{
    const QString path = dir.filePath("still.bmp");
    DialogHooks hooks;
    // Takes the place of the file dialog, which would otherwise wait for a user.
    hooks.stillImageFileName = [&] { return path; };
    form->setDialogHooks(hooks);
    Key(Qt::Key_V, Qt::ControlModifier);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A row has 244 pixels of 3 bytes, 732 bytes, already a multiple of 4 and so without padding.
    // 68 rows make 49776 bytes, and the 54 bytes of BMP headers bring the file to 49830.
    ASSERT_EQ(bytes.size(), 49830);
    // The file must match the encoder's output byte for byte. Reading it back through QImage below
    // checks separately that another decoder accepts it.
    const std::vector<std::uint8_t> expected = encodeBmp(*form->lcd());
    EXPECT_EQ(bytes, QByteArray(reinterpret_cast<const char *>(expected.data()),
                                qsizetype(expected.size())));
    const QImage read(path);
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read.size(), QSize(244, 68));
    EXPECT_EQ(read.pixelColor(0, 0), QColor(0x9D, 0xFF, 0xFF));
}

TEST_F(StillImageTest, CancelledDialogWritesNothing)
{
    DialogHooks hooks;
    // An empty name is how the dialog reports that the user cancelled.
    hooks.stillImageFileName = [] { return QString(); };
    form->setDialogHooks(hooks);
    findAction(*form, "actSave")->trigger();
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(StillImageTest, WriteFailureIsReported)
{
    // The directory "missing" does not exist, so the file cannot be created and the save fails
    // without any special setup.
    const QString path = dir.filePath("missing/still.bmp");
    QString shown;
    DialogHooks hooks;
    hooks.stillImageFileName = [&] { return path; };
    hooks.errorBox = [&](const QString &text) { shown = text; };
    form->setDialogHooks(hooks);
    findAction(*form, "actSave")->trigger();
    // The message has to say that nothing was saved and name the path, so the operator can see
    // which place was refused.
    EXPECT_TRUE(shown.contains("not saved")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("missing")) << shown.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

// Park puts the other windows relative to the main window where it stands; Home first moves the
// main window to the top left corner. Both move hidden windows too, without showing them.
TEST_F(MainWindowTest, ParkAndHomePlaceTheOtherWindows)
{
    // The real keypads, as the program makes them: the full one shown, the basic one not.
    auto *fullKeypad = new FullKeypadWindow(*form->frontPanel(), *form);
    auto *basicKeypad = new BasicKeypadWindow(*form->frontPanel(), *form);
    QWidget &keypad = *fullKeypad;
    QWidget &basic = *basicKeypad;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&keypad));
    ConnectProgressWindow wait;
    form->setKeypads(fullKeypad, basicKeypad);
    form->setProgressWindow(&wait);
    form->activateWindow(); // the shortcuts below are the main window's
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    form->move(100, 120);
    Settle();
    const QRect frame = form->frameGeometry();
    ASSERT_EQ(frame.topLeft(), QPoint(100, 120));

    Key(Qt::Key_N, Qt::ControlModifier);
    // Both keypads go directly below the outer frame. With the default height of 283 and the
    // window at y = 120, that is y = 403.
    EXPECT_EQ(keypad.pos(), QPoint(100, 120 + frame.height()));
    EXPECT_EQ(basic.pos(), QPoint(100, 120 + frame.height()));
    // The progress window lies over the display, 8 to the right and 50 down from its corner: 100 +
    // 8 and 120 + 50.
    EXPECT_EQ(wait.pos(), QPoint(108, 170));
    EXPECT_TRUE(keypad.isVisible());
    EXPECT_FALSE(basic.isVisible());
    EXPECT_FALSE(wait.isVisible());

    // Hidden before Home is pressed, to show that being moved does not make a keypad visible.
    keypad.hide();
    Key(Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(keypad.pos(), QPoint(0, frame.height()));
    EXPECT_EQ(basic.pos(), QPoint(0, frame.height()));
    EXPECT_EQ(wait.pos(), QPoint(8, 50));
    EXPECT_FALSE(keypad.isVisible());
    EXPECT_FALSE(basic.isVisible());
}

// Closing is refused in all three ways tried here: by call, through the window system and by the
// Exit action. Only the terminate message hides the window, frees the image and emits the signal.
TEST_F(MainWindowTest, OnlyATerminateRequestClosesTheWindow)
{
    int terminated = 0;
    QObject::connect(form.get(), &MainWindow::terminated, [&] { ++terminated; });

    EXPECT_FALSE(form->close());
    EXPECT_FALSE(form->windowHandle()->close()); // what the title bar and Alt+F4 do
    findAction(*form, "actExit")->trigger();
    QTest::qWait(20);
    EXPECT_TRUE(form->isVisible());
    EXPECT_NE(form->lcd(), nullptr);
    EXPECT_EQ(terminated, 0);

    // Handled directly, so the whole ending has happened when the call returns.
    // deliverControlMessage, tested further down, leaves it for later.
    EXPECT_TRUE(form->handleControlMessage("Msg_Terminate"));
    EXPECT_TRUE(form->state().terminateRequested);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->lcd(), nullptr);
    EXPECT_EQ(terminated, 1);

    // Nothing draws into the freed image, and a second request changes nothing.
    form->paintNow();
    form->presenter().onOnline();
    form->requestTerminate();
    EXPECT_EQ(terminated, 1);
}

TEST(CompanionWindowsTest, AboutBoxAndPreferences)
{
    MainWindow form(QStringLiteral("LINEAR_2"));
    AboutDialog help(&form);
    form.setAboutDialog(&help);
    EXPECT_EQ(help.windowTitle(), "Quorvel_USB: Help");
    EXPECT_EQ(help.size(), QSize(313, 214));
    EXPECT_EQ(help.ProductName->text(), "Brevik_USB");
    EXPECT_EQ(help.Version->text(), "ALTORA Q7-LX USB terminal");
    EXPECT_TRUE(help.OKButton->isDefault());
    EXPECT_EQ(help.ProgramImage->pixmap().size(), QSize(32, 32));

    // About... shows the box modally; OK ends it.
    bool wasShown = false;
    // The box is modal, so the trigger below does not return until it ends. The click must
    // therefore be scheduled first and arrive from inside the dialog's event loop.
    QTimer::singleShot(50, [&] {
        wasShown = help.isVisible();
        QTest::mouseClick(help.OKButton, Qt::LeftButton);
    });
    findAction(form, "About1")->trigger();
    EXPECT_TRUE(wasShown);
    EXPECT_FALSE(help.isVisible());

    ConnectionSettingsDialog preferences;
    EXPECT_EQ(preferences.windowTitle(), "Quorvel_2_USB connection settings");
}

} // namespace

// The request is noted at once, but the window closes later from the event loop, so whoever sent
// the message gets the answer before the terminal ends.
TEST_F(MainWindowTest, TerminateFromTheBusReturnsAtOnceAndClosesAfter)
{
    int terminated = 0;
    QObject::connect(form.get(), &MainWindow::terminated, [&] { ++terminated; });
    // Names the terminal does not know are refused with false and must not start the ending.
    for (const char *foreign : {"OnlyOne_Maldrin_USB", "Msg_Nonsense", ""})
        EXPECT_FALSE(form->deliverControlMessage(QString::fromLatin1(foreign))) << foreign;

    // The sender is not held while the terminal saves and ends.
    EXPECT_TRUE(form->deliverControlMessage(QStringLiteral("Msg_Terminate")));
    EXPECT_TRUE(form->state().terminateRequested);
    // Still zero, because no event has been processed since the call. The wait below runs the
    // event loop, and only there does the window close.
    EXPECT_EQ(terminated, 0);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(waitFor([&] { return terminated == 1; }));
    EXPECT_FALSE(form->isVisible());
}
