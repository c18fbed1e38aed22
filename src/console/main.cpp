// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The console: starts two terminals and drives both with one click.
#include "console/console_launcher.h"
#include "control/diagnostic_log.h"
#include "control/program_options.h"
#include "control/terminate_signals.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <exception>

namespace {

constexpr const char *kHelp =
    "Usage: Maldrin_USB\n"
    "       Maldrin_USB --help | --version\n"
    "\n"
    "The console for two ALTORA linear amplifiers: starts a terminal for each (Quorvel_2_USB\n"
    "LINEAR_1 and LINEAR_2), sends ON, OFF, OPERATE, POWER, TUNE, DISPLAY and the call sign\n"
    "to every running terminal at once, and ends them when it closes. One console runs at a\n"
    "time: a second start brings the first to the front.\n"
    "\n"
    "Environment:\n"
    "  QT_LOGGING_RULES=\"quorvel.*=true\"\n"
    "                             diagnostics on standard error\n"
    "\n"
    "More in the manual page Maldrin_USB(1).\n";

// An exception that escapes an event handler is shown, and the console goes on.
class ConsoleApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            QMessageBox::critical(nullptr, QStringLiteral("Maldrin_USB"),
                                  QString::fromLocal8Bit(e.what()));
        }
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (const auto answered =
            answerStandardOption(argc, argv, "Maldrin_USB", QUORVEL_VERSION, kHelp))
        return *answered;

    // Before anything else, so that a signal during the start-up closes the console once it
    // runs instead of killing it half made.
    if (!TerminateSignals::install())
        std::perror("Maldrin_USB: SIGTERM and SIGINT will not close the console");
    DiagnosticLog::install();

    ConsoleApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Maldrin_USB"));
    try {
        return runConsole();
    } catch (const std::exception &e) {
        QMessageBox::critical(nullptr, QStringLiteral("Maldrin_USB"),
                              QString::fromLocal8Bit(e.what()));
    }
    return 1;
}
