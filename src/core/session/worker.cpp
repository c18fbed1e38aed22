// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/session/worker.h"

#include "core/protocol/link_error.h"
#include "core/session/poll_cycle.h"

#include <exception>

Worker::Worker(HandOverQueue &handOver, Body body, FailureHandler onFailure)
    : m_handOver(handOver)
    , m_body(std::move(body))
    , m_onFailure(std::move(onFailure))
{
}

Worker::~Worker()
{
    if (m_thread.joinable()) {
        requestStop();
        if (m_handOver.isUiThread())
            waitFor();
        else
            m_thread.join();
    }
}

void Worker::start()
{
    m_thread = std::thread([this] { run(); });
}

void Worker::requestStop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
        m_suspended = false;
    }
    m_wake.notify_all();
}

void Worker::suspend()
{
    std::lock_guard lock(m_mutex);
    m_suspended = true;
}

void Worker::resume()
{
    {
        std::lock_guard lock(m_mutex);
        m_suspended = false;
    }
    m_wake.notify_all();
}

void Worker::waitFor()
{
    if (!m_thread.joinable())
        return;
    m_handOver.serveUntil([this] { return finished(); });
    m_thread.join();
}

bool Worker::waitWhileSuspended()
{
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return !m_suspended || m_stopRequested; });
    return !m_stopRequested;
}

bool Worker::pauseFor(std::chrono::milliseconds time)
{
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, time, [this] { return m_stopRequested.load(); });
}

void Worker::run()
{
    std::string failure;
    try {
        if (m_body)
            m_body(*this);
    } catch (const std::exception &e) {
        failure = e.what();
    } catch (...) {
        failure = kUnexpectedFailureText;
    }
    // An escaped failure is reported, never allowed to end the program.
    if (!failure.empty() && m_onFailure) {
        try {
            m_handOver.run([&] { m_onFailure(failure); });
        } catch (...) {
        }
    }
    m_finished = true;
    m_handOver.notify();
}

PollWorker::PollWorker(HandOverQueue &handOver, Cycle cycle, OutcomeHandler onOutcome,
                       std::chrono::milliseconds pause)
    : Worker(handOver,
             [cycle = std::move(cycle), onOutcome = std::move(onOutcome), pause](Worker &worker) {
                 // Suspension is checked before the exchange, so that a worker started
                 // suspended polls nothing.
                 while (worker.waitWhileSuspended()) {
                     const PollOutcome outcome = cycle();
                     // A worker being stopped may have had its read cut short; what that
                     // exchange brought is not shown.
                     if (worker.stopRequested())
                         break;
                     // The outcome crosses to the UI thread as a value, inside the hand-over.
                     if (!worker.runOnUi([&] { onOutcome(outcome); }))
                         break;
                     if (!worker.pauseFor(pause))
                         break;
                 }
             })
{
}

TaskWorker::TaskWorker(HandOverQueue &handOver, Body routine, FailureHandler onFailure)
    : Worker(handOver, std::move(routine), std::move(onFailure))
{
}
