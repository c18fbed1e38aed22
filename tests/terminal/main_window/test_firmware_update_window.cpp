// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The firmware update through the real main window, its menus, shortcuts, open dialog and
// error boxes, on a simulated amplifier.
#include "core/firmware/package_error.h"
#include "core/firmware/package_writer.h"
#include "core/lcd/lcd_bitmap.h"
#include "sim/sim_link.h"
#include "support/firmware_image.h"
#include "support/sim_tap.h"
#include "support/tap_link.h"
#include "support/temp_folder.h"
#include "support/ui_test_support.h"
#include "support/window_parts.h"
#include "terminal/keypads/basic_keypad_window.h"
#include "terminal/keypads/front_panel_actions.h"
#include "terminal/keypads/full_keypad_window.h"
#include "terminal/main_window/firmware_update_presenter.h"
#include "terminal/main_window/main_window.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Character rows first..last of the image, every pixel.
std::vector<std::uint32_t> Rows(const LcdBitmap &lcd, int first, int last)
{
    std::vector<std::uint32_t> pixels;
    for (int y = 2 + 8 * first; y < 2 + 8 * (last + 1); ++y)
        for (int x = 0; x < LcdBitmap::Width; ++x)
            pixels.push_back(lcd.pixelAt(x, y));
    return pixels;
}

// Rows 2..6 as a progress line leaves them: blank but for `text` from row 3 on.
std::vector<std::uint32_t> MessageRows(const std::string &text)
{
    LcdBitmap expected;
    expected.setCurrentColours(OnlineBackColour, InkColour);
    expected.clearLcd();
    expected.blankMessageRows();
    expected.drawLcdText(0, 3, text, LcdBitmap::TextAttribute);
    return Rows(expected, 2, 6);
}

struct UpdateTerminal {
    UpdateTerminal()
    {
        auto tapped = instantSimTap();
        tap = tapped.get();
        sim = tap->amplifier.get();
        ConnectionTiming timing;
        timing.attemptPause = 2ms;
        timing.pollPause = 10ms;
        timing.powerOnPulse = 600ms;
        form.setLink(std::move(tapped), timing);
        FirmwareUpdateTiming quick;
        quick.updateTimeoutMs = 40;
        quick.boxGraceWhenEndingMs = 300;
        form.setFirmwareUpdateTiming(quick);
        // The dialogs are answered through their hooks: no test waits on a live modal.
        hooks.packageFileName = [this] {
            ++packageAsked;
            return package;
        };
        hooks.errorBox = [this](const QString &text) {
            errors.texts << text;
            if (errors.whileOpen)
                errors.whileOpen();
        };
        form.setDialogHooks(hooks);
        form.setKeypads(keyForm, jKeypad);
        form.show();
    }
    bool Connect()
    {
        findAction(form, "actOpen")->trigger();
        return waitFor(
            [&] { return form.state().online && findAction(form, "actLoadUpdate")->isEnabled(); });
    }
    std::string Package(const std::string &name, const Bytes &bytes)
    {
        const std::string path = folder.file(name);
        writePackageFile(path, bytes);
        return path;
    }
    // The command as the File menu offers it.
    void ChooseFromFileMenu()
    {
        for (QAction *action : findMenu(form, "MainMenuFile")->actions()) {
            if (action->objectName() == QLatin1String("actLoadUpdate"))
                action->trigger();
        }
    }
    // Each block takes a while, so the window can be watched while the update runs.
    void SlowBlocks(std::chrono::milliseconds each)
    {
        tap->setHook([each](TapLink::Call call, int, const Bytes &bytes) {
            if (call == TapLink::Call::Write && bytes.size() == 4096)
                std::this_thread::sleep_for(each);
        });
    }
    std::vector<QAction *> UpdateCommands() const
    {
        return {findAction(form, "actLoadUpdate"), findAction(form, "actClose"),
                findAction(form, "actExit"), findAction(form, "actKeypad")};
    }
    bool AnyKeyEnabled() const
    {
        for (QAction *action : form.frontPanel()->frontPanelActions())
            if (action->isEnabled())
                return true;
        return false;
    }

    TempFolder folder;
    DialogHooks hooks; // as the window has them
    // What the error boxes would have said; `whileOpen` runs while one would be open.
    struct {
        QStringList texts;
        std::function<void()> whileOpen;
    } errors;
    QString package; // the open dialog's answer; empty: cancelled
    int packageAsked = 0;
    MainWindow form{QStringLiteral("LINEAR_1")};
    FullKeypadWindow *keyForm = new FullKeypadWindow(*form.frontPanel(), form);
    BasicKeypadWindow *jKeypad = new BasicKeypadWindow(*form.frontPanel(), form);
    SimTap *tap = nullptr;
    SimLink *sim = nullptr;
};

} // namespace

TEST(FirmwareUpdateWindow, CtrlUAsksForAPackageAndCancelLeavesPollingAlone)
{
    UpdateTerminal t;
    ASSERT_TRUE(t.Connect());
    t.form.raise();
    t.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&t.form));
    t.tap->forget();
    t.package.clear();
    // Ctrl+U is also TUNE on the keypad's keyboard; while the command is offered, it is
    // the command's.
    QTest::keyClick(&t.form, Qt::Key_U, Qt::ControlModifier);
    ASSERT_EQ(t.packageAsked, 1);
    // The dialog the operator would have seen.
    const auto dialog = FirmwareUpdatePresenter::makePackageDialog(&t.form);
    EXPECT_EQ(dialog->windowTitle(), "Open Package file");
    EXPECT_EQ(dialog->nameFilters(), QStringList{"Package file (*.pk1)"});
    EXPECT_EQ(dialog->parentWidget(), &t.form);
    QTest::qWait(50);
    EXPECT_EQ(t.tap->codes(), (std::vector<int>{100, 101}));
    EXPECT_TRUE(t.form.connection()->hasPollWorker());
    EXPECT_FALSE(findPart<QProgressBar>(t.form, "pbUpdate")->isVisible());
    EXPECT_TRUE(t.errors.texts.isEmpty());

    // Where the amplifier does not allow an update (operating), the command is off and
    // Ctrl+U reaches the keyboard model, where it only shows TUNE pushed: a control
    // character executes nothing, and no dialog opens.
    const int askedBefore = t.packageAsked;
    t.form.frontPanel()->action(keys::FrontPanelKey::Operate)->trigger();
    ASSERT_TRUE(waitFor([&] { return !findAction(t.form, "actLoadUpdate")->isEnabled(); }));
    t.tap->forget();
    QTest::keyClick(&t.form, Qt::Key_U, Qt::ControlModifier);
    QTest::qWait(50);
    EXPECT_TRUE(t.tap->codes().empty());
    EXPECT_EQ(t.packageAsked, askedBefore);
}

TEST(FirmwareUpdateWindow, UpdateRunsOnTheDisplayTakesTheCommandsAndGivesThemBack)
{
    UpdateTerminal t;
    ASSERT_TRUE(t.Connect());
    t.SlowBlocks(150ms);
    t.tap->forget();
    t.package = QString::fromStdString(t.Package("v4.pk1", buildPackage(firmwareImage("V4.0", 3))));
    t.ChooseFromFileMenu();
    // Polling has stopped once the bar shows: the last screen stays in rows 0, 1 and 7.
    ASSERT_TRUE(waitFor([&] { return findPart<QProgressBar>(t.form, "pbUpdate")->isVisible(); }));
    const auto kept = Rows(*t.form.lcd(), 0, 1);
    const auto footer = Rows(*t.form.lcd(), 7, 7);
    EXPECT_NE(std::count(footer.begin(), footer.end(), InkColour), 0);

    // Half-way: the progress line on rows 3 and 4, the bar in the status bar, no commands.
    ASSERT_TRUE(waitFor([&] { return findPart<QProgressBar>(t.form, "pbUpdate")->value() == 1; }));
    EXPECT_TRUE(findPart<QProgressBar>(t.form, "pbUpdate")->isVisible());
    EXPECT_EQ(findPart<QProgressBar>(t.form, "pbUpdate")->maximum(), 3);
    EXPECT_EQ(Rows(*t.form.lcd(), 2, 6), MessageRows(firmware_text::progress(33)));
    EXPECT_EQ(Rows(*t.form.lcd(), 0, 1), kept);
    EXPECT_EQ(Rows(*t.form.lcd(), 7, 7), footer);
    for (QAction *action : t.UpdateCommands())
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_FALSE(t.AnyKeyEnabled());
    // The console's call sign waits for the end of the update (a foreign frame among the
    // block frames could upset the amplifier's boot loader); its front-panel commands are
    // refused.
    EXPECT_TRUE(t.form.deliverControlMessage(QStringLiteral("Msg_CallSign")));
    EXPECT_TRUE(t.form.deliverControlMessage(QStringLiteral("Msg_Operate")));
    // The operator cannot close the window meanwhile, nor with the window's own close.
    t.form.close();
    EXPECT_TRUE(t.form.isVisible());

    ASSERT_TRUE(waitFor([&] { return !UpdateHoldsTheLink(t.form); }));
    EXPECT_FALSE(findPart<QProgressBar>(t.form, "pbUpdate")->isVisible());
    for (QAction *action : {findAction(t.form, "actClose"), findAction(t.form, "actExit"),
                            findAction(t.form, "actKeypad")})
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_TRUE(t.AnyKeyEnabled());
    const auto codes = t.tap->codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 200), 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 13), 0);
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[codes.size() - 2], 103);
    EXPECT_EQ(codes.back(), 200);
    EXPECT_EQ(t.tap->lastTimeouts(), std::make_pair(1200u, 1200u));
    EXPECT_TRUE(t.errors.texts.isEmpty());
    // The amplifier restarts with the package's firmware and is polled again.
    EXPECT_TRUE(waitFor([&] { return findAction(t.form, "actLoadUpdate")->isEnabled(); }, 15s));
    EXPECT_EQ(t.form.state().packageFileName, t.folder.file("v4.pk1"));
}

TEST(FirmwareUpdateWindow, FailureShowsItsBoxWhileTheUpdateWaitsThenPollsWithKeysDisabled)
{
    struct Case {
        const char *name;
        std::function<void(UpdateTerminal &)> fault;
        Bytes package;
        std::string firstRow;
        std::function<std::string(const std::string &path)> message;
        std::vector<int> codesWhileOpen; // what the amplifier heard while the box is open
        std::vector<int> codes;          // and once it is closed
    };
    Bytes badSum = buildPackage(firmwareImage("V5.0", 2));
    badSum[5 + 4097] += 1;
    const std::vector<Case> cases = {
        {"bad block checksum",
         {},
         badSum,
         firmware_text::Failed,
         [](const std::string &path) { return packageErrorMessage(PackageInconsistent, path); },
         {100},
         {100, 101}},
        {"driver failure on the block bytes",
         [](UpdateTerminal &t) {
             t.tap->setHook([&t](TapLink::Call call, int, const Bytes &bytes) {
                 if (call == TapLink::Call::Write && bytes.size() == 4096)
                     t.sim->injectDriverFailure(sim::LinkOp::Write, FT_IO_ERROR, 1);
             });
         },
         buildPackage(firmwareImage("V5.0", 2)),
         firmware_text::Interrupted,
         [](const std::string &) { return std::string("FATAL ERROR ON USB LINK...  #[1653]"); },
         {100, 102},
         {100, 102}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpdateTerminal t;
        ASSERT_TRUE(t.Connect());
        if (c.fault)
            c.fault(t);
        t.tap->forget();
        const std::string path = t.Package("p.pk1", c.package);
        std::vector<std::uint32_t> rowsWhileOpen;
        bool runningWhileOpen = false;
        std::vector<int> codesWhileOpen;
        t.errors.whileOpen = [&] {
            rowsWhileOpen = Rows(*t.form.lcd(), 2, 6);
            runningWhileOpen = UpdateHoldsTheLink(t.form);
            codesWhileOpen = t.tap->codes();
        };
        t.package = QString::fromStdString(path);
        t.ChooseFromFileMenu();
        ASSERT_TRUE(waitFor([&] { return !t.errors.texts.isEmpty(); }));
        ASSERT_TRUE(waitFor([&] { return !UpdateHoldsTheLink(t.form); }));

        EXPECT_EQ(t.errors.texts, QStringList{QString::fromStdString(c.message(path))});
        EXPECT_EQ(rowsWhileOpen, MessageRows(c.firstRow));
        EXPECT_TRUE(runningWhileOpen);
        EXPECT_EQ(codesWhileOpen, c.codesWhileOpen);
        EXPECT_EQ(t.tap->codes(), c.codes);
        for (QAction *action : t.UpdateCommands())
            EXPECT_TRUE(action->isEnabled() || action == findAction(t.form, "actLoadUpdate"))
                << action->objectName().toStdString();
        EXPECT_FALSE(t.AnyKeyEnabled());
        EXPECT_TRUE(t.form.connection()->hasPollWorker());
        EXPECT_EQ(t.tap->lastTimeouts(), std::make_pair(1200u, 1200u));
        EXPECT_FALSE(findPart<QProgressBar>(t.form, "pbUpdate")->isVisible());
        EXPECT_EQ(t.form.statusPanelText(0), "ON-LINE");
    }
}

TEST(FirmwareUpdateWindow, TerminateRequestWaitsForTheUpdatesFinalSteps)
{
    const std::vector<std::pair<const char *, std::function<void(MainWindow &)>>> requests = {
        {"console",
         [](MainWindow &w) { w.deliverControlMessage(QStringLiteral("Msg_Terminate")); }},
        {"signal", [](MainWindow &w) { w.requestTerminate(); }},
    };
    for (const auto &[name, request] : requests) {
        SCOPED_TRACE(name);
        UpdateTerminal t;
        QSignalSpy ended(&t.form, &MainWindow::terminated);
        ASSERT_TRUE(t.Connect());
        t.SlowBlocks(150ms);
        t.tap->forget();
        t.package =
            QString::fromStdString(t.Package("v6.pk1", buildPackage(firmwareImage("V6.0", 5))));
        t.ChooseFromFileMenu();
        ASSERT_TRUE(
            waitFor([&] { return findPart<QProgressBar>(t.form, "pbUpdate")->value() == 1; }));
        request(t.form);
        QTest::qWait(100);
        EXPECT_TRUE(UpdateHoldsTheLink(t.form));
        EXPECT_EQ(ended.count(), 0);
        EXPECT_FALSE(t.form.isClosed());
        EXPECT_EQ(t.form.statusBar()->currentMessage(),
                  "The terminal will end when the firmware update is over.");
        ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }));
        EXPECT_TRUE(t.form.isClosed());
        // The whole package went out, and the final steps ran before the end.
        const auto codes = t.tap->codes();
        EXPECT_EQ(codes, (std::vector<int>{100, 102, 207, 103}));
        EXPECT_EQ(t.tap->lastTimeouts(), std::make_pair(1200u, 1200u));
        EXPECT_TRUE(t.errors.texts.isEmpty());
    }
}

TEST(FirmwareUpdateWindow, ErrorBoxGivesWayWhenTheTerminalIsToEnd)
{
    UpdateTerminal t;
    QSignalSpy ended(&t.form, &MainWindow::terminated);
    ASSERT_TRUE(t.Connect());
    t.tap->forget();
    // The real box this once, for it is the box that must give way: nobody answers it, the
    // console closes meanwhile. A watchdog closes it if it does not give way, so that a
    // fault fails the test instead of hanging it.
    DialogHooks hooks = t.hooks;
    hooks.errorBox = nullptr;
    t.form.setDialogHooks(hooks);
    QPointer<QMessageBox> seen;
    bool heldOpen = false;
    QElapsedTimer since;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && !seen) {
            seen = box;
            t.errors.texts << box->text();
            t.form.deliverControlMessage(QStringLiteral("Msg_Terminate"));
            since.start();
        } else if (box && box == seen && since.elapsed() > 5000) {
            heldOpen = true;
            box->reject();
        }
    });
    watch.start(20);
    Bytes badSum = buildPackage(firmwareImage("V7.0", 1));
    badSum[5 + 4097] += 1;
    t.package = QString::fromStdString(t.Package("bad.pk1", badSum));
    t.ChooseFromFileMenu();
    ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }));
    watch.stop();
    EXPECT_FALSE(heldOpen);
    EXPECT_EQ(t.errors.texts.size(), 1);
    // The final steps ran before the end: 101 after the box, the usual time-outs.
    EXPECT_EQ(t.tap->codes(), (std::vector<int>{100, 101}));
    EXPECT_EQ(t.tap->lastTimeouts(), std::make_pair(1200u, 1200u));
}

TEST(FirmwareUpdateWindow, TimeoutsThatCannotBeRaisedAreShownAndPollingGoesOn)
{
    UpdateTerminal t;
    ASSERT_TRUE(t.Connect());
    t.tap->forget();
    t.sim->injectDriverFailure(sim::LinkOp::SetTimeouts, FT_IO_ERROR, 1);
    t.package = QString::fromStdString(t.Package("v8.pk1", buildPackage(firmwareImage("V8.0", 1))));
    t.ChooseFromFileMenu();
    ASSERT_TRUE(waitFor([&] { return !t.errors.texts.isEmpty(); }));
    EXPECT_EQ(t.errors.texts, QStringList{"FATAL ERROR ON USB LINK...  #[1446]"});
    EXPECT_FALSE(UpdateHoldsTheLink(t.form));
    EXPECT_FALSE(findPart<QProgressBar>(t.form, "pbUpdate")->isVisible());
    EXPECT_TRUE(t.form.connection()->hasPollWorker());
    EXPECT_TRUE(t.AnyKeyEnabled());
    EXPECT_EQ(t.tap->codes(), std::vector<int>{100});
}
