// The real terminal binary as a process: when it runs at all, and how it ends.
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

class TerminalProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir(home.path()).mkpath("config"));
        ASSERT_TRUE(QDir(home.path()).mkpath("runtime"));
        QFile::setPermissions(home.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QUORVEL_LINK", "sim");
        process.setProcessEnvironment(env);
        process.setProgram(QStringLiteral(QUORVEL_TERMINAL_BINARY));
    }

    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QTemporaryDir home;
    QProcess process;
};

TEST_F(TerminalProcessTest, WithoutAnInstanceNameEndsAtOnceAndTouchesNothing)
{
    process.start();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(QDir(home.filePath("config")).isEmpty());
    EXPECT_TRUE(QDir(home.filePath("runtime")).isEmpty());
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
