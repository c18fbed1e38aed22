#include "console/console_launcher.h"

#include "console/console_signals.h"
#include "console/console_window.h"
#include "control/control_bus.h"
#include "core/settings/terminal_settings.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSessionManager>
#include <QStandardPaths>

#include <cstdio>

namespace {

const QString kProgramName = QStringLiteral("Maldrin_USB");
const QString kTerminalName = QStringLiteral("Quorvel_2_USB");
// Owned, without queueing, by the one console of the session.
const QString kSingleInstanceName = QStringLiteral("com.norvane.Maldrin_USB");
const QString kOnlyOneMessage = QStringLiteral("OnlyOne_Maldrin_USB");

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

// A terminal that cannot start is not fatal: the console runs on with fewer terminals.
void startTerminals()
{
    const QString program = terminalProgram();
    if (program.isEmpty()) {
        warn(QStringLiteral("%1 is neither next to the console nor on PATH; no terminal "
                            "started")
                 .arg(kTerminalName));
        return;
    }
    for (const QString &instance : {QStringLiteral("LINEAR_1"), QStringLiteral("LINEAR_2")}) {
        QProcess process;
        process.setProgram(program);
        process.setArguments({instance});
        if (!process.startDetached())
            warn(QStringLiteral("%1 %2 could not be started: %3")
                     .arg(program, instance, process.errorString()));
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
        ControlBus bus(kProgramName);
        if (!bus.start())
            warn(bus.error());
        bus.broadcast(kOnlyOneMessage);
        return 0;
    }

    ConsoleWindow form1(consoleSettingsFile());
    ControlBus bus(kProgramName);
    if (QDBusConnection::sessionBus().isConnected()) {
        form1.setSender([&bus](const QString &name) { bus.broadcast(name); });
        bus.setReaction([&form1](const QString &name) {
            if (name != kOnlyOneMessage)
                return false;
            form1.bringToFront();
            return true;
        });
        if (!bus.start())
            warn(bus.error());
    }

    startTerminals();
    form1.loadPosition();

    // Every way to end goes through the window's close, which saves the position and tells
    // the terminals to end. Qt does not close the windows at a logout by itself, so the
    // session manager's request to commit data closes the console; a quit from anywhere
    // else still finishes on its way out.
    auto *app = qApp;
    onConsoleSignal(&form1, [&form1] { form1.close(); });
    QObject::connect(app, &QGuiApplication::commitDataRequest, &form1,
                     [&form1](QSessionManager &) { form1.close(); });
    QObject::connect(app, &QCoreApplication::aboutToQuit, &form1, &ConsoleWindow::finish);
    QObject::connect(&form1, &ConsoleWindow::closed, app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    app->setQuitOnLastWindowClosed(false);

    form1.show();
    return QApplication::exec();
}
