// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// What each command does in each state of the connection, through the real main window,
// its menus, keys and keypads and the control messages, on a simulated amplifier: one
// table of cells, then the meetings of two things at once (power-on and an update in
// either order, a link lost under the package dialog, an update on a frozen display).
#include "core/firmware/firmware_update.h"
#include "core/firmware/package_writer.h"
#include "core/session/connection_state.h"
#include "sim/sim_link.h"
#include "support/firmware_image.h"
#include "support/sim_tap.h"
#include "support/tap_link.h"
#include "support/temp_folder.h"
#include "support/ui_test_support.h"
#include "support/window_parts.h"
#include "terminal/dialogs/connection_settings_dialog.h"
#include "terminal/keypads/basic_keypad_window.h"
#include "terminal/keypads/front_panel_actions.h"
#include "terminal/keypads/full_keypad_window.h"
#include "terminal/main_window/main_window.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A terminal whose dialogs are answered by hooks: the package it is given, the still image
// it saves, the error boxes it would show.
struct Terminal {
    explicit Terminal(std::chrono::milliseconds powerPulse = 500ms)
    {
        auto tapped = instantSimTap();
        tap = tapped.get();
        sim = tap->amplifier.get();
        ConnectionTiming timing;
        timing.attemptPause = 20ms;
        timing.pollPause = 10ms;
        timing.powerOnPulse = powerPulse;
        form.setLink(std::move(tapped), timing);
        FirmwareUpdateTiming quick;
        quick.updateTimeoutMs = 40;
        form.setFirmwareUpdateTiming(quick);
        hooks.packageFileName = [this] {
            ++packageAsked;
            if (whilePackageDialog)
                whilePackageDialog();
            return package;
        };
        hooks.stillImageFileName = [this] {
            ++stillImageAsked;
            return QString();
        };
        hooks.errorBox = [this](const QString &text) { boxes << text; };
        form.setDialogHooks(hooks);
        form.setKeypads(keyForm, jKeypad);
        form.show();
        keyForm->show();
    }
    ~Terminal() { tap->setHook({}); }

    LinkPhase phase() const { return form.connection()->state().phase; }
    bool frozen() const { return form.connection()->state().frozen; }
    QAction *action(const char *name) const { return findAction(form, name); }
    QAction *key(keys::FrontPanelKey k) const { return form.frontPanel()->action(k); }

    bool Connect()
    {
        action("actOpen")->trigger();
        return waitFor(
            [&] { return phase() == LinkPhase::Online && action("actLoadUpdate")->isEnabled(); });
    }
    void SetPackage(int blocks)
    {
        const std::string path = folder.file("p.pk1");
        writePackageFile(path, buildPackage(firmwareImage("V7.7", blocks)));
        package = QString::fromStdString(path);
    }
    void SlowBlocks(std::chrono::milliseconds each)
    {
        tap->setHook([this, each](TapLink::Call call, int, const Bytes &bytes) {
            if (call != TapLink::Call::Write || bytes.size() != 4096)
                return;
            // Polls among the blocks would show here.
            queriesAtBlock.push_back(tap->queries());
            std::this_thread::sleep_for(each);
        });
    }
    bool UpdateOver()
    {
        return waitFor([&] { return phase() != LinkPhase::Updating && !UpdateHoldsTheLink(form); },
                       30s);
    }
    int Heard(int code) const
    {
        const auto codes = tap->codes();
        return int(std::count(codes.begin(), codes.end(), code));
    }

    TempFolder folder;
    DialogHooks hooks; // as the window has them
    MainWindow form{QStringLiteral("LINEAR_1")};
    FullKeypadWindow *keyForm = new FullKeypadWindow(*form.frontPanel(), form);
    BasicKeypadWindow *jKeypad = new BasicKeypadWindow(*form.frontPanel(), form);
    SimTap *tap = nullptr;
    SimLink *sim = nullptr;
    QString package;
    std::function<void()> whilePackageDialog;
    int packageAsked = 0;
    int packageAskedBefore = 0; // when the cell's event came
    int requestsBefore = 0;
    int stillImageAsked = 0;
    QStringList boxes;
    std::vector<int> queriesAtBlock; // the worker's thread, read after the update
};

enum class State { Offline, Connecting, Online, Frozen, PoweringOn, Updating };

const char *StateName(State s)
{
    static const char *const kNames[] = {"offline", "connecting",  "online",
                                         "frozen",  "powering on", "updating"};
    return kNames[int(s)];
}

// Brings a fresh terminal into `state`; the cell's event comes while it holds.
bool Enter(Terminal &t, State state)
{
    switch (state) {
    case State::Offline:
        return t.phase() == LinkPhase::Offline;
    case State::Connecting:
        // No device yet: the attempts go on for as long as the cell needs.
        t.sim->injectDriverFailure(sim::LinkOp::Open, FT_DEVICE_NOT_FOUND, 1000);
        t.action("actOpen")->trigger();
        return t.phase() == LinkPhase::Connecting;
    case State::Online:
        return t.Connect();
    case State::Frozen:
        if (!t.Connect())
            return false;
        t.action("actFreeze")->trigger();
        return t.frozen();
    case State::PoweringOn:
        if (!t.Connect())
            return false;
        t.key(keys::FrontPanelKey::On)->trigger();
        return t.phase() == LinkPhase::PoweringOn;
    case State::Updating:
        if (!t.Connect())
            return false;
        t.SetPackage(4);
        t.SlowBlocks(150ms);
        t.action("actLoadUpdate")->trigger();
        return t.phase() == LinkPhase::Updating;
    }
    return false;
}

// What the cell expects of the event.
enum class Outcome { Acts, Refused, Held };

const char *OutcomeName(Outcome o)
{
    return o == Outcome::Acts ? "acts" : o == Outcome::Refused ? "refused" : "held";
}

struct Event {
    const char *name;
    std::function<void(Terminal &)> send;
    // Whether it has acted by now (called right after the event, and again later for a
    // held one).
    std::function<bool(Terminal &)> acted;
    // Outcome per State, in the order of the enum.
    std::array<Outcome, 6> outcomes;
    // Whether `acted` still tells after the state has ended (false where it reads a state
    // that the end of the pulse or of the update brings about by itself).
    bool checkLater = true;
};

constexpr Outcome A = Outcome::Acts;
constexpr Outcome R = Outcome::Refused;
constexpr Outcome H = Outcome::Held;

// An event that sends `code`: acted once the amplifier has heard it.
Event KeyEvent(const char *name, int code, std::function<void(Terminal &)> send,
               std::array<Outcome, 6> outcomes)
{
    return {name, std::move(send), [code](Terminal &t) { return t.Heard(code) > 0; }, outcomes};
}

std::vector<Event> Events()
{
    const auto deliver = [](const char *message) {
        return
            [message](Terminal &t) { t.form.deliverControlMessage(QString::fromLatin1(message)); };
    };
    // Offline, Connecting, Online, Frozen, PoweringOn, Updating
    return {
        {"Connect",
         [](Terminal &t) { t.action("actOpen")->trigger(); },
         [](Terminal &t) {
             return t.phase() == LinkPhase::Connecting || t.phase() == LinkPhase::Online;
         },
         {A, R, R, R, R, R},
         false},
        {"start message",
         [](Terminal &t) {
             t.form.deliverControlMessage(QStringLiteral("AutoOpenConnection_USB"));
         },
         [](Terminal &t) {
             return t.phase() == LinkPhase::Connecting || t.phase() == LinkPhase::Online;
         },
         {A, R, R, R, R, R},
         false},
        {"Disconnect",
         [](Terminal &t) { t.action("actClose")->trigger(); },
         [](Terminal &t) { return t.phase() == LinkPhase::Offline; },
         {R, R, A, A, A, R}},
        {"ON key",
         [](Terminal &t) { t.key(keys::FrontPanelKey::On)->trigger(); },
         [](Terminal &t) { return t.phase() == LinkPhase::PoweringOn; },
         // During its own pulse ON is refused; the state still reads powering on, so the
         // cell is checked by the pulse's end below.
         {R, R, A, A, R, R}},
        {"Msg_On",
         deliver("Msg_On"),
         [](Terminal &t) { return t.phase() == LinkPhase::PoweringOn; },
         {R, R, A, A, R, R}},
        KeyEvent("OFF (F released)", 10, [](Terminal &t) { QTest::keyClick(&t.form, Qt::Key_F); },
                 {R, R, A, A, A, R}),
        KeyEvent("Msg_Off", 10, deliver("Msg_Off"), {R, R, A, A, A, R}),
        KeyEvent("Msg_Operate", 13, deliver("Msg_Operate"), {R, R, A, A, A, R}),
        KeyEvent("Msg_Power", 11, deliver("Msg_Power"), {R, R, A, A, A, R}),
        KeyEvent("Msg_Tune", 9, deliver("Msg_Tune"), {R, R, A, A, A, R}),
        KeyEvent("Msg_Display", 12, deliver("Msg_Display"), {R, R, A, A, A, R}),
        KeyEvent("Msg_Input", 1, deliver("Msg_Input"), {R, R, A, A, A, R}),
        KeyEvent("Msg_Antenna", 4, deliver("Msg_Antenna"), {R, R, A, A, A, R}),
        KeyEvent("POWER typed", 11, [](Terminal &t) { QTest::keyClick(&t.form, Qt::Key_P); },
                 {R, R, A, A, A, R}),
        KeyEvent("SET on the keypad", 17,
                 [](Terminal &t) {
                     if (auto *button = findPart<QWidget>(*t.keyForm, "sb_Set"))
                         QTest::mouseClick(button, Qt::LeftButton);
                 },
                 {R, R, A, A, A, R}),
        KeyEvent("call sign", 200, deliver("Msg_CallSign"), {R, R, A, A, A, H}),
        {"Freeze",
         [](Terminal &t) { t.action("actFreeze")->trigger(); },
         [](Terminal &t) { return t.frozen(); },
         // Frozen already: the command lifts the freeze, so "acted" is checked as not frozen
         // in the frozen row below.
         {R, R, A, A, A, R}},
        // The fixture shows the full keypad: the command hides it.
        {"full keypad",
         [](Terminal &t) { t.action("actKeypad")->trigger(); },
         [](Terminal &t) { return !t.keyForm->isVisible(); },
         {A, A, A, A, A, R}},
        {"Save",
         [](Terminal &t) { t.action("actSave")->trigger(); },
         [](Terminal &t) { return t.stillImageAsked > 0; },
         {R, R, R, A, R, R}},
        {"firmware update",
         [](Terminal &t) {
             t.SetPackage(1);
             t.action("actLoadUpdate")->trigger();
         },
         [](Terminal &t) {
             return t.packageAsked > t.packageAskedBefore && t.Heard(102) > t.requestsBefore;
         },
         {R, R, A, A, H, R}},
        {"Msg_Terminate",
         deliver("Msg_Terminate"),
         [](Terminal &t) { return t.form.isClosed(); },
         {A, A, A, A, A, H}},
    };
}

// A held event acts once the state that holds it has ended.
bool HoldEnds(Terminal &t, State state)
{
    if (state == State::Updating)
        return t.UpdateOver();
    if (state == State::PoweringOn)
        return waitFor([&] { return t.phase() != LinkPhase::PoweringOn; }, 10s);
    return true;
}

} // namespace

TEST(CommandTable, EveryCommandInEveryState)
{
    const std::vector<Event> events = Events();
    const State states[] = {State::Offline, State::Connecting, State::Online,
                            State::Frozen,  State::PoweringOn, State::Updating};
    for (const Event &event : events) {
        for (State state : states) {
            const Outcome expected = event.outcomes[std::size_t(state)];
            SCOPED_TRACE(std::string(event.name) + " while " + StateName(state) + ": "
                         + OutcomeName(expected));
            Terminal t;
            ASSERT_TRUE(Enter(t, state));
            // What the window offers agrees with the table's verdict.
            if (state == State::Updating) {
                ASSERT_TRUE(waitFor([&] { return t.Heard(102) > 0; }));
            }
            t.packageAskedBefore = t.packageAsked;
            t.requestsBefore = t.Heard(102);
            const bool before = event.acted(t);
            event.send(t);
            QTest::qWait(30);
            // Freeze in a frozen state acts by lifting the freeze.
            const bool actedNow = (state == State::Frozen && std::string(event.name) == "Freeze")
                                      ? !t.frozen()
                                      : event.acted(t) && !(before && expected != A);
            switch (expected) {
            case Outcome::Acts:
                EXPECT_TRUE(actedNow || waitFor([&] { return event.acted(t); }, 3s));
                break;
            case Outcome::Refused:
                EXPECT_FALSE(actedNow);
                // Not later either, once the state has ended.
                if (state == State::PoweringOn || state == State::Updating) {
                    ASSERT_TRUE(HoldEnds(t, state));
                    QTest::qWait(30);
                    if (std::string(event.name) == "ON key"
                        || std::string(event.name) == "Msg_On") {
                        EXPECT_NE(t.phase(), LinkPhase::PoweringOn);
                    } else if (!before && event.checkLater) {
                        EXPECT_FALSE(event.acted(t));
                    }
                }
                break;
            case Outcome::Held:
                EXPECT_FALSE(actedNow);
                ASSERT_TRUE(HoldEnds(t, state));
                EXPECT_TRUE(waitFor([&] { return event.acted(t); }, 10s));
                break;
            }
            if (state == State::Updating && !t.form.isClosed()) {
                EXPECT_TRUE(t.UpdateOver());
            }
            // No cell ends with an error box: nothing here is a failure.
            EXPECT_TRUE(t.boxes.isEmpty()) << t.boxes.join('|').toStdString();
        }
    }
}

// ---- Two things at once ------------------------------------------------------------

namespace {

// The update ran alone on the link: no poll among its blocks, the new firmware confirmed,
// polling back afterwards.
void ExpectCleanUpdate(Terminal &t)
{
    ASSERT_TRUE(t.UpdateOver());
    EXPECT_TRUE(t.boxes.isEmpty()) << t.boxes.join('|').toStdString();
    ASSERT_FALSE(t.queriesAtBlock.empty());
    EXPECT_EQ(t.queriesAtBlock.front(), t.queriesAtBlock.back());
    EXPECT_EQ(t.Heard(102), 1);
    EXPECT_EQ(t.Heard(103), 1);
    EXPECT_EQ(t.phase(), LinkPhase::Online);
    const int queries = t.tap->queries();
    EXPECT_TRUE(waitFor([&] { return t.tap->queries() > queries; }));
    EXPECT_TRUE(waitFor([&] { return t.form.screenRows().join(' ').contains("V7.7"); }, 10s));
}

} // namespace

TEST(CommandTable, UpdateAskedForDuringThePulseStartsWhenThePulseEnds)
{
    // Either order: ON, then the update command; the update command, then ON (the
    // console's, or the key) while its dialog is open.
    enum class Order { OnThenUpdate, UpdateDialogThenOnKey, UpdateDialogThenOnMessage };
    for (Order order :
         {Order::OnThenUpdate, Order::UpdateDialogThenOnKey, Order::UpdateDialogThenOnMessage}) {
        SCOPED_TRACE(int(order));
        Terminal t(800ms);
        ASSERT_TRUE(t.Connect());
        t.SetPackage(2);
        t.SlowBlocks(20ms);
        if (order == Order::OnThenUpdate) {
            t.key(keys::FrontPanelKey::On)->trigger();
            ASSERT_EQ(t.phase(), LinkPhase::PoweringOn);
        } else {
            t.whilePackageDialog = [&t, order] {
                if (order == Order::UpdateDialogThenOnKey)
                    t.key(keys::FrontPanelKey::On)->trigger();
                else
                    t.form.deliverControlMessage(QStringLiteral("Msg_On"));
            };
        }
        t.action("actLoadUpdate")->trigger();
        // Held: the pulse goes on, nothing of the update yet.
        EXPECT_EQ(t.phase(), LinkPhase::PoweringOn);
        EXPECT_EQ(t.Heard(102), 0);
        EXPECT_FALSE(t.form.connection()->hasPollWorker());
        ASSERT_TRUE(waitFor([&] { return t.phase() != LinkPhase::PoweringOn; }, 5s));
        // The end of the pulse gave the link to the update, not to a poll worker.
        EXPECT_EQ(t.phase(), LinkPhase::Updating);
        ExpectCleanUpdate(t);
    }
}

TEST(CommandTable, LinkLostUnderThePackageDialogCancelsQuietly)
{
    Terminal t;
    ASSERT_TRUE(t.Connect());
    t.SetPackage(1);
    t.tap->forget();
    t.whilePackageDialog = [&t] {
        t.sim->injectDriverFailure(sim::LinkOp::Read, FT_IO_ERROR, 1);
        ASSERT_TRUE(waitFor([&] { return t.phase() == LinkPhase::Offline; }));
        ASSERT_TRUE(waitFor([&] { return !t.boxes.isEmpty(); }));
    };
    t.action("actLoadUpdate")->trigger();
    QTest::qWait(100);
    // The link error once; nothing of the update: no box, no code, no worker.
    ASSERT_EQ(t.boxes.size(), 1);
    EXPECT_TRUE(t.boxes.front().startsWith("FATAL ERROR ON USB LINK...  #["))
        << t.boxes.front().toStdString();
    EXPECT_EQ(t.tap->codes(), std::vector<int>{100});
    EXPECT_EQ(t.phase(), LinkPhase::Offline);
    EXPECT_FALSE(t.form.connection()->hasPollWorker());
    EXPECT_FALSE(UpdateHoldsTheLink(t.form));
    EXPECT_TRUE(t.action("actOpen")->isEnabled());
}

TEST(CommandTable, UpdateOnAFrozenDisplayLiftsTheFreezeAndPollsAfterwards)
{
    Terminal t;
    ASSERT_TRUE(t.Connect());
    t.action("actFreeze")->trigger();
    ASSERT_TRUE(t.frozen());
    t.SetPackage(2);
    t.SlowBlocks(20ms);
    t.action("actLoadUpdate")->trigger();
    EXPECT_FALSE(t.action("actFreeze")->isChecked());
    EXPECT_FALSE(t.action("actFreeze")->isEnabled());
    EXPECT_FALSE(t.action("actSave")->isEnabled());
    ExpectCleanUpdate(t);
    EXPECT_FALSE(t.frozen());
    EXPECT_EQ(t.form.statusPanelText(0), "ON-LINE");
}

TEST(CommandTable, ConnectAskedForWhileTheUsbIdDialogIsOpenWaitsForIt)
{
    Terminal t;
    LinkPhase whileOpen = LinkPhase::Offline;
    DialogHooks hooks = t.hooks;
    hooks.connectionSettings = [&](ConnectionSettingsDialog &) {
        t.form.deliverControlMessage(QStringLiteral("AutoOpenConnection_USB"));
        whileOpen = t.phase();
        return int(QDialog::Rejected);
    };
    t.form.setDialogHooks(hooks);
    t.action("actConfigureConnection")->trigger();
    EXPECT_EQ(whileOpen, LinkPhase::Configuring);
    EXPECT_TRUE(waitFor([&] { return t.phase() == LinkPhase::Online; }));
}
