// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The command-line tool on the terminals' session bus: lists the running terminals,
// sends control messages, prints and follows a terminal's screen.
#pragma once

#include "tools/altora_ctl/terminal_directory.h"

#include <QObject>
#include <QStringList>

#include <cstdio>

// Exit codes, also listed by --help.
enum ExitCode : int {
    ExitOk = 0,
    ExitBusFailure = 1, // no session bus, or a call failed
    ExitFailure = 1,    // import-settings: a file could not be read or written
    ExitUsage = 2,      // bad arguments, unknown command or message name
    ExitNoTerminal = 3, // no terminal runs
    ExitNoInstance = 4, // no terminal with that instance name (or it ended while watched)
    ExitRefused = 5,    // import-settings: an instance was left alone, its program runs
    ExitKeyRefused = 6, // press: a terminal's state refused the key
};

class AltoraCtl : public QObject
{
    Q_OBJECT

public:
    AltoraCtl(std::FILE *out, std::FILE *err, QObject *parent = nullptr);

    // `arguments` without the program name. Runs the event loop only for watch.
    int run(const QStringList &arguments);

private slots:
    void screenChanged(const QStringList &rows);
    void terminalGone();

private:
    int list();
    int send(const QString &name, const QString &to);
    int press(const QString &key, const QString &to);
    int screen(const QString &instance);
    int watch(const QString &instance, int count);
    int importSettingsFile(const QString &path);
    // The one terminal of that instance name (the first by bus name); reports why not.
    std::optional<TerminalInfo> findInstance(const QString &instance, int &exitCode);
    void printScreen(const QStringList &rows, bool stamped);
    int fail(int code, const QString &message);
    void print(std::FILE *stream, const QString &text);

    std::FILE *m_out;
    std::FILE *m_err;
    TerminalDirectory m_directory;
    QStringList m_lastShown;
    int m_screensLeft = -1; // watch: -1 for no limit
    int m_watchExit = ExitOk;
};
