// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// --help and --version of the real programs: they answer without a display and start
// nothing; for the terminal they count only as the one argument.
#include "support/end_to_end_world.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>

namespace {

class ProgramOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(world.isValid());
        env = world.environment();
        for (const char *name :
             {"QT_QPA_PLATFORM", "QUORVEL_SIM_PACING", "QUORVEL_SIM_TRAFFIC", "QUORVEL_SIM_KEYLOG"})
            env.remove(QString::fromLatin1(name));
    }

    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    EndToEndWorld world;
    QProcessEnvironment env;
    QProcess process;
};

TEST_F(ProgramOptionsTest, HelpAndVersionAnswerWithoutADisplayAndTouchNothing)
{
    // No display of any kind: a program that started its window here would fail.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(env);

    struct Row {
        const char *binary;
        const char *option;
        const char *printed;
    };
    const Row rows[] = {
        {QUORVEL_TERMINAL_BINARY, "--help", "Usage: Quorvel_2_USB INSTANCE\n"},
        {QUORVEL_TERMINAL_BINARY, "--version", "Quorvel_2_USB " QUORVEL_VERSION "\n"},
        {QUORVEL_CONSOLE_BINARY, "--help", "Usage: Maldrin_USB\n"},
        {QUORVEL_CONSOLE_BINARY, "--version", "Maldrin_USB " QUORVEL_VERSION "\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.binary) + " " + row.option);
        process.start(QString::fromLocal8Bit(row.binary), {QString::fromLatin1(row.option)});
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        const QByteArray out = process.readAllStandardOutput();
        if (QByteArray(row.option) == "--version")
            EXPECT_EQ(out.toStdString(), row.printed);
        else
            EXPECT_TRUE(out.startsWith(row.printed)) << out.toStdString();
        EXPECT_EQ(process.readAllStandardError().toStdString(), "");
        EXPECT_TRUE(QDir(world.path("config")).isEmpty());
    }
}

TEST_F(ProgramOptionsTest, TerminalTakesAnOptionFollowedByMoreAsItsInstanceName)
{
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    for (const char *option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        const QString settings = world.path("config/Norvane/Brevik_USB.conf");
        QFile::remove(settings);
        process.start(QStringLiteral(QUORVEL_TERMINAL_BINARY),
                      {QString::fromLatin1(option), QStringLiteral("extra")});
        ASSERT_TRUE(process.waitForStarted(5000));
        // A terminal that runs, as any other instance would, until told to end.
        EXPECT_FALSE(process.waitForFinished(1500)) << process.readAllStandardError().data();
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
        ASSERT_EQ(::kill(pid_t(process.processId()), SIGTERM), 0);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 0);

        // It saved its settings under the option as the instance name.
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        EXPECT_TRUE(text.contains("[" + QByteArray(option) + "]")) << text.toStdString();
    }
}

} // namespace
