// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// SIGTERM and SIGINT as terminate requests. The handler only writes a byte into a pipe;
// the UI thread reads it through a socket notifier and reacts there.
#pragma once

#include <QObject>

class QSocketNotifier;

class TerminateSignals : public QObject
{
    Q_OBJECT

public:
    // Installs the handlers. Call it early: a signal that arrives before the notifier
    // exists waits in the pipe. False (with errno set) if the pipe or a handler failed.
    static bool install();

    // Needs install() first; emits terminateRequested on the UI thread.
    explicit TerminateSignals(QObject *parent = nullptr);

signals:
    void terminateRequested();

private:
    void drain();

    QSocketNotifier *m_notifier = nullptr;
};
