#include "connection.h"

#include "link_errors.h"

#include <algorithm>

Connection::Connection(Link &link, ConnectionView &view, HandOverQueue &handOver,
                       TerminalState &state, ConnectionTiming timing)
    : m_link(link), m_view(view), m_handOver(handOver), m_timing(timing), m_shared(state),
      m_state(state.poll)
{
}

Connection::~Connection()
{
    Shutdown();
}

void Connection::actOpenExecute()
{
    // A second connect would open the device again under the first one (or under the
    // running poll worker) and, failing, close the live device: one at a time, and
    // none while online. The start message may come again at any time.
    if (m_shuttingDown || m_connecting || m_shared.online)
        return;
    m_connecting = true;
    m_view.OnConnecting();
    m_connectId = m_shared.idString;
    m_connectById = m_shared.idAddressing && !m_shared.idString.empty();
    StartOneShot(
        [this](TFW_UpdateThread &w) {
            // However the procedure ends, a new connect is possible afterwards.
            struct ConnectEnded {
                TFW_UpdateThread &worker;
                Connection &connection;
                ~ConnectEnded()
                {
                    worker.RunOnUi([this] { connection.m_connecting = false; });
                }
            } ended{w, *this};
            ConnectProcedure(w);
        },
        [this](TFW_UpdateThread &w) { ConnectStatusHandler(w); });
}

bool Connection::PauseWorker(std::chrono::milliseconds time)
{
    std::unique_lock lock(m_pauseMutex);
    return !m_pauseWake.wait_for(lock, time, [this] { return m_shuttingDown.load(); });
}

void Connection::ConnectProcedure(TFW_UpdateThread &worker)
{
    FT_STATUS status = FT_OK;
    for (int attempt = 1; attempt <= m_timing.attempts; ++attempt) {
        status = m_connectById ? m_link.FT_OpenEx(m_connectId) : m_link.FT_Open(0);
        worker.PostWorkerStatus(kStatusRun);
        if (status == FT_OK)
            break;
        if (!m_view.ProgressWindowVisible() || m_shuttingDown) {
            status = kStatusAborted;
            break;
        }
        if (!PauseWorker(m_timing.attemptPause)) {
            status = kStatusAborted;
            break;
        }
    }
    worker.PostWorkerStatus(kStatusHalt);
    try {
        RaiseLinkError(status, SiteOpen);
        RaiseLinkError(m_link.OperationA(10000), SiteOperationA);
        RaiseLinkError(m_link.FT_ResetDevice(), SiteResetDevice);
        RaiseLinkError(m_link.FT_SetBaudRate(115200), SiteSetBaudRate);
        RaiseLinkError(m_link.FT_SetDataCharacteristics(FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE),
                       SiteSetDataCharacteristics);
        RaiseLinkError(m_link.FT_SetFlowControl(FT_FLOW_NONE, 0, 0), SiteSetFlowControl);
        RaiseLinkError(m_link.FT_SetTimeouts(m_timing.readTimeoutMs, m_timing.writeTimeoutMs),
                       SiteSetTimeouts);
        RaiseLinkError(m_link.FT_SetDtr(), SiteSetDtr);
        RaiseLinkError(m_link.FT_ClrRts(), SiteClrRts);
        worker.PostWorkerStatus(kStatusDone);
    } catch (const FT_Exception &e) {
        // A device that opened but could not be configured is closed again, so
        // that the next Connect does not meet it still open.
        if (m_link.IsOpen())
            m_link.FT_Close();
        worker.PostWorkerStatus(kStatusExcept);
        const std::string message = e.what();
        worker.RunOnUi([this, message] {
            if (!m_shuttingDown)
                m_view.ShowLinkError(message);
        });
    }
}

void Connection::ConnectStatusHandler(TFW_UpdateThread &worker)
{
    const std::string &text = worker.StatusText();
    if (text == kStatusRun) {
        m_view.OnAttempt();
    } else if (text == kStatusHalt) {
        m_view.OnAttemptsOver();
    } else if (text == kStatusDone) {
        if (m_shuttingDown)
            return;
        m_view.OnOnline();
        m_shared.online = true;
        m_pollingSuspended = false; // a new connection starts live
        SendKeyCode(101);
        StartPollWorker();
    } else if (text == kStatusExcept) {
        m_shared.online = false;
        m_view.OnConnectFailed();
    }
}

void Connection::SendKeyCode(std::uint8_t keyCode)
{
    SendCommandFrame(m_link, keyCode);
}

void Connection::StartPollWorker()
{
    if (m_shuttingDown)
        return;
    ReapFinished();
    // Outcomes of a stopped worker's last exchange were never handled; a new
    // worker does not inherit them.
    m_state.frameReady = m_state.lostSync = m_state.linkFailure = false;
    // The reference is stored before the worker runs, so its first hand-over finds it.
    m_pollWorker = std::make_unique<TExecThread>(
        m_handOver,
        [this](TExecThread &w) {
            // Anything else that escapes the exchange (a back end's own failure)
            // ends the connection the way a broken link does, with its message,
            // instead of leaving a terminal that shows ON-LINE and polls nothing.
            try {
                tmrQueryTimer(m_link, m_state, w.ErrorText);
            } catch (const std::exception &e) {
                w.ErrorText = e.what();
                m_state.linkFailure = true;
            } catch (...) {
                w.ErrorText = kUnexpectedWorkerFailure;
                m_state.linkFailure = true;
            }
        },
        [this](TExecThread &) {
            RunPollHandler([this] {
                // A frozen display keeps its image, whatever the exchange that was
                // under way when it froze brought in.
                if (m_pollingSuspended)
                    m_state.frameReady = false;
                else
                    m_view.OnFrame(m_state);
            });
        },
        [this](TExecThread &w) { RunPollHandler([this, &w] { LinkHandler(w); }); },
        m_timing.pollPause);
    if (m_pollingSuspended)
        m_pollWorker->Suspend();
    m_pollWorker->Start();
}

void Connection::StopPollWorker()
{
    if (!m_pollWorker)
        return;
    m_pollWorker->Terminate(); // also resumes a frozen worker
    // The exchange under way ends now instead of at its read time-out, so the
    // window is not kept waiting by a silent amplifier.
    m_link.InterruptReads(true);
    m_pollWorker->WaitFor();
    m_link.InterruptReads(false);
    m_pollWorker.reset();
}

void Connection::SetPollingSuspended(bool suspended)
{
    m_pollingSuspended = suspended;
    if (!m_pollWorker)
        return;
    if (suspended)
        m_pollWorker->Suspend();
    else
        m_pollWorker->Resume();
}

void Connection::LinkHandler(TExecThread &)
{
    if (m_state.lostSync) {
        m_state.lostSync = false;
        if (!m_pollingSuspended)
            m_view.OnLostSync();
    }
    if (m_state.linkFailure) {
        m_state.linkFailure = false;
        if (m_pollWorker)
            EndPolling(m_pollWorker->ErrorText);
    }
}

void Connection::EndPolling(const std::string &message)
{
    if (!m_pollWorker)
        return;
    const std::string text = message; // may live in the worker being let go
    // This runs inside that worker's hand-over: it must not be waited for here.
    // It ends by itself at its next check and is joined later.
    m_pollWorker->Terminate();
    m_retired.push_back(std::move(m_pollWorker));
    m_link.OperationB();
    Disconnect();
    if (!m_shuttingDown)
        m_view.ShowLinkError(text);
}

void Connection::RunPollHandler(const std::function<void()> &handler)
{
    std::string failure;
    try {
        handler();
        return;
    } catch (const std::exception &e) {
        failure = e.what();
    } catch (...) {
        failure = kUnexpectedWorkerFailure;
    }
    // A terminal that shows ON-LINE must be polling: a handler that fails ends the
    // connection with its message instead of silently ending the worker.
    EndPolling(failure);
}

void Connection::actCloseExecute()
{
    Disconnect();
}

void Connection::Disconnect()
{
    StopPollWorker();
    m_link.FT_Close();
    m_shared.online = false;
    m_pollingSuspended = false;
    if (!m_shuttingDown)
        m_view.OnOffline();
}

void Connection::actOnExecute()
{
    // A second ON during the pulse would overlap two line sequences and cut the
    // second pulse short; the one under way is let finish instead.
    if (m_shuttingDown || m_poweringOn)
        return;
    m_poweringOn = true;
    StopPollWorker();
    StartOneShot([this](TFW_UpdateThread &w) { PowerOnSequence(w); }, {});
}

void Connection::PowerOnSequence(TFW_UpdateThread &worker)
{
    m_link.FT_ClrDtr();
    m_link.FT_SetRts();
    PauseWorker(m_timing.powerOnPulse);
    m_link.FT_SetDtr();
    m_link.FT_ClrRts();
    // Polling resumes only on a link that is still open: a disconnect during
    // the pulse must not bring back a worker on a closed device.
    worker.RunOnUi([this] {
        m_poweringOn = false;
        if (!m_pollWorker && m_shared.online)
            StartPollWorker();
    });
}

TFW_UpdateThread &Connection::StartOneShot(TFW_UpdateThread::Routine routine,
                                           TFW_UpdateThread::Routine statusHandler)
{
    ReapFinished();
    auto worker = std::make_unique<TFW_UpdateThread>(
        m_handOver, std::move(routine), std::move(statusHandler),
        [this](const std::string &message) {
            if (!m_shuttingDown)
                m_view.ShowLinkError(message);
        });
    TFW_UpdateThread &ref = *worker;
    m_oneShots.push_back(std::move(worker));
    ref.Start();
    return ref;
}

void Connection::ReapFinished()
{
    auto reap = [](auto &list) {
        for (auto it = list.begin(); it != list.end();) {
            if ((*it)->Finished()) {
                (*it)->WaitFor();
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    };
    reap(m_retired);
    reap(m_oneShots);
}

void Connection::Shutdown()
{
    {
        std::lock_guard lock(m_pauseMutex);
        m_shuttingDown = true;
    }
    m_pauseWake.notify_all();
    StopPollWorker();
    // Workers are waited for while their hand-overs keep being served; a
    // hand-over that started before the shutdown still completes. Each worker
    // leaves its list before the wait, so one that a hand-over adds meanwhile
    // is waited for in its turn.
    auto waitAll = [](auto &list) {
        while (!list.empty()) {
            auto worker = std::move(list.back());
            list.pop_back();
            worker->WaitFor();
        }
    };
    waitAll(m_oneShots);
    waitAll(m_retired);
}
