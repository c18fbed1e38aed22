// The life of the link to the amplifier: connecting with retries, the line
// configuration, polling on a worker, silent amplifier and broken link,
// disconnecting, and the power-on line sequence behind the ON key.
//
// Everything here is driven from the UI thread except the routines that run on
// workers; whatever they change in the user interface goes through the view,
// always on the UI thread (hand-overs).
#pragma once

#include "hand_over.h"
#include "link.h"
#include "poll_exchange.h"
#include "terminal_state.h"
#include "workers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// WorkerStatus texts of the connect procedure.
inline constexpr const char *kStatusRun = "RUN";
inline constexpr const char *kStatusHalt = "HALT";
inline constexpr const char *kStatusDone = "DONE";
inline constexpr const char *kStatusExcept = "EXCEPT";

struct ConnectionTiming {
    int attempts = 100;
    std::chrono::milliseconds attemptPause{300};
    std::chrono::milliseconds pollPause{80};
    std::chrono::milliseconds powerOnPulse{1000};
    std::uint32_t readTimeoutMs = 1200;
    std::uint32_t writeTimeoutMs = 1200;
};

// What the connection asks of the main window. Every call but
// ProgressWindowVisible() comes on the UI thread.
class ConnectionView {
public:
    virtual ~ConnectionView() = default;
    // Connect: show the progress window beside the main window; disable
    // Connect and the connection settings.
    virtual void OnConnecting() = 0;
    // Any thread: the progress window is still shown (hidden = aborted).
    virtual bool ProgressWindowVisible() const = 0;
    virtual void OnAttempt() = 0;       // "RUN": the progress bar moves on
    virtual void OnAttemptsOver() = 0;  // "HALT": progress bar to 0, window hidden
    virtual void OnOnline() = 0;        // "DONE": online look and actions
    virtual void OnConnectFailed() = 0; // "EXCEPT": offline look, Connect enabled again
    virtual void OnFrame(PollState &state) = 0; // draws a new frame if one is ready
    virtual void OnLostSync() = 0;      // blank display, lamps out, no firmware command
    virtual void OnOffline() = 0;       // after disconnecting: offline look and actions
    // The error box; it may open later from the event loop, never blocking the caller.
    virtual void ShowLinkError(const std::string &message) = 0;
};

class Connection {
public:
    // The connection works on the main window's shared state: the online flag,
    // the ID addressing settings and the receive area with its flags.
    Connection(Link &link, ConnectionView &view, HandOverQueue &handOver, TerminalState &state,
               ConnectionTiming timing = {});
    ~Connection();

    void actOpenExecute();  // connect
    void actCloseExecute(); // disconnect
    void actOnExecute();    // power on through the modem lines

    // Front-panel keys and control codes; a failed write is silent.
    void SendKeyCode(std::uint8_t keyCode);

    bool IsOnline() const { return m_shared.online; }
    bool HasPollWorker() const { return m_pollWorker != nullptr; }

    void StopPollWorker();
    void StartPollWorker();
    // The frozen display: polling pauses between cycles. It holds for every poll worker
    // started until it is lifted or the connection ends (power-on restarts polling).
    void SetPollingSuspended(bool suspended);

    // Starts a one-shot worker owned by the connection (also used by the
    // firmware transfer).
    TFW_UpdateThread &StartOneShot(TFW_UpdateThread::Routine routine,
                                   TFW_UpdateThread::Routine statusHandler);

    // Ends every worker before the program ends: no attempt goes on, no box is
    // shown any more, and nothing touches the display afterwards.
    void Shutdown();
    bool ShuttingDown() const { return m_shuttingDown; }

    Link &LinkDevice() { return m_link; }

private:
    void ConnectProcedure(TFW_UpdateThread &worker);
    void ConnectStatusHandler(TFW_UpdateThread &worker);
    void LinkHandler(TExecThread &worker);
    // Ends polling the way a broken link does: worker let go, device released,
    // offline, one error box with `message`. UI thread, inside the worker's hand-over.
    void EndPolling(const std::string &message);
    // Runs a poll worker's handler; whatever it throws ends polling like a broken link.
    void RunPollHandler(const std::function<void()> &handler);
    void PowerOnSequence(TFW_UpdateThread &worker);
    void Disconnect();
    void ReapFinished();
    // Sleeps on a worker; cut short by Shutdown(). False when cut short.
    bool PauseWorker(std::chrono::milliseconds time);

    Link &m_link;
    ConnectionView &m_view;
    HandOverQueue &m_handOver;
    ConnectionTiming m_timing;
    TerminalState &m_shared;
    PollState &m_state;
    // Copied for the connect worker when a connection starts.
    std::string m_connectId;
    bool m_connectById = false;

    std::unique_ptr<TExecThread> m_pollWorker;
    bool m_pollingSuspended = false; // UI thread only
    // Poll workers let go by the link handler end on their own; kept until joined.
    std::vector<std::unique_ptr<TExecThread>> m_retired;
    std::vector<std::unique_ptr<TFW_UpdateThread>> m_oneShots;

    bool m_poweringOn = false; // UI thread only
    bool m_connecting = false; // UI thread only: a connect worker is under way
    std::atomic<bool> m_shuttingDown{false};
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseWake;
};
