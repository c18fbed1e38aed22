// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Hand-overs from worker threads to the UI thread.
//
// A worker hands a piece of work to the UI thread and blocks until it has run
// there. The UI thread runs queued hand-overs whenever it is woken up (the
// wake-up hook posts an event to its event loop) and also while it waits for
// a worker to end (ServeUntil), so a stop that meets a hand-over in flight
// lets that hand-over finish instead of deadlocking.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class HandOverQueue
{
public:
    // The calling thread becomes the UI thread.
    HandOverQueue();
    ~HandOverQueue();
    HandOverQueue(const HandOverQueue &) = delete;
    HandOverQueue &operator=(const HandOverQueue &) = delete;

    // Runs `work` on the UI thread and waits until it has returned; on the UI
    // thread itself it runs at once. An exception thrown by `work` is rethrown
    // here. After Close() nothing runs any more and Run returns false.
    bool run(const std::function<void()> &work);

    // UI thread: runs everything queued so far. Returns how many ran.
    int serve();

    // UI thread: serves hand-overs until `done()` holds. `done` is checked
    // whenever something was served or notify() was called.
    void serveUntil(const std::function<bool()> &done);

    // Wakes a ServeUntil (a worker calls it when its body has ended).
    void notify();

    // Called from the handing thread each time a hand-over is queued.
    void setWakeUp(std::function<void()> wakeUp);

    // Refuses further hand-overs and releases every waiting worker; used when
    // the program ends and nobody will serve them any more.
    void close();

    bool isUiThread() const { return std::this_thread::get_id() == m_uiThread; }

private:
    struct Item {
        const std::function<void()> *work = nullptr;
        bool done = false;
        bool skipped = false;
        std::exception_ptr error;
    };

    const std::thread::id m_uiThread;
    std::mutex m_mutex;
    std::condition_variable m_uiWake;   // the UI thread waits here in ServeUntil
    std::condition_variable m_itemDone; // workers wait here for their hand-over
    std::deque<Item *> m_queue;
    std::function<void()> m_wakeUp;
    bool m_closed = false;
    unsigned long m_notifications = 0;
};
