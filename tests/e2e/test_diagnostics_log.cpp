// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The diagnostics of the real terminal on the simulated amplifier: silent unless the user's
// logging rules turn a category on, and then only that category speaks.
#include "support/end_to_end_world.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>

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
        EndToEndWorld world;
        ASSERT_TRUE(world.isValid());
        QProcessEnvironment env = world.environment();
        env.remove("QUORVEL_SIM_TRAFFIC");
        env.remove("QUORVEL_SIM_KEYLOG");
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
