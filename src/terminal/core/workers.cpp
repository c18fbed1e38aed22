#include "workers.h"

#include <exception>

TExecThread::TExecThread(HandOverQueue &handOver, Routine pollRoutine, Routine frameHandler,
                         Routine linkHandler, std::chrono::milliseconds pause)
    : m_handOver(handOver), m_poll(std::move(pollRoutine)), m_frame(std::move(frameHandler)),
      m_link(std::move(linkHandler)), m_pause(pause)
{
}

TExecThread::~TExecThread()
{
    if (m_thread.joinable()) {
        Terminate();
        if (m_handOver.IsUiThread())
            WaitFor();
        else
            m_thread.join();
    }
}

void TExecThread::Start()
{
    m_thread = std::thread([this] { Body(); });
}

void TExecThread::Terminate()
{
    {
        std::lock_guard lock(m_mutex);
        m_terminated = true;
        m_suspended = false;
    }
    m_wake.notify_all();
}

void TExecThread::Suspend()
{
    std::lock_guard lock(m_mutex);
    m_suspended = true;
}

void TExecThread::Resume()
{
    {
        std::lock_guard lock(m_mutex);
        m_suspended = false;
    }
    m_wake.notify_all();
}

void TExecThread::WaitFor()
{
    if (!m_thread.joinable())
        return;
    m_handOver.ServeUntil([this] { return Finished(); });
    m_thread.join();
}

void TExecThread::Body()
{
    try {
        while (!m_terminated) {
            {
                // Before the exchange, so that a worker started suspended polls nothing.
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_suspended || m_terminated; });
            }
            if (m_terminated)
                break;
            if (m_poll)
                m_poll(*this);
            // A worker being stopped may have had its read cut short; what that
            // exchange brought is not shown.
            if (m_terminated)
                break;
            if (m_frame)
                m_handOver.Run([this] { m_frame(*this); });
            if (m_link)
                m_handOver.Run([this] { m_link(*this); });
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, m_pause, [this] { return m_terminated.load(); });
        }
    } catch (...) {
        // Nothing escapes the exchange or the handlers by design (the connection
        // turns their failures into a broken link); should it happen anyway, the
        // worker ends instead of ending the program.
    }
    m_finished = true;
    m_handOver.Notify();
}

TFW_UpdateThread::TFW_UpdateThread(HandOverQueue &handOver, Routine routine,
                                   Routine statusHandler, FailureHandler onFailure)
    : m_handOver(handOver), m_routine(std::move(routine)),
      m_statusHandler(std::move(statusHandler)), m_onFailure(std::move(onFailure))
{
}

TFW_UpdateThread::~TFW_UpdateThread()
{
    if (m_thread.joinable()) {
        if (m_handOver.IsUiThread())
            WaitFor();
        else
            m_thread.join();
    }
}

void TFW_UpdateThread::Start()
{
    m_thread = std::thread([this] { Body(); });
}

void TFW_UpdateThread::WaitFor()
{
    if (!m_thread.joinable())
        return;
    m_handOver.ServeUntil([this] { return Finished(); });
    m_thread.join();
}

void TFW_UpdateThread::PostWorkerStatus(const std::string &text)
{
    m_statusText = text;
    if (m_statusHandler)
        m_handOver.Run([this] { m_statusHandler(*this); });
}

void TFW_UpdateThread::Body()
{
    std::string failure;
    try {
        if (m_routine)
            m_routine(*this);
    } catch (const std::exception &e) {
        failure = e.what();
    } catch (...) {
        failure = kUnexpectedWorkerFailure;
    }
    // An escaped failure is reported, never allowed to end the program.
    if (!failure.empty() && m_onFailure)
        m_handOver.Run([&] { m_onFailure(failure); });
    m_finished = true;
    m_handOver.Notify();
}
