// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The terminal's main window on a remote amplifier: the network back end through the real
// ser2net, which serves altora-sim's pseudo-terminal on 127.0.0.1. A typed key lights its
// lamp on both keypads; ser2net killed in the middle goes offline with one error box.
#include "core/lcd/lcd_bitmap.h"
#include "core/link/rfc2217/rfc2217_link.h"
#include "support/ser2net_rig.h"
#include "support/ui_test_support.h"
#include "support/window_parts.h"
#include "terminal/dialogs/connect_progress_window.h"
#include "terminal/keypads/basic_keypad_window.h"
#include "terminal/keypads/front_panel_actions.h"
#include "terminal/keypads/full_keypad_window.h"
#include "terminal/main_window/connection_presenter.h"
#include "terminal/main_window/main_window.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// One pixel of another colour is enough for false, and the search stops there. The tests use it
// both ways: not uniform means something is drawn, uniform means the screen is cleared.
bool Uniform(const LcdBitmap &lcd, std::uint32_t colour)
{
    for (int y = 0; y < LcdBitmap::Height; ++y)
        for (int x = 0; x < LcdBitmap::Width; ++x)
            if (lcd.pixelAt(x, y) != colour)
                return false;
    return true;
}

// Reads the lamp's background from the label's palette, so no painting is needed. The name must be
// that of a QLabel in the keypad, as the result of findChild is used directly.
QColor LampBack(QWidget *keypad, const char *name)
{
    return keypad->findChild<QLabel *>(QLatin1String(name))->palette().color(QPalette::Window);
}

// Each test gets its own ser2net, simulator and window. SetUp joins the parts, Connect brings the
// window online, and the tests watch the form, the keypads and the caught error boxes.
class RemoteTerminal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp leaves the function at once and the test body does not run, so no test
        // meets a null rig or link.
        if (std::string(QUORVEL_SER2NET).empty())
            GTEST_SKIP() << "ser2net is not installed (scripts/install-deps installs it)";
        rig = std::make_unique<Ser2netRig>(
            QUORVEL_ALTORA_SIM, QUORVEL_SER2NET,
            std::vector<std::string>{"--pacing", "instant", "--traffic", "off"});
        form.setPresenter(std::make_unique<ConnectionPresenter>(form));
        form.setProgressWindow(wait);
        auto made = std::make_unique<Rfc2217Link>(Rfc2217Address{"127.0.0.1", rig->port(), false});
        // The form takes over the link below, so this plain pointer is kept for asking later
        // whether the link is open. It is valid only while the form holds the link.
        link = made.get();
        ConnectionTiming timing;
        timing.pollPause = 10ms;
        form.setLink(std::move(made), timing);
        form.setKeypads(keyForm, jKeypad);
        form.show();
    }

    bool Connect()
    {
        findAction(form, "actOpen")->trigger();
        // The wait also ends at the first error box, so a failed connection is reported at once
        // and not after 20 seconds. The second condition then tells success from failure.
        return waitFor([&] { return form.state().online || !errors.texts.isEmpty(); }, 20s)
               && form.state().online;
    }
    // A screen in the plain online background is not enough: at least one pixel must differ, so
    // something has been drawn.
    bool ShowsAScreen() { return form.lcd() && !Uniform(*form.lcd(), OnlineBackColour); }

    // The order of these members matters. The keypads and the progress window are built from
    // `form` and must follow it, and as members go in reverse order, the form is gone before the
    // error catcher and the rig.
    std::unique_ptr<Ser2netRig> rig;
    ErrorBoxCatcher errors;
    MainWindow form{QStringLiteral("LINEAR_1")};
    FullKeypadWindow *keyForm = new FullKeypadWindow(*form.frontPanel(), form);
    ConnectProgressWindow *wait = new ConnectProgressWindow(&form);
    BasicKeypadWindow *jKeypad = new BasicKeypadWindow(*form.frontPanel(), form);
    Rfc2217Link *link = nullptr;
};

} // namespace

TEST_F(RemoteTerminal, ConnectsShowsTheScreenAndTakesKeys)
{
    ASSERT_TRUE(Connect()) << errors.texts.join(' ').toStdString() << rig->log();
    ASSERT_TRUE(
        waitFor([&] { return ShowsAScreen() && findAction(form, "actLoadUpdate")->isEnabled(); }));
    EXPECT_EQ(form.statusPanelText(0), "ON-LINE");

    const QColor litOp(0xFF, 0xFF, 0x00);
    QTest::keyClick(&form, Qt::Key_O, Qt::NoModifier);
    // The key goes to the main window, yet both keypads must show the lamp, so each is waited for
    // in the same condition.
    ASSERT_TRUE(waitFor(
        [&] { return LampBack(keyForm, "stOP") == litOp && LampBack(jKeypad, "stOP") == litOp; }));

    // ON: about a second without polling while the lines pulse, then the image goes on.
    form.frontPanel()->action(keys::FrontPanelKey::On)->trigger();
    ASSERT_TRUE(waitFor([&] { return form.connection()->hasPollWorker(); }, 5s));
    EXPECT_TRUE(form.state().online);

    // Closing is complete when trigger() returns: the checks below do not wait, and no error box
    // may come from an ordinary close.
    findAction(form, "actClose")->trigger();
    EXPECT_FALSE(form.state().online);
    EXPECT_FALSE(link->isOpen());
    EXPECT_TRUE(errors.texts.isEmpty());
}

TEST_F(RemoteTerminal, Ser2netKilledGoesOfflineWithOneErrorBox)
{
    ASSERT_TRUE(Connect()) << errors.texts.join(' ').toStdString() << rig->log();
    ASSERT_TRUE(waitFor([&] { return ShowsAScreen(); }));
    rig->killSer2net();
    ASSERT_TRUE(waitFor([&] { return !errors.texts.isEmpty(); }, 5s));
    // The first box ends the wait above. These 300 ms give a second one time to appear, without
    // which the count of one would prove little.
    QTest::qWait(300);
    ASSERT_EQ(errors.texts.size(), 1) << errors.texts.join('|').toStdString();
    EXPECT_TRUE(errors.texts[0].startsWith("FATAL ERROR ON USB LINK...  #["))
        << errors.texts[0].toStdString();
    EXPECT_EQ(errors.icons.value(0), QMessageBox::Critical);
    EXPECT_FALSE(form.state().online);
    EXPECT_TRUE(findAction(form, "actOpen")->isEnabled());
    // The last image must not stay: the whole screen has to be in the offline background colour.
    EXPECT_TRUE(Uniform(*form.lcd(), OfflineBackColour));
    EXPECT_FALSE(link->isOpen());
}
