// The diagnostics of the real terminal on the simulated amplifier: silent unless the user's
// logging rules turn a category on, and then only that category speaks.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(DiagnosticsLog, CategoriesSpeakOnlyWhenTheRulesTurnThemOn)
{
    struct Row {
        const char *rules; // nullptr: QT_LOGGING_RULES unset
        std::vector<const char *> present;
        std::vector<const char *> absent;
    };
    const Row rows[] = {
        {nullptr, {}, {"quorvel."}},
        {"quorvel.*=false", {}, {"quorvel."}},
        {"quorvel.*=true",
         {"quorvel.link: opened the simulated amplifier (serial \"QSIMLINEAR1\")",
          "quorvel.connect: attempt 1 of ", "quorvel.connect: connected", "quorvel.settings: "},
         {}},
        {"quorvel.connect=true",
         {"quorvel.connect: attempt 1 of ", "quorvel.connect: connected"},
         {"quorvel.link", "quorvel.settings", "quorvel.poll", "quorvel.control"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.rules ? row.rules : "(unset)");
        QTemporaryDir home;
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
        env.insert("QUORVEL_SIM_PACING", "instant");
        env.remove("QT_MESSAGE_PATTERN");
        env.remove("QT_LOGGING_CONF");
        env.remove("QT_LOGGING_RULES");
        if (row.rules)
            env.insert("QT_LOGGING_RULES", QString::fromLatin1(row.rules));

        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QUORVEL_TERMINAL_BINARY), {QStringLiteral("LINEAR_1")});
        ASSERT_TRUE(process.waitForStarted(5000));
        // Until it has connected when that shows, a fixed while when nothing may show.
        QByteArray err;
        QDeadlineTimer deadline(row.present.empty() ? 3000 : 15000);
        while (!deadline.hasExpired()) {
            process.waitForReadyRead(100);
            err += process.readAllStandardError();
            if (!row.present.empty() && err.contains("quorvel.connect: connected"))
                break;
        }
        ASSERT_EQ(::kill(pid_t(process.processId()), SIGTERM), 0);
        ASSERT_TRUE(process.waitForFinished(10000));
        err += process.readAllStandardError();
        EXPECT_EQ(process.exitCode(), 0);
        for (const char *text : row.present)
            EXPECT_TRUE(err.contains(text)) << "missing: " << text << "\n" << err.toStdString();
        for (const char *text : row.absent)
            EXPECT_FALSE(err.contains(text)) << "present: " << text << "\n" << err.toStdString();
    }
}

} // namespace
