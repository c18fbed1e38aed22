// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The real terminal on the real serial back end: a sysfs tree that lists one FTDI bridge
// whose device node is altora-sim's pty. The terminal is preloaded with a library that
// lets the modem-line requests succeed on a pty and records them.
#include "control/control_bus.h"
#include "support/end_to_end_world.h"
#include "support/fake_sysfs.h"
#include "support/ui_test_support.h"

#include <QDBusInterface>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QStringList terminalBusNames()
{
    return EndToEndWorld::busNames(EndToEndWorld::kTerminals);
}

// The terminal's display as its bus object offers it to scripts and screen readers.
QStringList screenText(const QString &busName)
{
    QDBusInterface terminal(busName, QStringLiteral("/ControlMessages"),
                            QStringLiteral("com.norvane.Terminal"));
    return terminal.property("ScreenText").toStringList();
}

QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

class SerialEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EndToEndWorld::hasPrivateBus()) << "needs the session bus of its own";
        ASSERT_TRUE(world.isValid());
        sysfs.add({"ttyUSB0", "1-2", "0403", "6001", "0600", "A10KX3QZ", "ALTORA bridge"});

        QProcess &sim =
            world.start(QStringLiteral(ALTORA_SIM),
                        {"--pacing", "instant", "--traffic", "off", "--link",
                         QString::fromStdString((sysfs.Root() / "dev/ttyUSB0").string())});
        ASSERT_TRUE(sim.waitForReadyRead(10000));
        ASSERT_TRUE(sim.readLine().startsWith("/dev/pts/"));

        QProcessEnvironment &env = world.environment();
        env.insert("QUORVEL_LINK", "usb");
        env.insert("QUORVEL_SYSFS_ROOT", QString::fromStdString((sysfs.Root() / "sys").string()));
        env.insert("QUORVEL_DEV_ROOT", QString::fromStdString((sysfs.Root() / "dev").string()));
        env.insert("LD_PRELOAD", QStringLiteral(MODEM_LINE_SHIM));
        env.insert("QUORVEL_MODEM_LOG", world.path("lines.log"));
        ASSERT_TRUE(sender.start()) << sender.error().toStdString();
    }

    void TearDown() override { world.endAll(); }

    QList<int> keys() const { return world.keys(QStringLiteral("QSIMALTORASIM")); }

    EndToEndWorld world;
    FakeSysfs sysfs;
    ControlBus sender{QStringLiteral("SerialEndToEndTest")};
};

TEST_F(SerialEndToEnd, TheTerminalConnectsPollsAndSendsKeysAndTheOnPulse)
{
    auto started = std::make_unique<QProcess>();
    started->setProcessEnvironment(world.environment());
    started->setProcessChannelMode(QProcess::ForwardedChannels);
    started->start(QStringLiteral(QUORVEL_TERMINAL_BINARY), {"LINEAR_1"});
    QProcess &terminal = world.adopt(std::move(started));
    ASSERT_TRUE(terminal.waitForStarted(10000));
    ASSERT_TRUE(waitFor([] { return terminalBusNames().size() == 1; }));

    // Connected: the terminal's first word to the amplifier is the leave-update code.
    sender.broadcast(QStringLiteral("AutoOpenConnection_USB"));
    ASSERT_TRUE(waitFor([&] { return keys().contains(101); })) << "never connected";

    // The amplifier's own screen, sent over the pty, on the terminal's display.
    const QString busName = terminalBusNames().value(0);
    ASSERT_TRUE(waitFor([&] { return screenText(busName).join('\n').contains("STANDBY"); }))
        << screenText(busName).join('\n').toStdString();

    sender.broadcast(QStringLiteral("Msg_Operate"));
    ASSERT_TRUE(waitFor([&] { return keys().contains(13); }));
    EXPECT_TRUE(waitFor([&] { return screenText(busName).join('\n').contains("OPERATE"); }))
        << screenText(busName).join('\n').toStdString();

    // ON sends no key: it drops DTR and raises RTS for a second, then returns the lines
    // to the connected state. Before it, opening the port had only dropped RTS.
    const QString lines = world.path("lines.log");
    EXPECT_EQ(fileLines(lines), QStringList({"RTS 0"}));
    sender.broadcast(QStringLiteral("Msg_On"));
    ASSERT_TRUE(waitFor([&] { return fileLines(lines).size() == 5; }));
    EXPECT_EQ(fileLines(lines), QStringList({"RTS 0", "DTR 0", "RTS 1", "DTR 1", "RTS 0"}));

    // Polling goes on after the pulse: a key still reaches the amplifier.
    sender.broadcast(QStringLiteral("Msg_Display"));
    ASSERT_TRUE(waitFor([&] { return keys().contains(12); }));

    sender.broadcast(QStringLiteral("Msg_Terminate"));
    ASSERT_TRUE(terminal.waitForFinished(10000));
    EXPECT_EQ(terminal.exitCode(), 0);
}

} // namespace
