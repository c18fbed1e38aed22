// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The console's start: one console per session, the two terminals, the window, and what
// ends it (its close, SIGTERM, SIGINT, a logout).
#pragma once

#include <QString>

// The terminal program the console starts: `Quorvel_2_USB` in `ownFolder` when it is an
// executable file there, else the first on PATH; empty when there is none.
QString terminalProgram(const QString &ownFolder);
// The same, next to the console's own executable.
QString terminalProgram();

// Runs the console until it ends, in an application that already exists; returns the exit
// code. A second console only brings the first one to the front and returns 0.
int runConsole();
