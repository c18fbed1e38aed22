// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The real terminal remembers its preset across a restart: chosen with a real key press on a
// real X server (Xvfb, xdotool), saved on SIGTERM, back at the next start.
#include "support/end_to_end_world.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

namespace {

const QString kTitle = QStringLiteral("Quorvel_2_USB  Rel.021118_A");

QString xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(15000))
        return {};
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

// The main window's id once it is mapped.
QString MainWindowId()
{
    return xdotool({"search", "--sync", "--onlyvisible", "--name", "^" + kTitle + "$"})
        .split('\n')
        .value(0);
}

QSize WindowSize(const QString &id)
{
    // "WIDTH=..\nHEIGHT=.." among the shell variables
    const QStringList lines = xdotool({"getwindowgeometry", "--shell", id}).split('\n');
    QSize size;
    for (const QString &line : lines) {
        if (line.startsWith("WIDTH="))
            size.setWidth(line.mid(6).toInt());
        if (line.startsWith("HEIGHT="))
            size.setHeight(line.mid(7).toInt());
    }
    return size;
}

bool WaitForSize(const QString &id, QSize wanted)
{
    for (int i = 0; i < 200; ++i) {
        if (WindowSize(id) == wanted)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

} // namespace

TEST(SettingsPersist, PresetChosenBeforeATerminateIsBackAtTheNextStart)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server; ctest runs this on an Xvfb of its own";
    EndToEndWorld world;
    ASSERT_TRUE(world.isValid());
    QProcessEnvironment env = world.environment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("QUORVEL_SIM_TRAFFIC");
    env.remove("QUORVEL_SIM_KEYLOG");

    const auto runOnce = [&](const std::function<void(const QString &)> &whileRunning) {
        QProcess terminal;
        terminal.setProcessEnvironment(env);
        terminal.start(QStringLiteral(QUORVEL_TERMINAL_BINARY), {"LINEAR_1"});
        ASSERT_TRUE(terminal.waitForStarted(10000));
        const QString id = MainWindowId();
        ASSERT_FALSE(id.isEmpty());
        whileRunning(id);
        ::kill(pid_t(terminal.processId()), SIGTERM);
        ASSERT_TRUE(terminal.waitForFinished(15000));
        EXPECT_EQ(terminal.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(terminal.exitCode(), 0);
    };

    // First start: preset 3 (752 x 283); F2 gives preset 2's size (508 x 216).
    runOnce([](const QString &id) {
        EXPECT_TRUE(WaitForSize(id, QSize(752, 283)));
        xdotool({"windowfocus", "--sync", id});
        xdotool({"key", "--clearmodifiers", "F2"});
        EXPECT_TRUE(WaitForSize(id, QSize(508, 216))) << WindowSize(id).width();
    });

    QFile file(world.path("config/Norvane/Brevik_USB.conf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(saved.contains("[LINEAR_1]")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("\"ApplicationPresetItem\"=dword:00000002")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("\"ApplicationPreset2Width\"=dword:000001fc"));

    // Second start: preset 2 and its size are back.
    runOnce([](const QString &id) { EXPECT_TRUE(WaitForSize(id, QSize(508, 216))); });
}
