// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "support/end_to_end_world.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>

// Gives real programs a throwaway home, starts them in it as child processes, and finds and ends
// them again. The constructor makes the folders and the environment, start() copies that
// environment into each process, and adopt() stores the process in the list endAll() walks. Bus
// lookups go through privateBus(), which yields null unless the session bus is the test's own, so
// elsewhere the final sweep finds nothing to kill.
const QString EndToEndWorld::kTerminals =
    QStringLiteral("com.norvane.ControlMessages.Quorvel_2_USB.p");
const QString EndToEndWorld::kConsoles =
    QStringLiteral("com.norvane.ControlMessages.Maldrin_USB.p");

namespace {

// The session bus, only where there is an application for it and it is the test's own.
QDBusConnectionInterface *privateBus()
{
    if (!QCoreApplication::instance() || !EndToEndWorld::hasPrivateBus())
        return nullptr;
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() ? bus.interface() : nullptr;
}

} // namespace

EndToEndWorld::EndToEndWorld()
{
    if (!m_folder.isValid())
        return;
    const QDir root(m_folder.path());
    for (const char *folder : {"config", "runtime", "keys"})
        root.mkpath(QString::fromLatin1(folder));
    // The XDG rules want the runtime directory open to its owner alone (0700), while mkpath leaves
    // the mode to the umask.
    QFile::setPermissions(path(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Starting from the inherited environment keeps the bus address, so the programs join the same
    // bus as the test.
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert("HOME", m_folder.path());
    m_environment.insert("XDG_CONFIG_HOME", path(QStringLiteral("config")));
    m_environment.insert("XDG_RUNTIME_DIR", path(QStringLiteral("runtime")));
    m_environment.insert("QT_QPA_PLATFORM", "offscreen");
    m_environment.insert("QUORVEL_LINK", "sim");
    m_environment.insert("QUORVEL_SIM_PACING", "instant");
    m_environment.insert("QUORVEL_SIM_TRAFFIC", "off");
    m_environment.insert("QUORVEL_SIM_KEYLOG", path(QStringLiteral("keys")));
}

EndToEndWorld::~EndToEndWorld()
{
    endAll();
}

bool EndToEndWorld::isValid() const
{
    return m_folder.isValid() && QDir(path(QStringLiteral("keys"))).exists();
}

bool EndToEndWorld::hasPrivateBus()
{
    // The emptiness check matters: with both variables unset the two values would compare equal.
    const QByteArray given = qgetenv("QUORVEL_TEST_BUS");
    return !given.isEmpty() && given == qgetenv("DBUS_SESSION_BUS_ADDRESS");
}

QString EndToEndWorld::path(const QString &relative) const
{
    return relative.isEmpty() ? m_folder.path() : m_folder.filePath(relative);
}

QProcessEnvironment &EndToEndWorld::environment()
{
    return m_environment;
}

QProcess &EndToEndWorld::start(const QString &program, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(m_environment);
    process->setProgram(program);
    process->setArguments(arguments);
    // Does not wait for the program to be up; a failed start shows only in the returned process.
    process->start();
    return adopt(std::move(process));
}

QProcess &EndToEndWorld::adopt(std::unique_ptr<QProcess> process)
{
    m_processes.push_back(std::move(process));
    // The reference survives later growth of the vector, which moves the pointers and not the
    // processes.
    return *m_processes.back();
}

QStringList EndToEndWorld::busNames(const QString &prefix)
{
    QStringList found;
    QDBusConnectionInterface *bus = privateBus();
    if (!bus)
        return found;
    for (const QString &name : bus->registeredServiceNames().value()) {
        if (name.startsWith(prefix))
            found << name;
    }
    return found;
}

qint64 EndToEndWorld::processOf(const QString &busName)
{
    QDBusConnectionInterface *bus = privateBus();
    if (!bus)
        return 0;
    const QDBusReply<uint> pid = bus->servicePid(busName);
    // A name can lose its owner after it was listed; the error reply then becomes 0, which
    // endAll() skips.
    return pid.isValid() ? qint64(pid.value()) : 0;
}

QList<int> EndToEndWorld::keys(const QString &serial) const
{
    QFile log(m_folder.filePath(QStringLiteral("keys/%1.keys").arg(serial)));
    QList<int> codes;
    if (!log.open(QIODevice::ReadOnly))
        return codes;
    // A log of "12\n7\n" splits into "12", "7" and "", giving {12, 7}; without the check the last
    // piece would count as key 0.
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (!line.isEmpty())
            codes << line.toInt();
    }
    return codes;
}

void EndToEndWorld::endAll()
{
    // All are told to end before any is waited for, so their shutdowns overlap.
    for (const auto &process : m_processes) {
        if (process->state() != QProcess::NotRunning)
            process->terminate();
    }
    for (const auto &process : m_processes) {
        if (process->state() != QProcess::NotRunning && !process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    // Programs the started ones started in turn (the console's terminals), by the process
    // id the bus knows for them.
    for (const QString &prefix : {kTerminals, kConsoles}) {
        for (const QString &name : busNames(prefix)) {
            const qint64 pid = processOf(name);
            // kill() with 0 would signal the test's whole process group, and the test may own such
            // a name itself.
            if (pid > 0 && pid != QCoreApplication::applicationPid())
                ::kill(pid_t(pid), SIGKILL);
        }
    }
}

bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    QDeadlineTimer deadline(limit);
    // The condition is tested before the deadline, so it runs at least once, and once more after
    // the last pause.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        if (QCoreApplication::instance())
            QTest::qWait(20);
        else
            QTest::qSleep(20);
    }
    return true;
}
