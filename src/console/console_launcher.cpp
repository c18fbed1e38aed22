// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "console/console_launcher.h"

#include "console/console_window.h"
#include "control/control_bus.h"
#include "control/diagnostic_log.h"
#include "control/terminate_signals.h"
#include "core/settings/settings_store.h"
#include "core/settings/terminal_settings.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSessionManager>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <vector>

#include <sys/types.h>

namespace {

const QString kProgramName = QStringLiteral("Maldrin_USB");
const QString kTerminalName = QStringLiteral("Quorvel_2_USB");
// Owned, without queueing, by the one console of the session.
const QString kSingleInstanceName = QStringLiteral("com.norvane.Maldrin_USB");
const QString kOnlyOneMessage = QStringLiteral("OnlyOne_Maldrin_USB");
const QString kTerminateMessage = QStringLiteral("Msg_Terminate");

void warn(const QString &text)
{
    std::fprintf(stderr, "Maldrin_USB: %s\n", text.toLocal8Bit().constData());
}

// Whether another console runs. Without a session bus nobody can tell: this one runs.
enum class Instance { First, Second, Unknown };

Instance claimInstance()
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        warn(QStringLiteral("no session bus (%1): the console runs without the check for "
                            "another console and without control messages")
                 .arg(session.lastError().message()));
        return Instance::Unknown;
    }
    if (claimBusName(kSingleInstanceName))
        return Instance::First;
    // Only an owner makes this the second console; a name refused for another reason
    // must not keep the only console from running.
    QDBusConnectionInterface *bus = session.interface();
    if (bus && bus->isServiceRegistered(kSingleInstanceName).value())
        return Instance::Second;
    warn(QStringLiteral("could not own %1: the console runs without the check for another "
                        "console")
             .arg(kSingleInstanceName));
    return Instance::Unknown;
}

// A terminal this console started, by process id.
struct StartedTerminal {
    qint64 pid = 0;
    QString program;
    QString instance;
};

// A terminal that cannot start is not fatal: the console runs on with fewer terminals.
std::vector<StartedTerminal> startTerminals()
{
    std::vector<StartedTerminal> started;
    const QString program = terminalProgram();
    if (program.isEmpty()) {
        warn(QStringLiteral("%1 is neither next to the console nor on PATH; no terminal "
                            "started")
                 .arg(kTerminalName));
        return started;
    }
    for (const QString &instance : {QStringLiteral("LINEAR_1"), QStringLiteral("LINEAR_2")}) {
        QProcess process;
        process.setProgram(program);
        process.setArguments({instance});
        qint64 pid = 0;
        if (process.startDetached(&pid))
            started.push_back({pid, program, instance});
        else
            warn(QStringLiteral("%1 %2 could not be started: %3")
                     .arg(program, instance, process.errorString()));
    }
    return started;
}

// Whether the process is still the terminal that was started with that id, and not a
// process that took the id over after it ended.
bool isStillTheTerminal(const StartedTerminal &terminal)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(terminal.pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> arguments = file.readAll().split('\0');
    return arguments.size() >= 2 && arguments[0] == QFile::encodeName(terminal.program)
           && arguments[1] == terminal.instance.toLocal8Bit();
}

// The started terminals that do not receive control messages yet: still starting, so a
// broadcast "Msg_Terminate" would miss them and they would run on with no console.
std::vector<StartedTerminal> terminalsNotOnTheBus(const std::vector<StartedTerminal> &started)
{
    QDBusConnection session = QDBusConnection::sessionBus();
    QDBusConnectionInterface *bus = session.isConnected() ? session.interface() : nullptr;
    std::vector<StartedTerminal> missing;
    for (const StartedTerminal &terminal : started) {
        const QString name = ControlBus::serviceNameOf(kTerminalName, terminal.pid);
        if (!bus || !bus->isServiceRegistered(name).value())
            missing.push_back(terminal);
    }
    return missing;
}

// SIGTERM is the terminal's own terminate request: it saves its settings and ends as soon
// as its window runs.
void terminateDirectly(const std::vector<StartedTerminal> &terminals)
{
    for (const StartedTerminal &terminal : terminals) {
        if (isStillTheTerminal(terminal) && ::kill(pid_t(terminal.pid), SIGTERM) == 0)
            warn(QStringLiteral("%1 %2 (pid %3) was not on the bus yet; sent it SIGTERM")
                     .arg(terminal.program, terminal.instance)
                     .arg(terminal.pid));
    }
}

} // namespace

QString terminalProgram(const QString &ownFolder)
{
    const QFileInfo beside(QDir(ownFolder).filePath(kTerminalName));
    if (!ownFolder.isEmpty() && beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(kTerminalName);
}

QString terminalProgram()
{
    return terminalProgram(QCoreApplication::applicationDirPath());
}

int runConsole()
{
    const Instance instance = claimInstance();
    if (instance == Instance::Second) {
        // Sending needs no name of its own; a receiver here would only be one more program
        // for the first console's broadcasts to wait for.
        ControlBus(kProgramName).broadcast(kOnlyOneMessage);
        return 0;
    }

    ConsoleWindow form1(consoleSettingsFile());
    ControlBus bus(kProgramName);
    std::vector<StartedTerminal> started;
    const bool hasBus = QDBusConnection::sessionBus().isConnected();
    form1.setSender([&bus, &started, hasBus](const QString &name) {
        if (name != kTerminateMessage) {
            if (hasBus)
                bus.broadcast(name);
            return;
        }
        // Taken before the broadcast: a terminal that joins the bus meanwhile gets both.
        const std::vector<StartedTerminal> missing = terminalsNotOnTheBus(started);
        if (hasBus)
            bus.broadcast(name);
        terminateDirectly(missing);
    });
    if (hasBus) {
        bus.setReaction([&form1](const QString &name) {
            if (name != kOnlyOneMessage)
                return false;
            form1.bringToFront();
            qCDebug(lcControl).noquote()
                << QStringLiteral("Another console started: %1 brought to the front")
                       .arg(form1.objectName());
            return true;
        });
        if (!bus.start())
            warn(bus.error());
    }

    started = startTerminals();
    form1.loadPosition();

    // Every way to end goes through the window's close, which saves the position and tells
    // the terminals to end. Qt does not close the windows at a logout by itself, so the
    // session manager's request to commit data closes the console; a quit from anywhere
    // else still finishes on its way out.
    auto *app = qApp;
    auto *terminate = new TerminateSignals(&form1);
    QObject::connect(terminate, &TerminateSignals::terminateRequested, &form1,
                     [&form1] { form1.close(); });
    QObject::connect(app, &QGuiApplication::commitDataRequest, &form1,
                     [&form1](QSessionManager &) { form1.close(); });
    QObject::connect(app, &QCoreApplication::aboutToQuit, &form1, &ConsoleWindow::finish);
    QObject::connect(&form1, &ConsoleWindow::closed, app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    app->setQuitOnLastWindowClosed(false);

    form1.show();
    const int code = QApplication::exec();
    if (consoleSettingsFile().empty())
        warn(
            QStringLiteral("the window position could not be saved: %1")
                .arg(QLatin1String(kNoSettingsFolder.data(), qsizetype(kNoSettingsFolder.size()))));
    return code;
}
