// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The real terminal binary as a process: when it runs at all, and how it ends.
#include "support/end_to_end_world.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace {

class TerminalProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(world.isValid());
        world.environment().insert("QUORVEL_SIM_PACING", "wire");
        world.environment().insert("QUORVEL_SIM_TRAFFIC", "on");
        world.environment().remove("QUORVEL_SIM_KEYLOG");
        process.setProcessEnvironment(world.environment());
        process.setProgram(QStringLiteral(QUORVEL_TERMINAL_BINARY));
    }

    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    EndToEndWorld world;
    QProcess process;
};

TEST_F(TerminalProcessTest, WithoutAnInstanceNameEndsAtOnceAndTouchesNothing)
{
    process.start();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(QDir(world.path("config")).isEmpty());
    EXPECT_TRUE(QDir(world.path("runtime")).isEmpty());
}

TEST_F(TerminalProcessTest, TerminateSignalsEndTheTerminalCleanly)
{
    struct Row {
        int signal;
        QStringList arguments;
    };
    const Row rows[] = {
        {SIGTERM, {"LINEAR_1"}},
        {SIGINT, {"LINEAR_2"}},
        // A second argument is ignored; Qt must not read it as one of its options.
        {SIGTERM, {"LINEAR_1", "-platform"}},
    };
    for (const Row &row : rows) {
        process.setArguments(row.arguments);
        process.start();
        ASSERT_TRUE(process.waitForStarted(5000));
        // Still running: the terminal waits for its terminate request.
        EXPECT_FALSE(process.waitForFinished(500)) << process.readAllStandardError().data();
        ASSERT_EQ(::kill(pid_t(process.processId()), row.signal), 0);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << row.signal;
        EXPECT_EQ(process.exitCode(), 0) << row.signal;
    }
}

} // namespace
