// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// altora-ctl import-settings FILE: the Windows programs' settings, from a registry export,
// merged into the settings files.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

// The user's programs running now that use this user's settings folder: the terminals by
// instance name, and whether a console runs. Found by their processes, so a terminal that
// is not (yet) on the bus counts too.
struct RunningPrograms {
    QStringList terminalInstances;
    bool console = false;
};
RunningPrograms findRunningPrograms();

// Reads the export at `path`, and merges each terminal instance into the terminal's
// settings file and the console's key into the console's, all of a file under its lock.
// An instance whose program is running is left alone: it would write its own values over
// the imported ones when it ends. Prints per instance what it took and what it skipped and
// why. Returns an altora-ctl exit code.
int importSettings(const QString &path, const RunningPrograms &running, std::FILE *out,
                   std::FILE *err);
