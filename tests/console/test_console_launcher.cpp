// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Which terminal program the console starts.
#include "console/console_launcher.h"
#include "support/temp_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Checks which file terminalProgram picks: an executable file beside the console comes first, then
// one found through PATH, and otherwise the answer is an empty string. Make puts each candidate on
// disk in the wanted state, and ScopedPath points PATH at the test's own folders, so a program
// installed on the machine can't decide the result. The ScopedPath has to be alive when
// terminalProgram is called.
enum class Kind { Nothing, Executable, PlainFile, Folder };

void Make(const QString &path, Kind kind)
{
    // A failed ASSERT leaves Make alone, not the test that called it, so the test runs on after
    // recording the failure.
    switch (kind) {
    case Kind::Nothing:
        return;
    case Kind::Folder:
        ASSERT_TRUE(QDir().mkpath(path));
        return;
    case Kind::Executable:
    case Kind::PlainFile: {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (kind == Kind::Executable)
            permissions |= QFile::ExeOwner;
        ASSERT_TRUE(file.setPermissions(permissions));
        return;
    }
    }
}

// PATH for as long as it lives.
class ScopedPath
{
public:
    // The old value is read in the initialiser, before the body overwrites it. The change holds
    // for the whole process, not just this scope.
    explicit ScopedPath(const QByteArray &path)
        : m_old(qgetenv("PATH"))
    {
        qputenv("PATH", path);
    }
    ~ScopedPath() { qputenv("PATH", m_old); }

private:
    QByteArray m_old;
};

} // namespace

TEST(ConsoleLauncher, TerminalProgramPrefersTheOneBesideTheConsole)
{
    const struct {
        const char *what;
        Kind beside;
        Kind onPath;
        const char *expected; // "beside", "path" or ""
    } cases[] = {
        {"both", Kind::Executable, Kind::Executable, "beside"},
        {"only beside", Kind::Executable, Kind::Nothing, "beside"},
        {"only on PATH", Kind::Nothing, Kind::Executable, "path"},
        {"beside but not executable", Kind::PlainFile, Kind::Executable, "path"},
        {"a folder of that name beside", Kind::Folder, Kind::Executable, "path"},
        {"none", Kind::Nothing, Kind::Nothing, ""},
        {"none executable", Kind::PlainFile, Kind::PlainFile, ""},
    };
    for (const auto &c : cases) {
        TempFolder temp;
        const QString root = QString::fromStdString(temp.path());
        const QString beside = root + "/console";
        const QString onPath = root + "/bin";
        ASSERT_TRUE(QDir().mkpath(beside));
        ASSERT_TRUE(QDir().mkpath(onPath));
        Make(beside + "/Quorvel_2_USB", c.beside);
        Make(onPath + "/Quorvel_2_USB", c.onPath);
        // The folder "empty" is not created, so the search has to get past a PATH entry that
        // doesn't exist before it reaches bin.
        ScopedPath path(QFile::encodeName(root + "/empty:" + onPath));

        const QString expected =
            QString::fromLatin1(c.expected) == "beside" ? beside + "/Quorvel_2_USB"
            : QString::fromLatin1(c.expected) == "path" ? onPath + "/Quorvel_2_USB"
                                                        : QString();
        EXPECT_EQ(terminalProgram(beside), expected) << c.what;
    }
}

TEST(ConsoleLauncher, TerminalProgramLooksBesideTheRunningExecutable)
{
    // The test program stands in for the console: a terminal put beside it is the one
    // chosen over the one on PATH.
    const QString beside = QCoreApplication::applicationDirPath() + "/Quorvel_2_USB";
    ASSERT_FALSE(QFile::exists(beside))
        << "left over from an earlier run: " << beside.toStdString();
    TempFolder temp;
    const QString onPath = QString::fromStdString(temp.path());
    Make(onPath + "/Quorvel_2_USB", Kind::Executable);
    ScopedPath path(QFile::encodeName(onPath));

    // With nothing beside the test program yet, the same call has to fall through to PATH; this
    // shows that the later answer comes from the new file.
    EXPECT_EQ(terminalProgram(), onPath + "/Quorvel_2_USB");
    Make(beside, Kind::Executable);
    // Kept in a variable so that the file is gone before the check. One left behind would stop the
    // next run at the assertion above.
    const QString chosen = terminalProgram();
    QFile::remove(beside);
    EXPECT_EQ(chosen, beside);
}
