// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/session/hand_over_queue.h"

HandOverQueue::HandOverQueue()
    : m_uiThread(std::this_thread::get_id())
{
}

HandOverQueue::~HandOverQueue()
{
    close();
}

bool HandOverQueue::run(const std::function<void()> &work)
{
    if (isUiThread()) {
        work();
        return true;
    }
    Item item;
    item.work = &work;
    std::function<void()> wakeUp;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        m_queue.push_back(&item);
        wakeUp = m_wakeUp;
    }
    m_uiWake.notify_all();
    if (wakeUp)
        wakeUp();
    std::unique_lock lock(m_mutex);
    m_itemDone.wait(lock, [&] { return item.done; });
    if (item.error)
        std::rethrow_exception(item.error);
    return !item.skipped;
}

int HandOverQueue::serve()
{
    int served = 0;
    for (;;) {
        Item *item = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty())
                break;
            item = m_queue.front();
            m_queue.pop_front();
        }
        std::exception_ptr error;
        try {
            (*item->work)();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(m_mutex);
            item->error = error;
            item->done = true;
        }
        m_itemDone.notify_all();
        ++served;
    }
    return served;
}

void HandOverQueue::serveUntil(const std::function<bool()> &done)
{
    // Waiting for a worker that has already ended runs nothing else: a hand-over run
    // here could re-enter the caller and free the very worker it is waiting for.
    if (done())
        return;
    for (;;) {
        unsigned long seen = 0;
        {
            std::lock_guard lock(m_mutex);
            seen = m_notifications;
        }
        serve();
        if (done())
            return;
        std::unique_lock lock(m_mutex);
        // The time-out only guards against a wake-up lost to a predicate that
        // changed without notify(); normally the wait ends at once.
        m_uiWake.wait_for(lock, std::chrono::milliseconds(20),
                          [&] { return !m_queue.empty() || m_notifications != seen; });
    }
}

void HandOverQueue::notify()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_notifications;
    }
    m_uiWake.notify_all();
}

void HandOverQueue::setWakeUp(std::function<void()> wakeUp)
{
    std::lock_guard lock(m_mutex);
    m_wakeUp = std::move(wakeUp);
}

void HandOverQueue::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        for (Item *item : m_queue) {
            item->skipped = true;
            item->done = true;
        }
        m_queue.clear();
    }
    m_itemDone.notify_all();
    m_uiWake.notify_all();
}
