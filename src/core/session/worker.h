// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The terminal's worker threads: one class, two bodies.
//
// A PollWorker runs poll cycles: a cycle on the worker, its outcome handed to the UI
// thread as a value (a hand-over the worker waits for), then a pause. A TaskWorker runs
// one routine once (connect, power-on, firmware transfer); whatever the routine shows
// goes to the UI thread by hand-overs too.
//
// Ownership: the UI thread owns every worker object. It constructs it, stores its
// reference and only then calls start(), so the first hand-over never meets a missing
// reference. A worker object is destroyed only after its thread has ended (waitFor),
// never by the worker itself.
#pragma once

#include "core/session/hand_over_queue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct PollOutcome;

class Worker
{
public:
    using Body = std::function<void(Worker &)>;
    // Reports an exception that escaped the body; run on the UI thread.
    using FailureHandler = std::function<void(const std::string &message)>;

    Worker(HandOverQueue &handOver, Body body, FailureHandler onFailure = {});
    // Ends and joins the thread if the owner has not.
    ~Worker();
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    void start();
    // Asks the worker to end after its current step; does not wait. Also resumes a
    // suspended worker, so that it can see the request.
    void requestStop();
    bool stopRequested() const { return m_stopRequested.load(); }
    bool finished() const { return m_finished.load(); }
    // UI thread: waits until the body has ended, serving hand-overs meanwhile.
    void waitFor();

    // The frozen display: a poll worker stops between cycles until resumed.
    void suspend();
    void resume();
    bool suspended() const { return m_suspended.load(); }

    // Worker side: blocks while suspended; false once a stop is requested.
    bool waitWhileSuspended();
    // Worker side: sleeps `time`, cut short by a stop request; false when cut short.
    bool pauseFor(std::chrono::milliseconds time);
    // Worker side: runs `work` on the UI thread and waits for it; false when nobody
    // serves hand-overs any more (the program is ending).
    bool runOnUi(const std::function<void()> &work) { return m_handOver.run(work); }

private:
    void run();

    HandOverQueue &m_handOver;
    Body m_body;
    FailureHandler m_onFailure;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_suspended{false};
    std::atomic<bool> m_finished{false};
};

// Polls until stopped: `cycle` on the worker, `onOutcome` with its value on the UI
// thread, then `pause`. A cycle cut short by a stop is not handed over.
class PollWorker : public Worker
{
public:
    using Cycle = std::function<PollOutcome()>;
    using OutcomeHandler = std::function<void(const PollOutcome &)>;

    PollWorker(HandOverQueue &handOver, Cycle cycle, OutcomeHandler onOutcome,
               std::chrono::milliseconds pause = std::chrono::milliseconds(80));
};

// Runs `routine` once; an exception that escapes it goes to `onFailure` on the UI thread.
class TaskWorker : public Worker
{
public:
    TaskWorker(HandOverQueue &handOver, Body routine, FailureHandler onFailure = {});
};
