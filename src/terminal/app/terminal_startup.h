// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The terminal's start-up after the application exists: the six windows in their order,
// the start message, the event loop, and what a start-up failure shows.
#pragma once

#include <QString>

#include <functional>

class ControlBus;
class QWidget;
class MainWindow;

struct StartupHooks {
    // Called after each window is created, in creation order; a hook that throws fails
    // the start-up at that point.
    std::function<void(QWidget *created)> windowCreated;
};

// Runs the terminal until it ends. 0 after a normal end; 1 when the start-up or the
// event loop failed (its message shown in a box first).
int runTerminal(const QString &instanceName, const StartupHooks &hooks = {});

// The main window while the terminal runs, null before and after: the parent of the
// boxes that show failures escaping an event handler.
MainWindow *runningMainWindow();

// Shows a failure that escaped an event handler or the start-up.
void showTerminalFailure(const QString &message);

// Offers what `window` shows on `bus` (com.norvane.Terminal) and takes its key presses
// from there, kept up to date from then on. Call before bus.start().
void offerTerminalOnBus(MainWindow &window, ControlBus &bus, const QString &instanceName);
