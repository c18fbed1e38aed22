// The life of the link to the amplifier: connecting with retries, the line
// configuration, polling on a worker, silent amplifier and broken link,
// disconnecting, and the power-on line sequence behind the ON key.
//
// Everything here is driven from the UI thread except the routines that run on
// workers; what they report crosses to the UI thread as values (a connect step, a
// poll outcome) inside hand-overs, and reaches the view there.
#pragma once

#include "core/link/link.h"
#include "core/session/hand_over_queue.h"
#include "core/session/poll_cycle.h"
#include "core/session/terminal_state.h"
#include "core/session/worker.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What the connect procedure reports, one step at a time.
enum class ConnectStep {
    Attempt,      // one opening attempt made
    AttemptsOver, // no more attempts
    Connected,    // link open and configured
    Failed,       // the connection failed; its error box follows
};

struct ConnectionTiming {
    int attempts = 100;
    std::chrono::milliseconds attemptPause{300};
    std::chrono::milliseconds pollPause{80};
    std::chrono::milliseconds powerOnPulse{1000};
    std::uint32_t readTimeoutMs = 1200;
    std::uint32_t writeTimeoutMs = 1200;
};

// What the connection asks of the main window; every call comes on the UI thread.
class ConnectionView
{
public:
    virtual ~ConnectionView() = default;
    // Connect: show the progress window beside the main window; disable
    // Connect and the connection settings.
    virtual void onConnecting() = 0;
    virtual void onAttempt() = 0;                            // the progress bar moves on
    virtual void onAttemptsOver() = 0;                       // progress bar to 0, window hidden
    virtual void onOnline() = 0;                             // online look and actions
    virtual void onConnectFailed() = 0;                      // offline look, Connect enabled again
    virtual void onScreen(const ReceivedScreen &screen) = 0; // a screen arrived
    virtual void onLostSync() = 0; // blank display, lamps out, no firmware command
    virtual void onOffline() = 0;  // after disconnecting: offline look and actions
    // The error box; it may open later from the event loop, never blocking the caller.
    virtual void showLinkError(const std::string &message) = 0;
};

class AmplifierConnection
{
public:
    // The connection works on the main window's shared state: the online flag and
    // the ID addressing settings.
    AmplifierConnection(Link &link, ConnectionView &view, HandOverQueue &handOver,
                        TerminalState &state, ConnectionTiming timing = {});
    ~AmplifierConnection();

    void connect();
    void disconnect();
    // Power on through the modem lines (the ON key).
    void powerOn();
    // The operator's abort of a connect under way (the progress window closed); any
    // thread. The attempt under way finishes first.
    void requestAbort();

    // Front-panel keys and control codes; a failed write is silent. Any thread.
    void sendKeyCode(std::uint8_t keyCode);
    // Held by whoever writes one frame as several writes (a firmware block), so that a
    // key frame from another thread goes out before or after that frame, never inside.
    // Never held across a hand-over: the UI thread may be waiting for it.
    std::mutex &frameWrites() { return m_frameWrites; }

    bool isOnline() const { return m_shared.online; }
    bool hasPollWorker() const { return m_pollWorker != nullptr; }

    void stopPollWorker();
    void startPollWorker();
    // The frozen display: polling pauses between cycles. It holds for every poll worker
    // started until it is lifted or the connection ends (power-on restarts polling).
    void setPollingSuspended(bool suspended);

    // Starts a one-shot worker owned by the connection (also used by the
    // firmware transfer).
    TaskWorker &startTask(Worker::Body routine);
    // On a one-shot worker: the power-on line sequence alone (DTR low and RTS high for
    // the pulse, then back to DTR high, RTS low); polling is left to the caller.
    void pulsePowerLines(Worker &worker);

    // Ends every worker before the program ends: no attempt goes on, no box is
    // shown any more, and nothing touches the display afterwards.
    void shutdown();
    bool shuttingDown() const { return m_shuttingDown; }

    Link &link() { return m_link; }

private:
    void connectProcedure(Worker &worker);
    void reportConnectStep(ConnectStep step);
    void handlePollOutcome(const PollOutcome &outcome);
    // Ends polling the way a broken link does: worker let go, device released,
    // offline, one error box with `message`. UI thread, inside the worker's hand-over.
    void endPolling(const std::string &message);
    // Runs a view reaction to a poll outcome; whatever it throws ends polling like a
    // broken link.
    void runGuarded(const std::function<void()> &reaction);
    void powerOnSequence(Worker &worker);
    void reapFinished();

    Link &m_link;
    ConnectionView &m_view;
    HandOverQueue &m_handOver;
    ConnectionTiming m_timing;
    TerminalState &m_shared;
    // Copied for the connect worker when a connection starts.
    std::string m_connectId;
    bool m_connectById = false;
    std::atomic<bool> m_abortRequested{false};

    // The receive area the poll workers fill; only the running one touches it.
    PollState m_pollState;
    std::unique_ptr<PollWorker> m_pollWorker;
    // Counts poll workers; an outcome handed over by a worker that is no longer the
    // current one (stopped, let go) is dropped. UI thread only.
    unsigned m_pollGeneration = 0;
    bool m_pollingSuspended = false; // UI thread only
    // Poll workers let go after a broken link end on their own; kept until joined.
    std::vector<std::unique_ptr<PollWorker>> m_retired;
    std::vector<std::unique_ptr<TaskWorker>> m_tasks;

    bool m_poweringOn = false; // UI thread only
    bool m_connecting = false; // UI thread only: a connect worker is under way
    std::atomic<bool> m_shuttingDown{false};
    std::mutex m_frameWrites;
};
