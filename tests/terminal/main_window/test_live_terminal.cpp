// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The terminal's main window connected to a simulated amplifier: connecting,
// the live image, a silent amplifier, a broken link, disconnecting.
#include "core/lcd/lcd_bitmap.h"
#include "core/protocol/key_codes.h"
#include "sim/sim_link.h"
#include "support/tap_link.h"
#include "support/ui_test_support.h"
#include "support/window_parts.h"
#include "terminal/dialogs/connect_progress_window.h"
#include "terminal/keypads/basic_keypad_window.h"
#include "terminal/keypads/front_panel_actions.h"
#include "terminal/keypads/full_keypad_window.h"
#include "terminal/keypads/speed_button.h"
#include "terminal/main_window/connection_presenter.h"
#include "terminal/main_window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Stops at the first pixel of another colour, so true means the whole image has one colour. With
// OfflineBackColour it recognises the cleared offline display; with OnlineBackColour it recognises
// a live display that shows nothing.
bool Uniform(const LcdBitmap &lcd, std::uint32_t colour)
{
    for (int y = 0; y < LcdBitmap::Height; ++y)
        for (int x = 0; x < LcdBitmap::Width; ++x)
            if (lcd.pixelAt(x, y) != colour)
                return false;
    return true;
}

// Reads a lamp's colour from the Window role of its label's palette. The keypad must have a QLabel
// with that object name: findChild returns null for an unknown name, and the result is used at
// once.
QColor LampBack(QWidget *keypad, const char *name)
{
    return keypad->findChild<QLabel *>(QLatin1String(name))->palette().color(QPalette::Window);
}

// Ends the test program when the UI thread does not come back in time: a deadlock there
// would otherwise hang the whole run.
class DeadlockWatchdog
{
public:
    // The thread starts inside the initialiser list and uses the mutex, the condition variable and
    // the flag straight away, so all three must be constructed before it.
    explicit DeadlockWatchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
            // The lock is held except while waiting, so m_done is read and written under the same
            // mutex.
            std::unique_lock lock(m_mutex);
            // With a predicate, wait_for returns the predicate's last value: false only when the
            // limit has passed and m_done is still unset. The predicate also covers a destructor
            // that set the flag before this wait began, and wake-ups without a notification.
            if (!m_wake.wait_for(lock, limit, [this] { return m_done; })) {
                std::fprintf(stderr, "The UI thread is stuck: deadlock.\n");
                // _Exit skips destructors and exit handlers. An ordinary exit could wait for
                // something the stuck UI thread still holds and so hang as well.
                std::_Exit(1);
            }
        })
    {
    }
    // Sets the flag, wakes the thread and joins it, so a test that finishes in time does not sit
    // out the rest of the limit.
    ~DeadlockWatchdog()
    {
        {
            // The inner block releases the mutex before the join. Joining with it held would
            // deadlock, because the thread must take the mutex again to return from wait_for.
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    // Must stay the last member: members are initialised in declaration order, and the running
    // thread uses the ones above.
    std::thread m_thread;
};

// The real main window (menus, shortcuts) with both keypads on a simulated amplifier.
template <class Presenter = ConnectionPresenter>
struct LiveTerminalOf {
    // The form, the keypads and the progress window already exist here through their member
    // initialisers. The body puts in the presenter, the progress window, the link and the keypads
    // before the window is shown, so a test starts offline with everything connected up.
    explicit LiveTerminalOf(SimLinkOptions options = Instant(), int attempts = 100)
    {
        auto made = std::make_unique<Presenter>(form);
        // Taken before the move hands the presenter to the form; afterwards made is empty. Tests
        // use this pointer to reach the presenter's own members, such as the failure switch of
        // FailingPresenter.
        presenter = made.get();
        form.setPresenter(std::move(made));
        form.setProgressWindow(wait);
        auto link = std::make_unique<SimLink>("LINEAR_1", options);
        // The same pattern as for the presenter: the form takes the link, and the test keeps a
        // plain pointer for injecting faults and asking for the amplifier's state.
        sim = link.get();
        ConnectionTiming timing;
        timing.attempts = attempts;
        timing.attemptPause = 2ms;
        timing.pollPause = 10ms;
        timing.powerOnPulse = 600ms;
        form.setLink(std::move(link), timing);
        form.setKeypads(keyForm, jKeypad);
        form.show();
    }
    // Static, so that it can be the constructor's default argument and so that a test can take the
    // options and change one, such as poweredOn, before the terminal is built.
    static SimLinkOptions Instant()
    {
        SimLinkOptions o;
        o.pacing = SimPacing::Instant;
        o.traffic = false;
        return o;
    }
    // Triggers the real Connect action and waits until the terminal is online or an error box has
    // been caught. Watching for the box ends a failed connect early instead of using up the whole
    // wait. An error caught earlier in the same test would also end the wait at once.
    bool Connect()
    {
        findAction(form, "actOpen")->trigger();
        // The wait also succeeds on an error, so the online state is asked once more to tell the
        // two outcomes apart.
        return waitFor([&] { return form.state().online || !errors.texts.isEmpty(); })
               && form.state().online;
    }
    // Means something only while online. The offline display is filled with OfflineBackColour,
    // which differs from the online background and would count as a screen. The null check covers
    // a terminated window, whose image is gone.
    bool ShowsAScreen() { return form.lcd() && !Uniform(*form.lcd(), OnlineBackColour); }

    // Declared before the form, so it exists before the first window is built and is destroyed
    // after the form.
    ErrorBoxCatcher errors;
    // Must stay above the keypads and the progress window, whose initialisers use it.
    MainWindow form{QStringLiteral("LINEAR_1")};
    Presenter *presenter = nullptr;
    FullKeypadWindow *keyForm = new FullKeypadWindow(*form.frontPanel(), form);
    ConnectProgressWindow *wait = new ConnectProgressWindow(&form);
    BasicKeypadWindow *jKeypad = new BasicKeypadWindow(*form.frontPanel(), form);
    // Does not own the link; it is usable only as long as the form keeps the link it was given.
    SimLink *sim = nullptr;
};
using LiveTerminal = LiveTerminalOf<>;

// Qt matches a window's shortcuts against the active window, so key tests call this first and
// assert the result, which is false when the window does not become active in time.
bool Activate(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Loops because closing one popup can leave another one active, as with a submenu and its parent.
// It ends when Qt reports no active popup.
void CloseOpenMenus()
{
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

} // namespace

// Goes through one whole cycle, offline to online and back, and checks the display, the status
// text and the enabled actions at each stage.
TEST(LiveTerminal, ConnectsAndShowsTheAmplifiersScreen)
{
    LiveTerminal t;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.form));
    t.form.paintNow();
    EXPECT_EQ(t.form.statusPanelText(0), "OFF-LINE");
    EXPECT_TRUE(Uniform(*t.form.lcd(), OfflineBackColour));
    ASSERT_TRUE(t.Connect());
    EXPECT_FALSE(t.wait->isVisible());
    EXPECT_EQ(t.wait->pbWait->value(), 0);
    // Being online does not yet mean that a frame has arrived, so the image is waited for
    // separately.
    ASSERT_TRUE(waitFor([&] { return t.ShowsAScreen(); }));
    // The corners are margin: they show the online background.
    EXPECT_EQ(t.form.lcd()->pixelAt(0, 0), OnlineBackColour);
    EXPECT_EQ(t.form.statusPanelText(0), "ON-LINE");
    EXPECT_FALSE(findAction(t.form, "actOpen")->isEnabled());
    EXPECT_FALSE(findAction(t.form, "actConfigureConnection")->isEnabled());
    EXPECT_TRUE(findAction(t.form, "actClose")->isEnabled());
    EXPECT_TRUE(findAction(t.form, "actFreeze")->isEnabled());
    EXPECT_FALSE(findAction(t.form, "actSave")->isEnabled());
    // A powered amplifier in standby allows the firmware command.
    EXPECT_TRUE(waitFor([&] { return findAction(t.form, "actLoadUpdate")->isEnabled(); }));
    EXPECT_TRUE(t.errors.texts.isEmpty());

    // Saves a picture of the window only when the environment variable names a directory. The
    // test's result does not depend on it.
    if (const QByteArray dir = qgetenv("QUORVEL_SCREENSHOT_DIR"); !dir.isEmpty())
        t.form.grab().save(QString::fromLocal8Bit(dir) + "/terminal_live.png");

    // The checks that follow do not wait: Disconnect must have done all its work by the time
    // trigger returns.
    findAction(t.form, "actClose")->trigger();
    EXPECT_FALSE(t.form.state().online);
    EXPECT_EQ(t.form.statusPanelText(0), "OFF-LINE");
    EXPECT_TRUE(Uniform(*t.form.lcd(), OfflineBackColour));
    EXPECT_TRUE(findAction(t.form, "actOpen")->isEnabled());
    EXPECT_FALSE(findAction(t.form, "actClose")->isEnabled());
    EXPECT_FALSE(findAction(t.form, "actLoadUpdate")->isEnabled());
    EXPECT_FALSE(findAction(t.form, "actFreeze")->isEnabled());
}

// A missing answer is not a broken link: the display blanks and the firmware command is withdrawn,
// but the terminal stays online, shows no error box and recovers by itself.
TEST(LiveTerminal, SilentAmplifierBlanksAndTheImageReturns)
{
    LiveTerminal t;
    ASSERT_TRUE(t.Connect());
    // Both conditions must hold first; otherwise the checks for a blank display and a disabled
    // command could pass before either had come on.
    ASSERT_TRUE(waitFor(
        [&] { return t.ShowsAScreen() && findAction(t.form, "actLoadUpdate")->isEnabled(); }));
    // Just one answer is dropped, so a later poll is answered and the image can return without a
    // new connect.
    t.sim->injectResponseFault(sim::ResponseFault::NoAnswer, 1);
    ASSERT_TRUE(waitFor([&] { return !t.ShowsAScreen(); }));
    EXPECT_TRUE(t.form.state().online);
    EXPECT_FALSE(findAction(t.form, "actLoadUpdate")->isEnabled());
    ASSERT_TRUE(waitFor([&] { return t.ShowsAScreen(); }));
    EXPECT_TRUE(t.errors.texts.isEmpty());
    findAction(t.form, "actClose")->trigger();
}

// In contrast to a silent amplifier, a driver error ends the connection: one box, the link closed
// and the offline display back.
TEST(LiveTerminal, BrokenLinkGoesOfflineWithOneErrorBox)
{
    LiveTerminal t;
    ASSERT_TRUE(t.Connect());
    ASSERT_TRUE(waitFor([&] { return t.ShowsAScreen(); }));
    t.sim->injectDriverFailure(sim::LinkOp::Purge, FT_IO_ERROR, 1);
    ASSERT_TRUE(waitFor([&] { return !t.errors.texts.isEmpty(); }));
    // The wait above ends with the first box. These 100 ms, ten poll pauses long, give a second
    // one time to appear, so comparing the whole list proves that there was exactly one.
    QTest::qWait(100);
    EXPECT_EQ(t.errors.texts, QStringList{"FATAL ERROR ON USB LINK...  #[1296]"});
    EXPECT_EQ(t.errors.captions, QStringList{"Quorvel_2_USB"});
    EXPECT_EQ(t.errors.icons.value(0), QMessageBox::Critical);
    EXPECT_FALSE(t.form.state().online);
    EXPECT_TRUE(findAction(t.form, "actOpen")->isEnabled());
    EXPECT_TRUE(Uniform(*t.form.lcd(), OfflineBackColour));
    EXPECT_FALSE(t.sim->isOpen());
}

TEST(LiveTerminal, TerminateWhileAnErrorBoxIsOpenEndsTheTerminal)
{
    // The console closing (or a SIGTERM) while the operator has not yet answered the box
    // of a broken link or of a failed connect.
    const std::pair<sim::LinkOp, bool> cases[] = {
        {sim::LinkOp::Purge, true}, // fails while online
        {sim::LinkOp::Open, false}, // every attempt fails
    };
    for (const auto &[op, online] : cases) {
        // Three attempts keep the failing connect short, so its error box comes up quickly.
        LiveTerminal t(LiveTerminal::Instant(), 3);
        int terminated = 0;
        QObject::connect(&t.form, &MainWindow::terminated, [&] { ++terminated; });
        if (online) {
            ASSERT_TRUE(t.Connect());
            ASSERT_TRUE(waitFor([&] { return t.ShowsAScreen(); }));
        }
        // Set before the fault is injected, so the terminate request is in place when the first
        // box opens.
        t.errors.whileOpen = [&] { t.form.requestTerminate(); };
        // Declared after t and therefore destroyed before it: the 20 seconds cover the waits and
        // checks of this round, not the destruction of the window.
        DeadlockWatchdog watchdog(20s);
        // A count of 1000 is far more than the three attempts, so no attempt gets through.
        t.sim->injectDriverFailure(op, FT_IO_ERROR, 1000);
        if (!online)
            findAction(t.form, "actOpen")->trigger();
        // The terminated signal must come although nobody has answered the box. Only then are the
        // single box, the freed image and the stopped poll worker checked.
        ASSERT_TRUE(waitFor([&] { return terminated > 0; })) << int(op);
        EXPECT_EQ(t.errors.texts.size(), 1) << int(op);
        EXPECT_EQ(t.form.lcd(), nullptr);
        EXPECT_FALSE(t.form.connection()->hasPollWorker());
    }
}

// Five attempts against 1000 injected failures: the attempts run out, and the error appears only
// then.
TEST(LiveTerminal, NoDeviceEndsInTheOpenError)
{
    LiveTerminal t(LiveTerminal::Instant(), 5);
    t.sim->injectDriverFailure(sim::LinkOp::Open, FT_DEVICE_NOT_FOUND, 1000);
    findAction(t.form, "actOpen")->trigger();
    // The trigger returns while the attempts are still running, so the progress window can be seen
    // here, before the wait.
    EXPECT_TRUE(t.wait->isVisible());
    ASSERT_TRUE(waitFor([&] { return !t.errors.texts.isEmpty(); }));
    EXPECT_EQ(t.errors.texts, QStringList{"USB DEVICE NOT FOUND...  #[1063]"});
    EXPECT_FALSE(t.wait->isVisible());
    EXPECT_FALSE(t.form.state().online);
    EXPECT_TRUE(findAction(t.form, "actOpen")->isEnabled());
    EXPECT_TRUE(findAction(t.form, "actConfigureConnection")->isEnabled());
}

// Keeps the default of 100 attempts and clicks Abort once the progress bar has reached 6, so the
// abort falls in the middle of the attempts and not at their end.
TEST(LiveTerminal, AbortButtonEndsTheAttempts)
{
    LiveTerminal t;
    t.sim->injectDriverFailure(sim::LinkOp::Open, FT_DEVICE_NOT_FOUND, 1000);
    findAction(t.form, "actOpen")->trigger();
    ASSERT_TRUE(waitFor([&] { return t.wait->pbWait->value() >= 6; }));
    QTest::mouseClick(t.wait->btnAbort, Qt::LeftButton);
    EXPECT_FALSE(t.wait->isVisible());
    // The progress window closes with the click itself, but the message may come later and is
    // waited for.
    ASSERT_TRUE(waitFor([&] { return !t.errors.texts.isEmpty(); }));
    // The number is the one from NoDeviceEndsInTheOpenError; only the text tells an abort from
    // attempts that ran out.
    EXPECT_EQ(t.errors.texts, QStringList{"PROCESS ABORTED...  #[1063]"});
    EXPECT_TRUE(findAction(t.form, "actOpen")->isEnabled());
}

TEST(LiveTerminal, FreezeHoldsTheImageAndOffersSave)
{
    LiveTerminal t;
    ASSERT_TRUE(t.Connect());
    ASSERT_TRUE(waitFor([&] { return t.ShowsAScreen(); }));
    findAction(t.form, "actFreeze")->trigger();
    EXPECT_EQ(t.form.statusPanelText(0), "STILL IMAGE");
    EXPECT_TRUE(findAction(t.form, "actSave")->isEnabled());
    findAction(t.form, "actFreeze")->trigger();
    EXPECT_EQ(t.form.statusPanelText(0), "ON-LINE");
    EXPECT_FALSE(findAction(t.form, "actSave")->isEnabled());
    // Frozen a third time so that Disconnect is reached from the frozen state.
    findAction(t.form, "actFreeze")->trigger();
    findAction(t.form, "actClose")->trigger(); // a frozen worker is still stopped
    EXPECT_FALSE(t.form.state().online);
}

TEST(LiveTerminal, StatusBarFollowsAPresetOfTheSameSizeWhileTheScreenStandsStill)
{
    // Frames equal to the last one are not repainted, so nothing else brings a new
    // preset number to the status bar when the window keeps its size.
    LiveTerminal t;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.form));
    ASSERT_TRUE(t.Connect());
    ASSERT_TRUE(waitFor([&] { return t.ShowsAScreen(); }));
    findAction(t.form, "actDefPreset2")->trigger(); // preset 3 takes preset 2's size
    QTest::qWait(50);
    // The window already has preset 2's size, so this selection causes no resize, and with it no
    // repaint that would bring the status text up to date.
    findAction(t.form, "actPreset2")->trigger();
    // Waits instead of calling paintNow, which refreshes the status panels itself and would hide a
    // text that was left behind.
    QTest::qWait(200);
    EXPECT_TRUE(findAction(t.form, "actPreset2")->isChecked());
    EXPECT_EQ(t.form.statusPanelText(1), "F2");
    findAction(t.form, "actClose")->trigger();
}

TEST(LiveTerminal, PowerOnPausesPollingAndSwitchesTheAmplifierOn)
{
    SimLinkOptions options = LiveTerminal::Instant();
    options.poweredOn = false;
    LiveTerminal t(options);
    ASSERT_TRUE(t.Connect());
    // Long enough for several polls at a 10 ms pause, so the missing screen is not just a first
    // frame still on its way.
    QTest::qWait(50);
    EXPECT_FALSE(t.ShowsAScreen()); // an amplifier that is off does not answer
    t.form.frontPanel()->action(keys::FrontPanelKey::On)->trigger();
    // Polling must have stopped by the time the trigger returns, because the power-on pulse of 600
    // ms uses the same link. The worker is back once the screen shows.
    EXPECT_FALSE(t.form.connection()->hasPollWorker());
    ASSERT_TRUE(waitFor([&] { return t.sim->amplifierOn(); }));
    ASSERT_TRUE(waitFor([&] { return t.ShowsAScreen(); }));
    EXPECT_TRUE(t.form.connection()->hasPollWorker());
    findAction(t.form, "actClose")->trigger();
}

TEST(LiveTerminal, TypedOPutsTheAmplifierIntoOperateAndLightsOpOnBothKeypads)
{
    LiveTerminal t;
    const QColor unlitOp(0x80, 0x80, 0x00); // olive
    const QColor litOp(0xFF, 0xFF, 0x00);   // yellow
    QTest::keyClick(&t.form, Qt::Key_O);    // not connected: the action is disabled
    ASSERT_TRUE(t.Connect());
    // The firmware command is offered in standby, so waiting for it makes sure that the unlit
    // lamps below belong to a known state.
    ASSERT_TRUE(waitFor([&] { return findAction(t.form, "actLoadUpdate")->isEnabled(); }));
    EXPECT_EQ(LampBack(t.keyForm, "stOP"), unlitOp);
    EXPECT_EQ(LampBack(t.jKeypad, "stOP"), unlitOp);

    QTest::keyClick(&t.form, Qt::Key_O, Qt::NoModifier);
    // Both lamps are tested in one condition, so the wait ends only when the two keypads agree.
    ASSERT_TRUE(waitFor([&] {
        return LampBack(t.keyForm, "stOP") == litOp && LampBack(t.jKeypad, "stOP") == litOp;
    }));
    // In operate the firmware command is withdrawn.
    EXPECT_FALSE(findAction(t.form, "actLoadUpdate")->isEnabled());

    // Disconnecting puts every lamp out.
    findAction(t.form, "actClose")->trigger();
    EXPECT_EQ(LampBack(t.keyForm, "stOP"), unlitOp);
    EXPECT_EQ(LampBack(t.jKeypad, "stOP"), unlitOp);
}

// ---- Keys that meet the main window's shortcuts and menus --------------------------------

TEST(LiveTerminal, FreezeShortcutDoesNotSwitchTheAmplifierOff)
{
    LiveTerminal t;
    ASSERT_TRUE(t.Connect());
    ASSERT_TRUE(waitFor([&] { return t.ShowsAScreen(); }));
    ASSERT_TRUE(Activate(&t.form));

    // Ctrl+F: the shortcut takes the press; its release must not reach OFF.
    QTest::keyClick(&t.form, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(findAction(t.form, "actFreeze")->isChecked());
    QTest::keyClick(&t.form, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(findAction(t.form, "actFreeze")->isChecked());
    // Gives an OFF sent by mistake time to reach the amplifier; checking at once could pass too
    // early.
    QTest::qWait(100);
    EXPECT_TRUE(t.sim->amplifierOn());
    EXPECT_TRUE(t.form.state().online);

    // An F whose press reached the key handler still switches off on its release.
    QTest::keyPress(&t.form, Qt::Key_F);
    // OFF acts on the release, so the key is held for a while to show that the press alone does
    // nothing.
    QTest::qWait(50);
    EXPECT_TRUE(t.sim->amplifierOn()) << "not on the press";
    QTest::keyRelease(&t.form, Qt::Key_F);
    EXPECT_TRUE(waitFor([&] { return !t.sim->amplifierOn(); }));
    findAction(t.form, "actClose")->trigger();
}

TEST(LiveTerminal, FocusedKeypadLettersClickItsButtonsNotTheMainMenus)
{
    // Alt+F is both the File menu's letter and the keypads' OFF accelerator.
    for (const bool full : {true, false}) {
        // Each round needs a new terminal, because the Alt+F below switches the amplifier off.
        LiveTerminal t;
        ASSERT_TRUE(t.Connect());
        ASSERT_TRUE(waitFor([&] { return t.ShowsAScreen(); }));
        // The cast gives both branches a common type; pointers to two different keypad classes do
        // not convert to each other.
        QWidget *keypad = full ? static_cast<QWidget *>(t.keyForm) : t.jKeypad;
        // The action toggles, so triggering it for a keypad that is already visible would hide it.
        if (!keypad->isVisible())
            findAction(t.form, full ? "actKeypad" : "actJKeypad")->trigger();
        ASSERT_TRUE(keypad->isVisible());
        ASSERT_TRUE(Activate(keypad));

        QTest::keyClick(keypad, Qt::Key_F, Qt::AltModifier);
        // Noted before the menus are closed, since closing them removes the evidence. An open
        // popup would also take the keys sent later in the round.
        const bool menuOpened = QApplication::activePopupWidget() != nullptr;
        CloseOpenMenus();
        EXPECT_FALSE(menuOpened) << full;
        EXPECT_TRUE(waitFor([&] { return !t.sim->amplifierOn(); })) << full;

        // The terminal's Ctrl shortcuts still work from a keypad: Ctrl+K / Ctrl+J switch.
        ASSERT_TRUE(Activate(keypad));
        // Each keypad gets the shortcut of the other one: Ctrl+J from the full keypad, Ctrl+K from
        // the basic one. The keypad that had the focus must then disappear.
        QTest::keyClick(keypad, full ? Qt::Key_J : Qt::Key_K, Qt::ControlModifier);
        EXPECT_FALSE(keypad->isVisible()) << full;
        findAction(t.form, "actClose")->trigger();
    }
}

TEST(LiveTerminal, EqualsKeyIsThePlusKey)
{
    LiveTerminal t;
    ASSERT_TRUE(t.Connect());
    ASSERT_TRUE(Activate(&t.form));
    SpeedButton *right = t.keyForm->button(keys::FrontPanelKey::RightArrow);

    // Ctrl+P latches POWER; the + key, shifted or not, presses + in the same group.
    QTest::keyClick(&t.form, Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(t.keyForm->isLatched(keys::Modifier::Power));
    QTest::keyPress(&t.form, Qt::Key_Equal);
    EXPECT_TRUE(right->isDown());
    // The latch lasts for one key: pressing + uses it up while the button is still down.
    EXPECT_FALSE(t.keyForm->isLatched(keys::Modifier::Power));
    QTest::keyRelease(&t.form, Qt::Key_Equal);
    EXPECT_FALSE(right->isDown());

    // Shift let go before the key: the release still finds the key it pressed.
    QTest::keyPress(&t.form, Qt::Key_Plus, Qt::ShiftModifier);
    EXPECT_TRUE(right->isDown());
    // Pressed as Plus but released as Equal, which is what arrives when Shift is let go first. The
    // button must not stay down.
    QTest::keyRelease(&t.form, Qt::Key_Equal);
    EXPECT_FALSE(right->isDown());
    findAction(t.form, "actClose")->trigger();
}

// ---- Connecting, freezing, failing ------------------------------------------------------------

TEST(LiveTerminal, ARepeatedConnectRequestChangesNothing)
{
    const QString startMessage = QStringLiteral("AutoOpenConnection_USB");
    // Fifty attempts against ten injected failures: the first ten fail, which leaves time for the
    // repeated messages, and the eleventh can succeed.
    LiveTerminal t(LiveTerminal::Instant(), 50);
    // Under way: the first attempts find no device.
    t.sim->injectDriverFailure(sim::LinkOp::Open, FT_DEVICE_NOT_FOUND, 10);
    findAction(t.form, "actOpen")->trigger();
    t.form.handleControlMessage(startMessage);
    t.form.handleControlMessage(startMessage);
    ASSERT_TRUE(waitFor([&] { return t.form.state().online || !t.errors.texts.isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return t.ShowsAScreen(); }));

    // Online: the start message again, and Connect reached by its handler.
    t.form.handleControlMessage(startMessage);
    t.form.handleControlMessage(startMessage);
    // Time for a second connect, if one had wrongly started, to show an error or disturb the open
    // link.
    QTest::qWait(200);
    EXPECT_TRUE(t.errors.texts.isEmpty()) << t.errors.texts.join('|').toStdString();
    EXPECT_TRUE(t.form.state().online);
    EXPECT_TRUE(t.sim->isOpen());
    EXPECT_TRUE(t.form.connection()->hasPollWorker());
    EXPECT_FALSE(t.wait->isVisible());

    // Once offline, a connect goes ahead again.
    findAction(t.form, "actClose")->trigger();
    t.form.handleControlMessage(startMessage);
    EXPECT_TRUE(waitFor([&] { return t.form.state().online; }));
    findAction(t.form, "actClose")->trigger();
}

TEST(LiveTerminal, SaveIsOfferedExactlyWhileFrozen)
{
    LiveTerminal t;
    ASSERT_TRUE(t.Connect());
    ASSERT_TRUE(waitFor([&] { return t.ShowsAScreen(); }));
    findAction(t.form, "actFreeze")->trigger();
    EXPECT_TRUE(findAction(t.form, "actSave")->isEnabled());

    findAction(t.form, "actClose")->trigger(); // disconnect while frozen
    EXPECT_FALSE(findAction(t.form, "actFreeze")->isChecked());
    EXPECT_FALSE(findAction(t.form, "actSave")->isEnabled());
    // Checked again after a paint, so that redrawing the offline display does not bring Save back.
    t.form.paintNow();
    EXPECT_FALSE(findAction(t.form, "actSave")->isEnabled());

    // A new connection starts live, with nothing to save.
    ASSERT_TRUE(t.Connect());
    EXPECT_FALSE(findAction(t.form, "actFreeze")->isChecked());
    EXPECT_FALSE(findAction(t.form, "actSave")->isEnabled());
}

// The main window's presenter, failing once where showing a screen or a silent amplifier
// can fail.
class FailingPresenter : public ConnectionPresenter
{
public:
    using ConnectionPresenter::ConnectionPresenter;
    // Standard stands for an exception derived from std::exception, whose text reaches the
    // operator. Other stands for a thrown value without any text, which must end in a general
    // message.
    enum class Failure { None, StandardInFrame, OtherInFrame, StandardInLostSync };
    Failure failure = Failure::None;

    // The switch is cleared before the throw, so one setting causes one failure. A value meant for
    // onLostSync falls through to the normal handling here.
    void onScreen(const ReceivedScreen &screen) override
    {
        if (failure == Failure::StandardInFrame) {
            failure = Failure::None;
            throw std::runtime_error("The frame could not be drawn.");
        }
        if (failure == Failure::OtherInFrame) {
            failure = Failure::None;
            throw 42;
        }
        ConnectionPresenter::onScreen(screen);
    }
    void onLostSync() override
    {
        if (failure == Failure::StandardInLostSync) {
            failure = Failure::None;
            throw std::runtime_error("The blank display could not be shown.");
        }
        ConnectionPresenter::onLostSync();
    }
};

TEST(LiveTerminal, AFailingHandOverEndsTheConnectionWithItsMessage)
{
    using F = FailingPresenter::Failure;
    const std::pair<F, QString> cases[] = {
        {F::StandardInFrame, "The frame could not be drawn."},
        {F::OtherInFrame, "Unexpected failure in a worker thread."},
        {F::StandardInLostSync, "The blank display could not be shown."},
    };
    for (const auto &[failure, message] : cases) {
        LiveTerminalOf<FailingPresenter> t;
        ASSERT_TRUE(t.Connect());
        ASSERT_TRUE(waitFor([&] { return t.ShowsAScreen(); }));
        // Set only after a screen has been shown, so the connect itself succeeds and the failure
        // hits a connection that is already running.
        t.presenter->failure = failure;
        // A lost sync needs a silent amplifier, so one answer is dropped. The two frame failures
        // need no help, as polling brings the next screen.
        if (failure == F::StandardInLostSync)
            t.sim->injectResponseFault(sim::ResponseFault::NoAnswer, 1);
        ASSERT_TRUE(waitFor([&] { return !t.errors.texts.isEmpty(); })) << message.toStdString();
        QTest::qWait(100);
        EXPECT_EQ(t.errors.texts, QStringList{message});
        EXPECT_FALSE(t.form.state().online);
        EXPECT_EQ(t.form.statusPanelText(0), "OFF-LINE");
        EXPECT_FALSE(t.form.connection()->hasPollWorker());
        EXPECT_FALSE(t.sim->isOpen());
        EXPECT_TRUE(findAction(t.form, "actOpen")->isEnabled());
    }
}

// ---- The console's front-panel messages ----------------------------------------------------

TEST(LiveTerminal, EachFrontPanelMessagePutsItsKeyFrameOnTheWire)
{
    // While online: every message runs its action, and the amplifier gets exactly that
    // action's frame (ON is the power-on line sequence, no frame).
    const struct {
        // Pairs a message with the one key code expected on the wire; nullopt means that no key
        // frame may be sent.
        const char *message;
        std::optional<int> keyCode;
    } cases[] = {
        {"Msg_On", std::nullopt},          {"Msg_Off", keycode::Off},
        {"Msg_Operate", keycode::Operate}, {"Msg_Power", keycode::Power},
        {"Msg_Tune", keycode::Tune},       {"Msg_Display", keycode::Display},
        {"Msg_Input", keycode::Input},     {"Msg_Antenna", keycode::Ant},
    };
    for (const auto &c : cases) {
        SimLinkOptions options = LiveTerminal::Instant();
        options.poweredOn = c.keyCode.has_value(); // ON shows on an amplifier that is off
        auto sim = std::make_unique<SimLink>("LINEAR_1", options);
        // The simulator stays owned by this round's local pointer, and the form gets only the tap
        // that refers to it. Declared before the form, the simulator outlives it.
        SimLink *amplifier = sim.get();
        auto tap = std::make_unique<TapLink>(*amplifier);
        TapLink *wire = tap.get();

        ErrorBoxCatcher errors;
        MainWindow form{QStringLiteral("LINEAR_1")};
        ConnectionTiming timing;
        timing.attemptPause = 2ms;
        timing.pollPause = 10ms;
        timing.powerOnPulse = 600ms;
        form.setLink(std::move(tap), timing);
        form.show();
        findAction(form, "actOpen")->trigger();
        ASSERT_TRUE(waitFor([&] { return form.state().online; })) << c.message;
        // Drops what connecting put on the wire, so codes() below holds only what the message
        // caused.
        wire->forget();

        EXPECT_TRUE(form.deliverControlMessage(QString::fromLatin1(c.message))) << c.message;
        if (c.keyCode) {
            // Compares the complete list, so a missing, repeated or additional key frame fails as
            // well as a wrong one.
            EXPECT_EQ(wire->codes(), std::vector<int>{*c.keyCode}) << c.message;
        } else {
            ASSERT_TRUE(waitFor([&] { return amplifier->amplifierOn(); })) << c.message;
            EXPECT_TRUE(wire->codes().empty()) << c.message;
        }
        EXPECT_TRUE(errors.texts.isEmpty()) << c.message;
        findAction(form, "actClose")->trigger();
    }
}
