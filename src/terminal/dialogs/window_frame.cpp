// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "terminal/dialogs/window_frame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// Converts between a window's own size and its size with the frame, using the difference of the
// two clamped at zero, and lists the usable area of each screen.
QSize frameExtra(const QWidget *window)
{
    const QSize extra = window->frameGeometry().size() - window->size();
    return extra.expandedTo(QSize(0, 0));
}

QSize outerSizeOf(const QWidget *window)
{
    return window->frameGeometry().size();
}

void resizeOuter(QWidget *window, const QSize &outer)
{
    // With a frame adding 16 x 39, an outer size of 245 x 101 gives resize(229, 62).
    window->resize(outer - frameExtra(window));
}

std::vector<ScreenArea> availableScreenAreas()
{
    std::vector<ScreenArea> areas;
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (primary) {
        const QRect area = primary->availableGeometry();
        areas.push_back({area.left(), area.top(), area.width(), area.height()});
    }
    for (const QScreen *screen : QGuiApplication::screens()) {
        // Already added above to come first; without this it would be listed twice.
        if (screen == primary)
            continue;
        const QRect area = screen->availableGeometry();
        areas.push_back({area.left(), area.top(), area.width(), area.height()});
    }
    return areas;
}
