// altora-ctl import-settings FILE: the Windows programs' settings, from a registry export,
// merged into the settings files.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

class TerminalDirectory;

// The programs running now, as far as this user can see: terminals by instance name (on
// the bus and among the processes), and whether a console runs.
struct RunningPrograms {
    QStringList terminalInstances;
    bool console = false;
};
RunningPrograms findRunningPrograms(TerminalDirectory &directory);

// Reads the export at `path`, and merges each terminal instance into the terminal's
// settings file and the console's key into the console's, all of a file under its lock.
// An instance whose program is running is left alone: it would write its own values over
// the imported ones when it ends. Prints per instance what it took and what it skipped and
// why. Returns an altora-ctl exit code.
int importSettings(const QString &path, const RunningPrograms &running, std::FILE *out,
                   std::FILE *err);
