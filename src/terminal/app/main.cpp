// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The terminal: one process per amplifier, started with the instance name.
#include "control/diagnostic_log.h"
#include "control/program_options.h"
#include "control/terminate_signals.h"
#include "terminal/app/terminal_startup.h"
#include "terminal/dialogs/about_dialog.h"

#include <QApplication>

#include <exception>

namespace {

constexpr const char *kHelp =
    "Usage: Quorvel_2_USB INSTANCE\n"
    "       Quorvel_2_USB --help | --version\n"
    "\n"
    "The terminal of one ALTORA linear amplifier: shows its display and lamps, presses its\n"
    "keys, switches it on and writes new firmware into it. INSTANCE names the amplifier\n"
    "(LINEAR_1, LINEAR_2) and selects its settings. The console, Maldrin_USB, starts two\n"
    "terminals. A terminal ends only on the console's end command, SIGTERM or SIGINT.\n"
    "\n"
    "Environment:\n"
    "  QUORVEL_LINK=usb|sim|rfc2217://HOST:PORT\n"
    "                             the amplifier's USB bridge (default), a simulated one, or\n"
    "                             one on another machine behind ser2net\n"
    "  QT_LOGGING_RULES=\"quorvel.*=true\"\n"
    "                             diagnostics on standard error\n"
    "\n"
    "More in the manual page Quorvel_2_USB(1).\n";

// Exceptions that escape an event handler are shown, and the terminal goes on.
class TerminalApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            showTerminalFailure(QString::fromLocal8Bit(e.what()));
        }
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Without an instance name the terminal does not run: no window, nothing read or
    // written.
    if (argc < 2)
        return 0;
    // Only as the one argument: with anything after it, "--help" is an instance name like
    // any other, as it always was.
    if (const auto answered =
            answerStandardOption(argc, argv, "Quorvel_2_USB", QUORVEL_VERSION, kHelp))
        return *answered;
    // Taken before Qt sees the command line, and the only argument used: the rest is
    // ignored, and none of it is read as a Qt option.
    const QString instanceName = QString::fromLocal8Bit(argv[1]);

    DiagnosticLog::install();

    // Early, so a terminate signal during start-up is kept for the event loop.
    TerminateSignals::install();

    int qtArgc = 1;
    TerminalApplication app(qtArgc, argv);
    app.setApplicationName(QStringLiteral("Quorvel_2_USB"));
    app.setWindowIcon(programIcon());

    return runTerminal(instanceName);
}
