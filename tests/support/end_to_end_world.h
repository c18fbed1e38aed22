// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The world of an end-to-end test: private folders, the test's own session bus (given by
// tests/support/run-test), the real programs started by path on simulated amplifiers, and a
// teardown that ends each program it started, and any program still on the bus, by process
// id, so that nothing is left running.
#pragma once

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class EndToEndWorld
{
public:
    // The bus names the terminals and the console take.
    static const QString kTerminals;
    static const QString kConsoles;

    EndToEndWorld();
    ~EndToEndWorld();
    EndToEndWorld(const EndToEndWorld &) = delete;
    EndToEndWorld &operator=(const EndToEndWorld &) = delete;

    // False when the private folders could not be made.
    bool isValid() const;
    // Whether this process runs on the bus run-test made for it (not one it inherited).
    static bool hasPrivateBus();

    // A path inside the private folder; "" is the folder itself. Below it: config/
    // (XDG_CONFIG_HOME), runtime/ (XDG_RUNTIME_DIR, private), keys/ (the simulated
    // amplifiers' key logs).
    QString path(const QString &relative = {}) const;

    // What the programs see: HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR in the private folder,
    // the offscreen platform, the simulated amplifier answering at once without traffic
    // bursts, logging the key codes it receives. Change it before starting a program.
    QProcessEnvironment &environment();

    // A program started with environment(), ended at teardown.
    QProcess &start(const QString &program, const QStringList &arguments = {});
    // The same, for a process the test set up itself; the world ends it at teardown.
    QProcess &adopt(std::unique_ptr<QProcess> process);

    // The names on the bus that start with `prefix`, and the process that owns one.
    static QStringList busNames(const QString &prefix);
    static qint64 processOf(const QString &busName);

    // The key codes the simulated amplifier with this serial string has received so far.
    QList<int> keys(const QString &serial) const;

    // SIGTERM to each program still running, SIGKILL to whatever has not ended after a few
    // seconds and to every program left on the bus. Also done at destruction.
    void endAll();

private:
    QTemporaryDir m_folder;
    QProcessEnvironment m_environment;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// Runs the event loop until `done` holds or the time is up.
bool waitUntil(const std::function<bool()> &done,
               std::chrono::milliseconds limit = std::chrono::seconds(20));
