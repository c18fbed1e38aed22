// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The benchmarks reach the window's commands by object name, as the tests do.
#pragma once

#include <QAction>
#include <QString>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

// The window's one action called `name`. Without it the run would measure something
// else, so it stops with the name.
inline QAction &windowAction(const QWidget &window, const char *name)
{
    const QList<QAction *> found = window.findChildren<QAction *>(QLatin1String(name));
    if (found.size() != 1) {
        std::fprintf(stderr, "%d actions named %s in the window (one expected)\n",
                     int(found.size()), name);
        std::abort();
    }
    return *found.first();
}
