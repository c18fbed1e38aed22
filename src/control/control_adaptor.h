// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The object exported at /ControlMessages. Its one scriptable slot is the method that other
// programs (and gdbus or busctl) call; it is the edge where Qt's dispatch meets the
// program's reaction, so nothing the reaction throws gets past it.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class ControlAdaptor : public QObject
{
    Q_OBJECT
    // Must stay equal to ControlBus::kInterface; moc only takes a literal here.
    Q_CLASSINFO("D-Bus Interface", "com.norvane.ControlMessages")

public:
    explicit ControlAdaptor(QObject *parent = nullptr);

    void setReaction(std::function<bool(const QString &name)> reaction);

public slots:
    // The D-Bus method name is part of the public bus interface, hence not camelCase.
    Q_SCRIPTABLE void Deliver(const QString &name);

signals:
    // Emitted inside Deliver, before the reply goes out; `what` is the exception's message.
    void reactionFailed(const QString &name, const QString &what);

private:
    std::function<bool(const QString &name)> m_reaction;
};
