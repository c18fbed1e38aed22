// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The console and two terminals as real processes on a private session bus, each terminal on
// a simulated amplifier that logs the key codes it receives.
#include "control/control_bus.h"
#include "support/end_to_end_world.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString &kTerminals = EndToEndWorld::kTerminals;
const QString &kConsoles = EndToEndWorld::kConsoles;

QStringList busNames(const QString &prefix)
{
    return EndToEndWorld::busNames(prefix);
}

bool waitFor(const std::function<bool()> &done, int ms = 20000)
{
    return waitUntil(done, std::chrono::milliseconds(ms));
}

class ConsoleEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EndToEndWorld::hasPrivateBus()) << "needs the session bus of its own";
        ASSERT_TRUE(world.isValid());
        // The console says in its log what it did about a second console.
        QProcessEnvironment logged = world.environment();
        logged.insert("QT_LOGGING_RULES", "quorvel.control.debug=true");
        console.setProcessEnvironment(logged);
        console.setProgram(QStringLiteral(QUORVEL_CONSOLE_BINARY));
        ASSERT_TRUE(sender.start()) << sender.error().toStdString();
    }

    void TearDown() override
    {
        if (console.state() != QProcess::NotRunning) {
            console.kill();
            console.waitForFinished(5000);
        }
        // Terminals left over from a failed test are not left running.
        world.endAll();
        // Those that never reached the bus too.
        for (const pid_t pid : ourTerminals())
            ::kill(pid, SIGKILL);
    }

    bool received(const char *serial, int code) const
    {
        return world.keys(QLatin1String(serial)).contains(code);
    }

    // Terminals started with this test's home, running or not yet on the bus.
    QList<pid_t> ourTerminals()
    {
        QList<pid_t> found;
        const QByteArray home =
            "HOME=" + QFile::encodeName(world.environment().value(QStringLiteral("HOME")));
        for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
            bool isPid = false;
            const pid_t pid = pid_t(entry.toInt(&isPid));
            QFile cmdline("/proc/" + entry + "/cmdline");
            QFile environ("/proc/" + entry + "/environ");
            if (!isPid || !cmdline.open(QIODevice::ReadOnly) || !environ.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> arguments = cmdline.readAll().split('\0');
            if (!arguments.first().endsWith("/Quorvel_2_USB"))
                continue;
            if (environ.readAll().split('\0').contains(home))
                found << pid;
        }
        return found;
    }

    EndToEndWorld world;
    QProcess console;
    QByteArray consoleLog;
    ControlBus sender{QStringLiteral("ConsoleEndToEndTest")};
};

} // namespace

TEST_F(ConsoleEndToEnd, OneConsoleDrivesTwoTerminalsAndEndsThem)
{
    console.start();
    ASSERT_TRUE(console.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return busNames(kTerminals).size() == 2; }));
    // Both connected: each sent the leave-update code first.
    ASSERT_TRUE(
        waitFor([&] { return received("QSIMLINEAR1", 101) && received("QSIMLINEAR2", 101); }));

    // What the console's buttons send reaches both amplifiers.
    sender.broadcast(QStringLiteral("Msg_Operate"));
    EXPECT_TRUE(
        waitFor([&] { return received("QSIMLINEAR1", 13) && received("QSIMLINEAR2", 13); }));
    sender.broadcast(QStringLiteral("Msg_CallSign"));
    EXPECT_TRUE(
        waitFor([&] { return received("QSIMLINEAR1", 200) && received("QSIMLINEAR2", 200); }));

    // A second console only brings the first one to the front: its window, as the first
    // console itself reports it.
    QProcess second;
    second.setProcessEnvironment(world.environment());
    second.start(QStringLiteral(QUORVEL_CONSOLE_BINARY), {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    QTest::qWait(300);
    EXPECT_EQ(busNames(kTerminals).size(), 2) << "no third terminal";
    EXPECT_EQ(busNames(kConsoles).size(), 1) << "no second console";
    EXPECT_TRUE(waitFor([&] {
        consoleLog += console.readAllStandardError();
        return consoleLog.contains("Another console started: Form1 brought to the front");
    })) << consoleLog.toStdString();

    // A stopped terminal holds a broadcast up by its time-out at most; the other acts.
    const QStringList terminals = busNames(kTerminals);
    const pid_t stopped = pid_t(EndToEndWorld::processOf(terminals.first()));
    ASSERT_GT(stopped, 0);
    ::kill(stopped, SIGSTOP);
    QElapsedTimer timer;
    timer.start();
    sender.broadcast(QStringLiteral("Msg_Power"), std::chrono::milliseconds(1500));
    const qint64 took = timer.elapsed();
    ::kill(stopped, SIGCONT);
    EXPECT_LT(took, 1500 + 1000);
    EXPECT_GE(took, 1400) << "the stopped terminal was waited for";
    EXPECT_TRUE(
        waitFor([&] { return received("QSIMLINEAR1", 11) && received("QSIMLINEAR2", 11); }));

    // Closing the console ends both terminals, each saving its own section.
    ::kill(pid_t(console.processId()), SIGTERM);
    ASSERT_TRUE(console.waitForFinished(20000));
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return busNames(kTerminals).isEmpty(); }));
    QFile terminalSettings(world.path("config/Norvane/Brevik_USB.conf"));
    ASSERT_TRUE(terminalSettings.open(QIODevice::ReadOnly));
    const QByteArray saved = terminalSettings.readAll();
    EXPECT_TRUE(saved.contains("[LINEAR_1]")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("[LINEAR_2]")) << saved.toStdString();
    QFile consoleSettings(world.path("config/Norvane/Maldrin_USB.conf"));
    ASSERT_TRUE(consoleSettings.open(QIODevice::ReadOnly));
    EXPECT_TRUE(consoleSettings.readAll().contains("\"ApplicationTop\"=dword:"));
}

TEST_F(ConsoleEndToEnd, TerminalsIgnoreWhatIsNotTheirsAndEndOnTerminateEvenOffline)
{
    // One terminal alone, whose amplifier is never found: it stays disconnected.
    QProcess terminal;
    QProcessEnvironment offline = world.environment();
    offline.insert("QUORVEL_LINK", "usb");
    offline.insert("QUORVEL_SYSFS_ROOT", world.path("no-sysfs"));
    offline.insert("QUORVEL_DEV_ROOT", world.path("no-dev"));
    terminal.setProcessEnvironment(offline);
    terminal.start(QStringLiteral(QUORVEL_TERMINAL_BINARY), {"LINEAR_1"});
    ASSERT_TRUE(terminal.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return busNames(kTerminals).size() == 1; }));
    for (const char *name : {"OnlyOne_Maldrin_USB", "Msg_Nonsense", "Msg_Operate", "Msg_Off"})
        sender.broadcast(QString::fromLatin1(name));
    QTest::qWait(200);
    EXPECT_EQ(terminal.state(), QProcess::Running);
    sender.broadcast(QStringLiteral("Msg_Terminate"));
    ASSERT_TRUE(terminal.waitForFinished(15000));
    EXPECT_EQ(terminal.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(terminal.exitCode(), 0);
}

TEST_F(ConsoleEndToEnd, AConsoleClosedRightAfterItsStartLeavesNoTerminalRunning)
{
    // 50 ms after the start (the console may not even have reached its signal handler:
    // then it dies before it starts a terminal), and the moment its first terminal exists,
    // long before that terminal is on the bus.
    for (const bool atFirstTerminal : {false, true}) {
        console.start();
        ASSERT_TRUE(console.waitForStarted(10000));
        if (atFirstTerminal) {
            QElapsedTimer timer;
            timer.start();
            while (ourTerminals().isEmpty() && timer.elapsed() < 10000)
                QTest::qWait(1);
            ASSERT_FALSE(ourTerminals().isEmpty());
        } else {
            QTest::qWait(50);
        }
        ::kill(pid_t(console.processId()), SIGTERM);
        ASSERT_TRUE(console.waitForFinished(20000)) << atFirstTerminal;
        if (atFirstTerminal) {
            EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(console.exitCode(), 0);
        }
        // Whether they had joined the bus or not, both end within 5 s, and no late one turns
        // up after them (one forked just before the console ended shows here after its exec).
        const auto noneLeft = [&] {
            return ourTerminals().isEmpty() && busNames(kTerminals).isEmpty();
        };
        EXPECT_TRUE(waitFor(noneLeft, 5000)) << atFirstTerminal;
        QTest::qWait(500);
        EXPECT_TRUE(ourTerminals().isEmpty()) << atFirstTerminal;
        EXPECT_TRUE(busNames(kTerminals).isEmpty()) << atFirstTerminal;
    }
}

TEST_F(ConsoleEndToEnd, TwoConsolesStartedTogetherEndWithOne)
{
    QProcess other;
    other.setProcessEnvironment(world.environment());
    other.setProgram(QStringLiteral(QUORVEL_CONSOLE_BINARY));
    console.start();
    other.start();
    ASSERT_TRUE(console.waitForStarted(10000));
    ASSERT_TRUE(other.waitForStarted(10000));
    // One of them finds the other running and ends at once, without a window or terminals.
    ASSERT_TRUE(waitFor([&] {
        return console.state() == QProcess::NotRunning || other.state() == QProcess::NotRunning;
    }));
    QProcess &ended = console.state() == QProcess::NotRunning ? console : other;
    QProcess &running = &ended == &console ? other : console;
    EXPECT_EQ(ended.exitCode(), 0);
    ASSERT_TRUE(waitFor([&] { return busNames(kTerminals).size() == 2; }));
    QTest::qWait(300);
    EXPECT_EQ(busNames(kConsoles).size(), 1);
    EXPECT_EQ(busNames(kTerminals).size(), 2);
    EXPECT_EQ(ourTerminals().size(), 2);

    ::kill(pid_t(running.processId()), SIGTERM);
    ASSERT_TRUE(running.waitForFinished(20000));
    EXPECT_TRUE(waitFor([&] { return ourTerminals().isEmpty(); }));
}
