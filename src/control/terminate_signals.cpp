// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "control/terminate_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void OnTerminateSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    // Nothing else is async-signal-safe enough to do here; a full pipe already holds
    // a request, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

bool TerminateSignals::install()
{
    if (g_pipe[0] >= 0)
        return true;
    if (::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;

    struct sigaction action = {};
    action.sa_handler = OnTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0
           && ::sigaction(SIGINT, &action, nullptr) == 0;
}

TerminateSignals::TerminateSignals(QObject *parent)
    : QObject(parent)
{
    if (g_pipe[0] < 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminateSignals::drain);
}

void TerminateSignals::drain()
{
    char buffer[64];
    bool requested = false;
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0)
        requested = true;
    if (requested)
        emit terminateRequested();
}
