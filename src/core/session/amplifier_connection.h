// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The life of the link to the amplifier: connecting with retries, the line
// configuration, polling on a worker, silent amplifier and broken link,
// disconnecting, and the power-on line sequence behind the ON key.
//
// Everything here is driven from the UI thread except the routines that run on
// workers; what they report crosses to the UI thread as values (a connect step, a
// poll outcome) inside hand-overs, and reaches the view there.
#pragma once

#include "core/lcd/screen_painter.h"
#include "core/link/link.h"
#include "core/session/connection_state.h"
#include "core/session/hand_over_queue.h"
#include "core/session/poll_cycle.h"
#include "core/session/terminal_state.h"
#include "core/session/worker.h"

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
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
    // Connect: show the progress window beside the main window.
    virtual void onConnecting() = 0;
    virtual void onAttempt() = 0;                            // the progress bar moves on
    virtual void onAttemptsOver() = 0;                       // progress bar to 0, window hidden
    virtual void onOnline() = 0;                             // online look and actions
    virtual void onConnectFailed() = 0;                      // offline look, Connect enabled again
    virtual void onScreen(const ReceivedScreen &screen) = 0; // a screen arrived
    virtual void onLostSync() = 0; // blank display, lamps out, no firmware command
    virtual void onOffline() = 0;  // after disconnecting: offline look
    // The state changed: every command's enabled state follows commandsFor(state).
    virtual void onStateChanged(const ConnectionState &state) { (void)state; }
    // The error box; it may open later from the event loop, never blocking the caller.
    virtual void showLinkError(const std::string &message) = 0;
};

class AmplifierConnection
{
public:
    static constexpr std::size_t kMaxHeldFrames = 8;

    // The connection works on the main window's shared state: the online flag and
    // the ID addressing settings.
    AmplifierConnection(Link &link, ConnectionView &view, HandOverQueue &handOver,
                        TerminalState &state, ConnectionTiming timing = {});
    ~AmplifierConnection();

    // The state every command is judged by, and the verdicts it gives. UI thread.
    const ConnectionState &state() const { return m_state; }
    CommandSet commands() const { return commandsFor(m_state); }

    // Connect (held while the USB ID dialog is open, refused unless offline).
    void connect();
    // Ends the connection whatever the state; the operator's Disconnect asks commands().
    void disconnect();
    // Power on through the modem lines (the ON key); only while online and not already
    // pulsing.
    void powerOn();
    // The USB ID dialog opens (false: not now) and closes; a connect asked for meanwhile
    // runs when it closes.
    bool beginConfiguring();
    void endConfiguring();
    // The operator's abort of a connect under way (the progress window closed); any
    // thread. The attempt under way finishes first.
    void requestAbort();

    // A front-panel key's frame, when the state lets keys through. UI thread.
    void pressKey(std::uint8_t keyCode);
    // The console's call sign: sent now, held during an update, refused without a link.
    void sendCallSign();
    // A control code written as it is, whatever the state (the update's own codes, the
    // code that follows a connect); a failed write is silent. Any thread.
    void sendKeyCode(std::uint8_t keyCode);
    // Held by whoever writes one frame as several writes (a firmware block), so that a
    // key frame from another thread goes out before or after that frame, never inside.
    // Never held across a hand-over: the UI thread may be waiting for it.
    std::mutex &frameWrites() { return m_frameWrites; }

    bool isOnline() const { return m_state.online(); }
    bool hasPollWorker() const { return m_pollWorker != nullptr; }

    void stopPollWorker();
    void startPollWorker();
    // The frozen display: polling pauses between cycles. It holds for every poll worker
    // started until it is lifted or the connection ends (power-on restarts polling).
    void setPollingSuspended(bool suspended);

    // The firmware update takes the link: at once while online (the state is updating
    // before this returns, polling stopped, a freeze lifted), or once the ON pulse has
    // ended. `begin` runs when the link is taken; a held update whose link goes away
    // meanwhile is dropped without a word. Returns the verdict. UI thread.
    Verdict takeLinkForUpdate(std::function<void()> begin);
    // The update's final steps give the link back: online again, polling restarted,
    // held frames sent. After a failed update the keys stay locked. UI thread.
    void giveBackLink(bool updateSucceeded);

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
    void setState(const ConnectionState &state);
    void setPhase(LinkPhase phase);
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

    // The DisplayFrame part of the receive area: each good screen overwrites it from its
    // first byte on, so a short payload leaves the rest of the last one. UI thread only.
    std::array<std::uint8_t, frame::kDisplayFrameSize> m_displayFrame{};
    std::unique_ptr<PollWorker> m_pollWorker;
    // Counts poll workers; an outcome handed over by a worker that is no longer the
    // current one (stopped, let go) is dropped. UI thread only.
    unsigned m_pollGeneration = 0;
    // Poll workers let go after a broken link end on their own; kept until joined.
    std::vector<std::unique_ptr<PollWorker>> m_retired;
    std::vector<std::unique_ptr<TaskWorker>> m_tasks;

    // UI thread only.
    ConnectionState m_state;
    bool m_connectHeld = false;            // asked for while the USB ID dialog was open
    std::function<void()> m_heldUpdate;    // asked for during the ON pulse
    std::deque<std::uint8_t> m_heldFrames; // the call signs that came during an update
    std::atomic<bool> m_shuttingDown{false};
    std::mutex m_frameWrites;
};
