// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The USB connection settings through the main window's command and the real dialog, on
// the simulated amplifier.
#include "core/link/device_identity.h"
#include "sim/sim_link.h"
#include "support/listed_devices_link.h"
#include "support/ui_test_support.h"
#include "support/window_parts.h"
#include "terminal/dialogs/connection_settings_dialog.h"
#include "terminal/main_window/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Options for a simulated link without pacing delays or background traffic, so the waiting left in
// these tests comes from the connection timing set in the fixture.
SimLinkOptions Instant()
{
    SimLinkOptions o;
    o.pacing = SimPacing::Instant;
    o.traffic = false;
    return o;
}

// A main window with the real settings dialog on a simulated amplifier. A test seeds form.state(),
// drives the dialog through configure(), then checks the state, the status panel and the boxes
// caught. Member order matters: dialog takes form as its parent, so form must be constructed
// first, and boxes is declared before form so that it outlives the window.
struct SettingsFixture {
    SettingsFixture()
    {
        form.setConnectionSettingsDialog(dialog);
        auto link = std::make_unique<SimLink>("LINEAR_1", Instant());
        // The raw pointer has to be taken before the link is moved into the window; tests use it
        // later to inject driver failures.
        sim = link.get();
        ConnectionTiming timing;
        // Three attempts 2 ms apart let a connect that cannot succeed give up quickly instead of
        // using up the test's wait.
        timing.attempts = 3;
        timing.attemptPause = std::chrono::milliseconds(2);
        timing.pollPause = std::chrono::milliseconds(10);
        form.setLink(std::move(link), timing);
        form.show();
    }

    // Opens the dialog by its command, runs `steps` while it is up, then leaves it with
    // OK or Cancel.
    void configure(const std::function<void()> &steps, bool ok)
    {
        // Hands over to the overload below; the button is clicked from inside the dialog's own
        // event loop, after the steps.
        configure(steps, [this, ok] {
            QTest::mouseClick(ok ? dialog->OKBtn : dialog->CancelBtn, Qt::LeftButton);
        });
    }

    // The same, leaving the dialog by `leave`.
    void configure(const std::function<void()> &steps, const std::function<void()> &leave)
    {
        // Triggering the command blocks until the modal dialog closes, so the steps cannot simply
        // follow it. The timer keeps firing inside the dialog's event loop and runs them there.
        // Capturing locals by reference works because trigger() returns before they go out of
        // scope.
        bool ran = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // A tick does nothing until this dialog is the active modal widget, or once the steps
            // have started.
            if (ran || QApplication::activeModalWidget() != dialog)
                return;
            // Set before the steps run: a step that spins the event loop, such as one raising a
            // message box, lets the timer fire again, and the steps would otherwise be entered
            // twice.
            ran = true;
            steps();
            leave();
        });
        poll.start(10);
        findAction(form, "actConfigureConnection")->trigger();
        // Still false if the command returned without bringing the dialog up, in which case the
        // checks inside the steps were skipped too.
        EXPECT_TRUE(ran);
        EXPECT_FALSE(dialog->isVisible());
    }

    // Strike-out and italics on the ID string go with an unticked addressing box.
    bool struckOut() const { return dialog->stID->font().strikeOut(); }
    bool italic() const { return dialog->stID->font().italic(); }

    ErrorBoxCatcher boxes;
    MainWindow form{QStringLiteral("LINEAR_1")};
    ConnectionSettingsDialog *dialog = new ConnectionSettingsDialog(&form);
    // Owned by the window once the link is set; not to be used after a test gives the window
    // another link.
    SimLink *sim = nullptr;
};

} // namespace

TEST(ConnectionSettings, DialogLayoutAndTabOrder)
{
    SettingsFixture f;
    ConnectionSettingsDialog &d = *f.dialog;
    EXPECT_EQ(d.windowTitle(), "Quorvel_2_USB connection settings");
    // The dialog is not opened in this test, so its size and places must already be right before
    // it is shown.
    EXPECT_EQ(d.size(), QSize(313, 158));
    const std::pair<QWidget *, QRect> places[] = {
        {d.Bevel1, QRect(9, 8, 297, 105)},      {d.StaticText1, QRect(20, 15, 105, 17)},
        {d.stID, QRect(20, 35, 129, 17)},       {d.cbID, QRect(168, 35, 128, 17)},
        {d.btnAcquire, QRect(20, 73, 129, 25)}, {d.OKBtn, QRect(79, 124, 75, 25)},
        {d.CancelBtn, QRect(159, 124, 75, 25)},
    };
    for (const auto &[widget, place] : places)
        EXPECT_EQ(widget->geometry(), place) << widget->objectName().toStdString();
    EXPECT_EQ(d.StaticText1->text(), "FTDI device ID string");
    EXPECT_EQ(d.cbID->text(), "&Enable ID Addressing");
    EXPECT_EQ(d.btnAcquire->text(), "&Acquire ID string");
    EXPECT_TRUE(d.OKBtn->isDefault());
    // QFontInfo reports the font actually matched, not the one requested, so a proportional
    // substitute fails here.
    EXPECT_EQ(QFontInfo(d.stID->font()).fixedPitch(), true);
    const QWidget *order[] = {d.OKBtn, d.CancelBtn, d.stID, d.cbID, d.btnAcquire};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        const QWidget *next = order[i]->nextInFocusChain();
        // The focus chain also runs through widgets that take no focus, so they are skipped. A
        // listed widget that stopped accepting focus would be skipped as well and fail the
        // comparison. Five widgets give four comparisons; the wrap from the last back to OK is not
        // compared.
        while (next && next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        EXPECT_EQ(next, order[i + 1]) << i;
    }
    EXPECT_EQ(findAction(f.form, "actConfigureConnection")->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_Z));
}

TEST(ConnectionSettings, NoStringMeansNoAddressing)
{
    SettingsFixture f;
    // Stored with the flag set and no string: shown ticked, in the normal style.
    f.form.state().idString.clear();
    f.form.state().idAddressing = true;
    f.configure(
        [&] {
            EXPECT_TRUE(f.dialog->cbID->isChecked());
            EXPECT_FALSE(f.struckOut());
            // Unticked and ticked again by the operator: an empty field does not stay ticked.
            f.dialog->cbID->click();
            EXPECT_TRUE(f.struckOut());
            EXPECT_TRUE(f.italic());
            // Ticking with no string is undone by the dialog itself, within the click.
            f.dialog->cbID->click();
            EXPECT_FALSE(f.dialog->cbID->isChecked());
            EXPECT_TRUE(f.struckOut());
        },
        true);
    // The box was left unticked here, so this alone does not show that an empty string turns
    // addressing off; the second opening below does.
    EXPECT_FALSE(f.form.state().idAddressing);
    EXPECT_EQ(f.form.statusPanelText(4), "USB_ID: Not enabled");

    // OK with an empty string turns addressing off even when the box stays ticked.
    f.form.state().idAddressing = true;
    f.configure([&] { EXPECT_TRUE(f.dialog->cbID->isChecked()); }, true);
    EXPECT_FALSE(f.form.state().idAddressing);
}

TEST(ConnectionSettings, AcquireFailuresShowTheirBoxAndChangeNothing)
{
    struct Case {
        const char *name;
        // Runs before the dialog opens, so the fault is in place when Acquire is clicked.
        std::function<void(SettingsFixture &)> prepare;
        QString text;
    };
    const Case cases[] = {
        {"no bridge",
         [](SettingsFixture &f) {
             // A failed device listing gives the same message as finding no device.
             f.sim->injectDriverFailure(sim::LinkOp::CreateDeviceInfoList, FT_IO_ERROR, 1);
         },
         "There is no USB device linked to the system.\nPlease connect an ALTORA linear "
         "amplifier\nand try pressing \"Acquire ID string\" again."},
        {"two bridges",
         [](SettingsFixture &f) {
             // Replaces the fixture's link, so f.sim must not be used afterwards in this case.
             auto twoBridges = std::make_unique<ListedDevicesLink>();
             twoBridges->count = 2;
             f.form.setLink(std::move(twoBridges));
         },
         "There is more than 1 USB device linked to the system.\nPlease disconnect all but the "
         "ALTORA linear amplifier\nand try pressing \"Acquire ID string\" again."},
        {"details unreadable",
         [](SettingsFixture &f) {
             f.sim->injectDriverFailure(sim::LinkOp::GetDeviceInfoDetail, FT_IO_ERROR, 1);
         },
         "Data acquisition error thru the USB data-link.\nTry pressing \"Acquire ID string\" "
         "again."},
    };
    for (const Case &c : cases) {
        // A fresh fixture per case keeps caught boxes, injected failures and a replaced link from
        // reaching the next one.
        SettingsFixture f;
        // A string with addressing off makes both kinds of change visible: a failed acquire that
        // cleared the string or ticked the box would differ from this.
        f.form.state().idString = "FT12AB34";
        f.form.state().idAddressing = false;
        c.prepare(f);
        f.configure(
            [&] {
                QTest::mouseClick(f.dialog->btnAcquire, Qt::LeftButton);
                EXPECT_EQ(f.dialog->stID->text(), "FT12AB34") << c.name;
                EXPECT_FALSE(f.dialog->cbID->isChecked()) << c.name;
            },
            true);
        // Comparing the whole list also checks that exactly one box appeared.
        EXPECT_EQ(f.boxes.texts, QStringList{c.text}) << c.name;
        EXPECT_EQ(f.boxes.captions, QStringList{"Quorvel_2_USB"}) << c.name;
        // value(0) yields a default icon when the list is empty, so a missing box fails the check
        // instead of indexing out of range.
        EXPECT_EQ(f.boxes.icons.value(0), QMessageBox::Critical) << c.name;
        // The dialog was left with OK, so these are the values it stored after the failed acquire.
        EXPECT_EQ(f.form.state().idString, "FT12AB34") << c.name;
        EXPECT_FALSE(f.form.state().idAddressing) << c.name;
    }
}

TEST(ConnectionSettings, AcquiredStringIsKeptOnlyOnOk)
{
    SettingsFixture f;
    const QString acquired = QString::fromStdString(f.sim->serialNumber());
    // The literal is repeated in the box and status texts below, so a different serial stops the
    // test here.
    ASSERT_EQ(acquired, "QSIMLINEAR1");
    f.configure(
        [&] {
            QTest::mouseClick(f.dialog->btnAcquire, Qt::LeftButton);
            EXPECT_EQ(f.dialog->stID->text(), acquired);
            // Acquiring ticks the box by itself; addressing was off when the dialog opened.
            EXPECT_TRUE(f.dialog->cbID->isChecked());
            EXPECT_FALSE(f.struckOut());
        },
        false);
    EXPECT_EQ(f.boxes.texts, QStringList{"USB_ID string [QSIMLINEAR1] has been\ncorrectly "
                                         "acquired thru the USB data-link."});
    EXPECT_EQ(f.boxes.icons.value(0), QMessageBox::Information);
    // Cancel: the settings and the dialog's fields are as before.
    EXPECT_TRUE(f.form.state().idString.empty());
    EXPECT_FALSE(f.form.state().idAddressing);
    EXPECT_EQ(f.dialog->stID->text(), "");
    EXPECT_FALSE(f.dialog->cbID->isChecked());

    // The same acquire again, this time left with OK.
    f.configure([&] { QTest::mouseClick(f.dialog->btnAcquire, Qt::LeftButton); }, true);
    EXPECT_EQ(f.form.state().idString, "QSIMLINEAR1");
    EXPECT_TRUE(f.form.state().idAddressing);
    EXPECT_EQ(f.form.statusPanelText(4), "USB_ID: [QSIMLINEAR1]");

    // The next connect opens by that string: opening by index would fail here.
    f.sim->injectDriverFailure(sim::LinkOp::Open, FT_DEVICE_NOT_FOUND, 1000);
    EXPECT_TRUE(findAction(f.form, "actConfigureConnection")->isEnabled());
    // The acquires above have already left boxes, so the wait looks for a new one; a connect that
    // fails then ends the wait at once and its text is printed.
    const qsizetype boxesBefore = f.boxes.texts.size();
    findAction(f.form, "actOpen")->trigger();
    ASSERT_TRUE(
        waitFor([&] { return f.form.state().online || f.boxes.texts.size() > boxesBefore; }));
    EXPECT_TRUE(f.form.state().online) << f.boxes.texts.join('|').toStdString();
    EXPECT_FALSE(findAction(f.form, "actConfigureConnection")->isEnabled())
        << "only while disconnected";
    findAction(f.form, "actClose")->trigger();
    // Checked without waiting: the command must be available again as soon as Disconnect returns.
    EXPECT_TRUE(findAction(f.form, "actConfigureConnection")->isEnabled());
}

TEST(ConnectionSettings, EscAndTheTitleBarCloseLeaveAsCancelDoes)
{
    const struct {
        const char *what;
        std::function<void(ConnectionSettingsDialog &)> leave;
    } ways[] = {
        {"Esc", [](ConnectionSettingsDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        // What the window manager's close button sends.
        {"title-bar close", [](ConnectionSettingsDialog &d) { d.close(); }},
    };
    for (const auto &way : ways) {
        SettingsFixture f;
        f.form.state().idString = "OLD";
        f.form.state().idAddressing = false;
        // Acquiring first gives the dialog something to discard: the field changes from OLD to
        // QSIMLINEAR1 and the box is ticked, so a way of leaving that acted as OK would store
        // both.
        f.configure([&] { QTest::mouseClick(f.dialog->btnAcquire, Qt::LeftButton); },
                    [&] { way.leave(*f.dialog); });
        EXPECT_EQ(f.form.state().idString, "OLD") << way.what;
        EXPECT_FALSE(f.form.state().idAddressing) << way.what;
        EXPECT_EQ(f.dialog->stID->text(), "OLD") << way.what;
        EXPECT_FALSE(f.dialog->cbID->isChecked()) << way.what;
        EXPECT_EQ(f.form.statusPanelText(4), "USB_ID: Not enabled") << way.what;
    }
}

TEST(ConnectionSettings, AnIdThatIsNotUtf8SurvivesOkWithoutAnEdit)
{
    SettingsFixture f;
    // Bytes FF and FE cannot occur in UTF-8, and 80 is a continuation byte with no lead, so a
    // round trip through QString would replace them. The literal is split because a hex escape
    // takes every hex digit that follows: joined, it would read as \x801.
    const std::string bytes = "FT\xff\xfe\x80"
                              "1";
    f.form.state().idString = bytes;
    f.form.state().idAddressing = true;
    // With no edit, OK must leave the stored bytes alone rather than write back the text shown in
    // the label.
    f.configure([] {}, true);
    EXPECT_EQ(f.form.state().idString, bytes);
    EXPECT_TRUE(f.form.state().idAddressing);
    // Turning addressing off keeps the string too.
    f.configure([&] { QTest::mouseClick(f.dialog->cbID, Qt::LeftButton); }, true);
    EXPECT_EQ(f.form.state().idString, bytes);
    EXPECT_FALSE(f.form.state().idAddressing);
}
