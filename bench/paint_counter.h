// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Counts the paint events of a widget, to tell whether a paint really happened
// (an unexposed window paints nothing) and how often the display is drawn.
#pragma once

#include <QEvent>
#include <QObject>

class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    long paints = 0;
};
