// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// SIGTERM and SIGINT close the console as its title bar does. The handler only writes a byte
// into a pipe; the UI thread reads it through a socket notifier and reacts there.
#pragma once

#include <functional>

class QObject;

// Installs the handlers. Call it first: a signal that arrives during the start-up waits in
// the pipe. False (errno set) when the pipe or a handler failed.
bool installConsoleSignals();

// Runs `react` on the UI thread after signals arrived, for as long as `owner` lives. Needs
// installConsoleSignals() first; does nothing without it.
void onConsoleSignal(QObject *owner, std::function<void()> react);
