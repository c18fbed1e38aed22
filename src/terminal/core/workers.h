// The terminal's two kinds of worker thread.
//
// TExecThread polls: exchange on the worker, then the frame handler and the
// link handler on the UI thread (each a hand-over the worker waits for), then
// a pause. TFW_UpdateThread runs one routine once and reports WorkerStatus
// texts to the UI thread.
//
// Ownership: the UI thread owns every worker object. It constructs it, stores
// its reference and only then calls Start(), so the first hand-over never
// meets a missing reference. A worker object is destroyed only after its
// thread has ended (WaitFor), never by the worker itself.
#pragma once

#include "hand_over.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// The message shown for a failure that is not a standard exception.
inline constexpr const char *kUnexpectedWorkerFailure = "Unexpected failure in a worker thread.";

class TExecThread {
public:
    using Routine = std::function<void(TExecThread &)>;

    TExecThread(HandOverQueue &handOver, Routine pollRoutine, Routine frameHandler,
                Routine linkHandler, std::chrono::milliseconds pause = std::chrono::milliseconds(80));
    ~TExecThread(); // ends and joins the thread if the owner has not
    TExecThread(const TExecThread &) = delete;
    TExecThread &operator=(const TExecThread &) = delete;

    void Start();
    // Asks the worker to end after its current step; does not wait. Also
    // resumes a suspended worker, so that it can see the request.
    void Terminate();
    bool Terminated() const { return m_terminated.load(); }
    bool Finished() const { return m_finished.load(); }
    // UI thread: waits until the body has ended, serving hand-overs meanwhile.
    void WaitFor();

    // The frozen display: the worker stops between cycles until resumed.
    void Suspend();
    void Resume();
    bool Suspended() const { return m_suspended.load(); }

    // Message of the link error that ended the last exchange. Written by the
    // poll routine on the worker, read by the link handler inside a hand-over.
    std::string ErrorText;

private:
    void Body();

    HandOverQueue &m_handOver;
    Routine m_poll, m_frame, m_link;
    std::chrono::milliseconds m_pause;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_suspended{false};
    std::atomic<bool> m_finished{false};
};

class TFW_UpdateThread {
public:
    using Routine = std::function<void(TFW_UpdateThread &)>;
    // Reports an exception that escaped the routine; run on the UI thread.
    using FailureHandler = std::function<void(const std::string &message)>;

    TFW_UpdateThread(HandOverQueue &handOver, Routine routine, Routine statusHandler,
                     FailureHandler onFailure = {});
    ~TFW_UpdateThread();
    TFW_UpdateThread(const TFW_UpdateThread &) = delete;
    TFW_UpdateThread &operator=(const TFW_UpdateThread &) = delete;

    void Start();
    bool Finished() const { return m_finished.load(); }
    void WaitFor();

    // Worker side: stores the text, then runs the status handler on the UI
    // thread and waits for it.
    void PostWorkerStatus(const std::string &text);
    // Read by the status handler (UI thread, inside the hand-over).
    const std::string &StatusText() const { return m_statusText; }

    // Worker side: any other change of the user interface, done the same way.
    void RunOnUi(const std::function<void()> &work) { m_handOver.Run(work); }

private:
    void Body();

    HandOverQueue &m_handOver;
    Routine m_routine, m_statusHandler;
    FailureHandler m_onFailure;
    std::string m_statusText;
    std::thread m_thread;
    std::atomic<bool> m_finished{false};
};
