// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// altora-ctl as a script uses it: the real program against two real terminals on simulated
// amplifiers, on the test's session bus.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>

namespace {

// The condition is tried before the time is looked at, so one that already holds returns at once.
// After 20 seconds the result is false, and the caller decides what that means.
bool waitFor(const std::function<bool()> &done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // qWait keeps the event loop running, which a plain sleep would not, so a QProcess started
        // by the test can go on receiving its output.
        QTest::qWait(20);
    }
    return true;
}

// An exit code of -1 stands for a run that crashed or did not end in time, so it cannot be taken
// for one of the program's own codes.
struct CtlRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Terminals started by a test stay in `terminals` until TearDown ends them, while each ctl call
// runs the tool once to its end. Both get the same `env`, so they share the session bus and the
// settings folder.
class AltoraCtlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Starting from the caller's environment keeps the address of the session bus, and the
        // lines below replace only what must differ.
        env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        // The settings go below the temporary home, so neither the tool nor the terminals touch
        // the user's own. The import tests look for them under config/ for this reason.
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QUORVEL_LINK", "sim");
        env.insert("QUORVEL_SIM_PACING", "instant");
        env.insert("QUORVEL_SIM_TRAFFIC", "off"); // a screen that changes only when told
    }

    void TearDown() override
    {
        for (auto &terminal : terminals) {
            // A test may have ended its terminal itself, as the watch test does with
            // Msg_Terminate.
            if (terminal->state() == QProcess::NotRunning)
                continue;
            // Asks first and kills only after 10 seconds. This also runs after a failed assertion,
            // and before `home` is deleted, so no terminal outlives its folder.
            terminal->terminate();
            if (!terminal->waitForFinished(10000)) {
                terminal->kill();
                terminal->waitForFinished(5000);
            }
        }
    }

    CtlRun ctl(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QUORVEL_ALTORA_CTL_BINARY), arguments);
        CtlRun run;
        // A tool that hangs is killed after 30 seconds and reported through `err`, with the exit
        // code left at -1, so the test fails with a reason and does not block.
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            run.err = "did not end";
            return run;
        }
        // After a crash QProcess's exit code means nothing, so it is replaced with -1.
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    void startTerminal(const QString &instance)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        // The terminal's stderr goes through to the test's own, so its messages appear in the test
        // log.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(QUORVEL_TERMINAL_BINARY), {instance});
        // This shows only that the process runs, not that it is on the bus. Callers therefore go
        // on with waitForListLine before they send anything. A failure here leaves only this
        // helper, not the calling test.
        ASSERT_TRUE(process->waitForStarted(10000));
        terminals.push_back(std::move(process));
    }

    // The line `list` prints for `instance`, once `done` holds for it.
    QString waitForListLine(const QString &instance,
                            const std::function<bool(const QString &)> &done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        QString line;
        while (std::chrono::steady_clock::now() < deadline) {
            const CtlRun listed = ctl({"list"});
            // The tab after the name makes the match exact: LINEAR_1 does not take the line of a
            // LINEAR_10.
            for (const QString &l : listed.out.split('\n')) {
                if (l.startsWith(instance + '\t'))
                    line = l;
            }
            if (!line.isEmpty() && done(line))
                return line;
            QTest::qWait(50);
        }
        // When the time is up this is the last line seen, or an empty one, and `done` need not
        // hold for it. That is why the tests apply their condition again to the result.
        return line;
    }

    static bool hasLamp(const QString &line, const QString &lamp)
    {
        // Takes everything from the third tab-separated field on and compares whole words:
        // "LINEAR_1", "online" and "ON OP" joined by tabs give the lamps ON and OP. A line without
        // that field has no lamps.
        return line.section('\t', 2).split(' ').contains(lamp);
    }

    // The folder is declared first and so is deleted last, after the process objects are gone.
    QTemporaryDir home;
    QProcessEnvironment env;
    std::vector<std::unique_ptr<QProcess>> terminals;
};

TEST_F(AltoraCtlTest, ArgumentsAndNoTerminal)
{
    struct Row {
        QStringList arguments;
        int exitCode;
        const char *said; // on standard output for 0, on standard error otherwise
    };
    // No terminal is started in this test. Exit code 2 is for wrong arguments and 3 for a right
    // command that finds no terminal, so the last five rows also show that their arguments were
    // accepted.
    const Row rows[] = {
        {{"--help"}, 0, "Usage: altora-ctl COMMAND"},
        {{"--version"}, 0, "altora-ctl 0."},
        {{}, 2, "no command"},
        {{"reboot"}, 2, "unknown command reboot"},
        {{"screen"}, 2, "screen takes one instance name"},
        {{"list", "extra"}, 2, "list takes no arguments"},
        {{"send", "Msg_Operate", "--to"}, 2, "--to needs a value"},
        {{"watch", "LINEAR_1", "--count", "0"}, 2, "--count needs a number"},
        {{"screen", "LINEAR_1", "--to", "LINEAR_2"}, 2, "takes no such option"},
        {{"send", "--verbose", "Msg_Operate"}, 2, "unknown option --verbose"},
        // The name is checked before the bus: a typing error is reported as such.
        {{"send", "Msg_Bogus"}, 2, "unknown message name Msg_Bogus"},
        {{"press", "Bogus"}, 2, "unknown key Bogus"},
        {{"press", "operate"}, 2, "unknown key operate"},
        {{"press"}, 2, "press takes one key name"},
        {{"list"}, 3, "no terminal is running"},
        {{"press", "Operate"}, 3, "no terminal is running"},
        {{"send", "Msg_Operate"}, 3, "no terminal is running"},
        {{"screen", "LINEAR_1"}, 3, "no terminal is running"},
        {{"watch", "LINEAR_1"}, 3, "no terminal is running"},
    };
    for (const Row &row : rows) {
        const CtlRun run = ctl(row.arguments);
        const QString joined = row.arguments.join(' ');
        EXPECT_EQ(run.exitCode, row.exitCode) << joined.toStdString();
        const QString &said = row.exitCode == 0 ? run.out : run.err;
        EXPECT_TRUE(said.contains(row.said)) << joined.toStdString() << ": " << said.toStdString();
        // Errors must leave standard output empty, so a script that reads it does not take a
        // message for data.
        if (row.exitCode != 0) {
            EXPECT_TRUE(run.out.isEmpty()) << joined.toStdString();
        }
    }
}

TEST_F(AltoraCtlTest, NoSessionBusIsAFailureOfItsOwn)
{
    // The path lies in the test's own folder, where no socket exists, so the connection must fail
    // whatever bus the session has. Only this test's `env` changes.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("no-bus"));
    for (const QStringList &arguments : {QStringList{"list"}, QStringList{"screen", "LINEAR_1"}}) {
        const CtlRun run = ctl(arguments);
        // A missing bus gives 1 and not the 3 of a bus without terminals, so a script can tell the
        // two apart.
        EXPECT_EQ(run.exitCode, 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains("no session bus")) << run.err.toStdString();
    }
}

TEST_F(AltoraCtlTest, TwoTerminals)
{
    startTerminal("LINEAR_1");
    startTerminal("LINEAR_2");
    // Both are asked for: the second field must be exactly "online" and the ON lamp must be lit.
    const auto online = [](const QString &line) {
        return line.section('\t', 1, 1) == "online" && hasLamp(line, "ON");
    };
    ASSERT_TRUE(online(waitForListLine("LINEAR_1", online)));
    ASSERT_TRUE(online(waitForListLine("LINEAR_2", online)));
    // Msg_Operate toggles, so the steps below make sense only if OP is off at the start.
    EXPECT_FALSE(hasLamp(waitForListLine("LINEAR_1", online), "OP"));

    // To one: only that amplifier goes to OPERATE.
    CtlRun sent = ctl({"send", "Msg_Operate", "--to", "LINEAR_1"});
    EXPECT_EQ(sent.exitCode, 0) << sent.err.toStdString();
    EXPECT_EQ(sent.out, "Msg_Operate sent to LINEAR_1\n");
    const auto operating = [](const QString &line) { return hasLamp(line, "OP"); };
    EXPECT_TRUE(operating(waitForListLine("LINEAR_1", operating)));
    // Waits with `online` and not for OP to be off, so it takes the first online line it gets and
    // then checks that the lamp is missing there.
    EXPECT_FALSE(operating(waitForListLine("LINEAR_2", online)));

    // To all: both toggle.
    sent = ctl({"send", "Msg_Operate"});
    EXPECT_EQ(sent.exitCode, 0) << sent.err.toStdString();
    EXPECT_EQ(sent.out, "Msg_Operate sent to LINEAR_1, LINEAR_2\n");
    const auto standby = [](const QString &line) { return !hasLamp(line, "OP"); };
    // OP was on at LINEAR_1 and off at LINEAR_2, and one message to both swaps them. The press on
    // LINEAR_2 further down then leaves both off, and the press without --to turns both on.
    EXPECT_TRUE(standby(waitForListLine("LINEAR_1", standby)));
    EXPECT_TRUE(operating(waitForListLine("LINEAR_2", operating)));

    // A key of the full keypad, through the same action as a click on it: OPERATE on one.
    sent = ctl({"press", "Operate", "--to", "LINEAR_2"});
    EXPECT_EQ(sent.exitCode, 0) << sent.err.toStdString();
    EXPECT_EQ(sent.out, "Operate pressed on LINEAR_2\n");
    EXPECT_TRUE(standby(waitForListLine("LINEAR_2", standby)));
    EXPECT_TRUE(standby(waitForListLine("LINEAR_1", standby)));
    sent = ctl({"press", "Operate"});
    EXPECT_EQ(sent.exitCode, 0) << sent.err.toStdString();
    EXPECT_EQ(sent.out, "Operate pressed on LINEAR_1, LINEAR_2\n");
    EXPECT_TRUE(operating(waitForListLine("LINEAR_1", operating)));
    EXPECT_TRUE(operating(waitForListLine("LINEAR_2", operating)));
    // A name that no terminal has gives 4, not the 3 of a bus with no terminal at all. The screen
    // and send commands are held to the same code further down.
    EXPECT_EQ(ctl({"press", "Operate", "--to", "LINEAR_9"}).exitCode, 4);

    // The screen: eight rows of forty characters, the amplifier's own first row.
    const CtlRun screen = ctl({"screen", "LINEAR_2"});
    EXPECT_EQ(screen.exitCode, 0) << screen.err.toStdString();
    const QStringList rows = screen.out.split('\n');
    ASSERT_EQ(rows.size(), 9) << screen.out.toStdString(); // the last line feed ends row 8
    // The size counts characters and not bytes, as the output was decoded from UTF-8, so a block
    // character of the bar graph counts as one of the forty.
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(rows[r].size(), 40) << rows[r].toStdString();
    EXPECT_TRUE(rows[0].startsWith("ALTORA Q7")) << rows[0].toStdString();
    EXPECT_TRUE(rows[0].contains("OPERATE")) << rows[0].toStdString();
    EXPECT_TRUE(rows[3].contains(QString::fromUtf8("╡"))) << "the bar graph reads as blocks";

    const CtlRun unknown = ctl({"screen", "LINEAR_9"});
    EXPECT_EQ(unknown.exitCode, 4);
    EXPECT_TRUE(unknown.err.contains("no terminal named LINEAR_9")) << unknown.err.toStdString();
    const CtlRun unknownTo = ctl({"send", "Msg_Operate", "--to", "LINEAR_9"});
    EXPECT_EQ(unknownTo.exitCode, 4);
}

TEST_F(AltoraCtlTest, WatchFollowsTheScreenUntilInterrupted)
{
    startTerminal("LINEAR_1");
    const auto online = [](const QString &line) { return hasLamp(line, "ON"); };
    ASSERT_TRUE(online(waitForListLine("LINEAR_1", online)));

    // Bounded by a count: the screen now, then the screen after OPERATE.
    QProcess watch;
    watch.setProcessEnvironment(env);
    watch.start(QStringLiteral(QUORVEL_ALTORA_CTL_BINARY), {"watch", "LINEAR_1", "--count", "2"});
    ASSERT_TRUE(watch.waitForStarted());
    // The first screen must be out before the message is sent. Otherwise the watch might start
    // after the change and wait in vain for a second screen.
    ASSERT_TRUE(waitFor([&] { return watch.bytesAvailable() > 0; }));
    EXPECT_EQ(ctl({"send", "Msg_Operate", "--to", "LINEAR_1"}).exitCode, 0);
    ASSERT_TRUE(watch.waitForFinished(20000));
    EXPECT_EQ(watch.exitCode(), 0) << watch.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(watch.readAllStandardOutput()).split('\n');
    ASSERT_GE(lines.size(), 18);
    // Each screen: a time stamp line, then its eight rows.
    EXPECT_TRUE(lines[0].startsWith("--- ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("STANDBY")) << lines[1].toStdString();
    EXPECT_TRUE(lines[9].startsWith("--- ")) << lines[9].toStdString();
    EXPECT_TRUE(lines[10].contains("OPERATE")) << lines[10].toStdString();

    // Without a count it runs until interrupted, and an interrupt is a clean end.
    QProcess endless;
    endless.setProcessEnvironment(env);
    endless.start(QStringLiteral(QUORVEL_ALTORA_CTL_BINARY), {"watch", "LINEAR_1"});
    ASSERT_TRUE(endless.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return endless.bytesAvailable() > 0; }));
    // False here is the wanted result: after 300 ms the program is still running.
    EXPECT_FALSE(endless.waitForFinished(300));
    ::kill(pid_t(endless.processId()), SIGINT);
    ASSERT_TRUE(endless.waitForFinished(10000));
    // A program that leaves SIGINT to its default action would be reported as CrashExit, so this
    // shows that it handles the signal and ends by itself.
    EXPECT_EQ(endless.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(endless.exitCode(), 0);
    EXPECT_TRUE(endless.readAllStandardOutput().startsWith("--- "));

    // A watched terminal that ends ends the watch, with the instance's exit code.
    QProcess orphan;
    orphan.setProcessEnvironment(env);
    orphan.start(QStringLiteral(QUORVEL_ALTORA_CTL_BINARY), {"watch", "LINEAR_1"});
    ASSERT_TRUE(orphan.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return orphan.bytesAvailable() > 0; }));
    // Sent only after the watch has shown a screen, so the terminal ends under a watch that is
    // already running.
    EXPECT_EQ(ctl({"send", "Msg_Terminate", "--to", "LINEAR_1"}).exitCode, 0);
    ASSERT_TRUE(orphan.waitForFinished(20000));
    // The same code as for a name that no terminal has, so a script needs only one case for both.
    EXPECT_EQ(orphan.exitCode(), 4);
    EXPECT_TRUE(orphan.readAllStandardError().contains("the terminal has ended"));
}

} // namespace

namespace {

// As regedit writes it: UTF-16LE with a byte-order mark and CRLF.
QByteArray registryExport(const QString &keys)
{
    const QString text = "Windows Registry Editor Version 5.00\r\n\r\n" + keys;
    // The length is given so that exactly the two bytes of the mark are taken.
    QByteArray bytes("\xFF\xFE", 2);
    // Each 16-bit unit is written low byte first: 'W', 0x0057, becomes 57 00. The shifts give this
    // order on any machine.
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

// %1 is filled in by arg() with the instance name, and the line already ends with its CRLF.
const QString kTerminalKey = "[HKEY_CURRENT_USER\\Software\\Norvane\\Brevik_USB\\%1]\r\n";

// A file that cannot be opened reads as an empty string, so a missing file shows as a failed
// comparison of the text.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Makes the missing folders first, as the settings path lies two levels below the home. The file
// is closed when the function returns, so the tool started next finds all of it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST_F(AltoraCtlTest, ImportSettingsMergesTheExportedInstances)
{
    const QString settings = home.filePath("config/Norvane/Brevik_USB.conf");
    // LINEAR_3 stands before LINEAR_1 so that sorting the sections would show, and "Mine" is a
    // value the export does not have, so dropping it would show too.
    const QByteArray before = "; Norvane settings\n\n[LINEAR_3]\n\"ApplicationTop\"=dword:3\n"
                              "\n[LINEAR_1]\n\"Mine\"=\"kept\"\n\"ApplicationTop\"=dword:1\n";
    writeFile(settings, before);
    const QString file = home.filePath("export.reg");
    writeFile(file, registryExport(kTerminalKey.arg("LINEAR_1")
                                   + "\"FTDI_ID_String\"=\"FT12AB\"\r\n"
                                     "\"ApplicationTop\"=dword:00000040\r\n\r\n"
                                   + kTerminalKey.arg("LINEAR_2")
                                   + "\"ApplicationLeft\"=dword:00000020\r\n"
                                     "\"ApplicationWidth\"=hex:01,02\r\n\r\n"
                                     "[HKEY_CURRENT_USER\\Software\\Norvane\\Maldrin_USB]\r\n"
                                     "\"ApplicationTop\"=dword:00000010\r\n"
                                     "\"ApplicationLeft\"=dword:00000011\r\n"));

    const CtlRun run = ctl({"import-settings", file});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // One bad value costs only itself: LINEAR_2 still gets its ApplicationLeft, and the run still
    // ends with 0. Only the first four lines are compared here.
    EXPECT_EQ(run.out.split('\n').mid(0, 4),
              (QStringList{"LINEAR_1: took FTDI_ID_String, ApplicationTop",
                           "LINEAR_2: took ApplicationLeft",
                           "LINEAR_2: skipped line 9 (\"ApplicationWidth\"=hex:01,02): a value "
                           "that is neither a quoted string nor dword: and hex digits",
                           "Maldrin_USB (console): took ApplicationTop, ApplicationLeft"}))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("written to " + settings)) << run.out.toStdString();

    // Instances not in the export stay byte for byte; values not in it stay too.
    const QString after = readFile(settings);
    // ApplicationTop is replaced and not added a second time: dword:1 becomes dword:00000040. The
    // imported values stand first in the section, and the value that was only in the file follows
    // them.
    EXPECT_TRUE(after.startsWith("; Norvane settings\n\n[LINEAR_3]\n\"ApplicationTop\"=dword:3\n\n"
                                 "[LINEAR_1]\n\"FTDI_ID_String\"=\"FT12AB\"\n"
                                 "\"ApplicationTop\"=dword:00000040\n\"Mine\"=\"kept\"\n"))
        << after.toStdString();
    // A section that did not exist is added at the end. The skipped ApplicationWidth is not in it,
    // as the text ends right after ApplicationLeft.
    EXPECT_TRUE(after.endsWith("[LINEAR_2]\n\"ApplicationLeft\"=dword:00000020\n"))
        << after.toStdString();
    // The key without an instance below it goes to a file of its own, in a section named after the
    // key.
    EXPECT_TRUE(readFile(home.filePath("config/Norvane/Maldrin_USB.conf"))
                    .contains("[Maldrin_USB]\n\"ApplicationTop\"=dword:00000010\n"
                              "\"ApplicationLeft\"=dword:00000011\n"));

    // Not an export at all: nothing is written.
    const CtlRun refused = ctl({"import-settings", settings});
    // The settings file itself serves as the wrong input: it is readable text with sections, but
    // not a registry export.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("not a registry export")) << refused.err.toStdString();
    // Compared with the text from after the first import, so the refused run may not rewrite the
    // file even in part.
    EXPECT_EQ(readFile(settings), after);
}

TEST_F(AltoraCtlTest, ImportSettingsLeavesARunningInstanceAlone)
{
    startTerminal("LINEAR_2");
    // The condition accepts any line, so it is enough that the terminal is on the list; it need
    // not be online.
    ASSERT_FALSE(waitForListLine("LINEAR_2", [](const QString &) { return true; }).isEmpty());
    const QString file = home.filePath("export.reg");
    // The two instances get different values, 40 and 50, so a value that lands in the wrong
    // section can be told.
    writeFile(file, registryExport(
                        kTerminalKey.arg("LINEAR_1") + "\"ApplicationTop\"=dword:00000040\r\n"
                        + kTerminalKey.arg("LINEAR_2") + "\"ApplicationTop\"=dword:00000050\r\n"));
    const CtlRun run = ctl({"import-settings", file});
    // Code 5 reports that an instance was left out, although the other one was imported and
    // written. A script must not read it as nothing done.
    EXPECT_EQ(run.exitCode, 5) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("LINEAR_1: took ApplicationTop\n")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("LINEAR_2: not imported: its terminal is running; end it and "
                                 "import again\n"))
        << run.out.toStdString();
    const QString after = readFile(home.filePath("config/Norvane/Brevik_USB.conf"));
    EXPECT_TRUE(after.contains("[LINEAR_1]\n\"ApplicationTop\"=dword:00000040\n"));
    // A terminal saves its own values when it terminates, so anything imported under a running one
    // could be overwritten at its end. Its section must therefore not appear at all.
    EXPECT_FALSE(after.contains("[LINEAR_2]")) << after.toStdString();
}
