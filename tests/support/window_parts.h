// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Finds the parts of a window (actions, menus, widgets, dialogs) by their object name, so
// that tests reach them as the operator and the accessibility tools do, not through the
// window's members.
#pragma once

#include "core/session/connection_state.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QString>

#include <gtest/gtest.h>

// The one object of type T called `name` anywhere below `owner`. A missing part, or one
// whose name is not unique, fails the running test and gives nullptr: a renamed object
// must not let a check pass unseen.
template <class T>
T *findPart(const QObject &owner, const QString &name)
{
    const QList<T *> found = owner.findChildren<T *>(name);
    if (found.size() != 1) {
        ADD_FAILURE() << found.size() << " objects of type " << T::staticMetaObject.className()
                      << " named \"" << name.toStdString() << "\" below \""
                      << owner.objectName().toStdString() << "\" (one expected)";
        return nullptr;
    }
    return found.first();
}

template <class T>
T *findPart(const QObject &owner, const char *name)
{
    return findPart<T>(owner, QString::fromLatin1(name));
}

inline QAction *findAction(const QObject &window, const char *name)
{
    return findPart<QAction>(window, name);
}

inline QMenu *findMenu(const QObject &window, const char *name)
{
    return findPart<QMenu>(window, name);
}

// "actPreset<n>", n from 1.
inline QAction *presetAction(const QObject &window, int n)
{
    return findPart<QAction>(window, QStringLiteral("actPreset%1").arg(n));
}

// A firmware update holds the terminal's link (from its start to its final steps).
template <class Window>
bool UpdateHoldsTheLink(const Window &window)
{
    return window.connection() && window.connection()->state().phase == LinkPhase::Updating;
}
