// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// altora-ctl: the terminals on the session bus from a shell or a script.
#include "control/terminate_signals.h"
#include "tools/altora_ctl/altora_ctl.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // watch runs until interrupted: SIGINT and SIGTERM end it through the event loop, so
    // what it printed is flushed and the exit code is 0.
    TerminateSignals::install();
    TerminateSignals terminate;
    QObject::connect(&terminate, &TerminateSignals::terminateRequested, &app,
                     &QCoreApplication::quit);

    AltoraCtl ctl(stdout, stderr);
    return ctl.run(QCoreApplication::arguments().mid(1));
}
