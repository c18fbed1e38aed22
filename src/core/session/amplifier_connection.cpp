// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/session/amplifier_connection.h"

#include "core/link/diagnostics.h"
#include "core/protocol/key_codes.h"
#include "core/protocol/link_error.h"

#include <utility>

AmplifierConnection::AmplifierConnection(Link &link, ConnectionView &view, HandOverQueue &handOver,
                                         TerminalState &state, ConnectionTiming timing)
    : m_link(link)
    , m_view(view)
    , m_handOver(handOver)
    , m_timing(timing)
    , m_shared(state)
{
}

AmplifierConnection::~AmplifierConnection()
{
    shutdown();
}

void AmplifierConnection::setState(const ConnectionState &state)
{
    if (state == m_state)
        return;
    Diagnostics::log(DiagnosticCategory::Connect, [&] {
        return "state: " + std::string(phaseName(state.phase)) + (state.frozen ? ", frozen" : "")
               + (state.updateOffered ? ", update offered" : "")
               + (state.keysLocked ? ", keys locked" : "");
    });
    m_state = state;
    if (!m_shuttingDown)
        m_view.onStateChanged(m_state);
}

void AmplifierConnection::setPhase(LinkPhase phase)
{
    ConnectionState next = m_state;
    next.phase = phase;
    setState(next);
}

void AmplifierConnection::connect()
{
    // A second connect would open the device again under the first one (or under the
    // running poll worker) and, failing, close the live device: one at a time, and
    // none while online. The start message may come again at any time.
    if (m_shuttingDown)
        return;
    const Verdict verdict = commands().verdict(Command::Connect);
    if (verdict == Verdict::Held)
        m_connectHeld = true;
    if (verdict != Verdict::Acts)
        return;
    m_abortRequested = false;
    setPhase(LinkPhase::Connecting);
    m_view.onConnecting();
    m_connectId = m_shared.idString;
    m_connectById = m_shared.idAddressing && !m_shared.idString.empty();
    startTask([this](Worker &w) {
        // However the procedure ends (a failure it does not catch included), the terminal
        // does not stay connecting: a new connect stays possible.
        struct ConnectEnded {
            Worker &worker;
            AmplifierConnection &connection;
            ~ConnectEnded()
            {
                worker.runOnUi([this] {
                    if (connection.m_state.phase == LinkPhase::Connecting)
                        connection.setState(ConnectionState{});
                });
            }
        } ended{w, *this};
        connectProcedure(w);
    });
}

bool AmplifierConnection::beginConfiguring()
{
    if (m_shuttingDown || !commands().acts(Command::ConfigureConnection))
        return false;
    setPhase(LinkPhase::Configuring);
    return true;
}

void AmplifierConnection::endConfiguring()
{
    if (m_state.phase != LinkPhase::Configuring)
        return;
    setPhase(LinkPhase::Offline);
    if (std::exchange(m_connectHeld, false))
        connect();
}

void AmplifierConnection::requestAbort()
{
    m_abortRequested = true;
}

void AmplifierConnection::connectProcedure(Worker &worker)
{
    const auto report = [this, &worker](ConnectStep step) {
        worker.runOnUi([this, step] { reportConnectStep(step); });
    };
    FT_STATUS status = FT_OK;
    for (int attempt = 1; attempt <= m_timing.attempts; ++attempt) {
        status = m_connectById ? m_link.openBySerialNumber(m_connectId) : m_link.open(0);
        Diagnostics::log(DiagnosticCategory::Connect, [&] {
            return "attempt " + std::to_string(attempt) + " of " + std::to_string(m_timing.attempts)
                   + (m_connectById ? ", by serial string \"" + m_connectId + '"'
                                    : std::string(", device 0"))
                   + ": status " + std::to_string(status) + " (" + linkStatusText(status) + ')';
        });
        report(ConnectStep::Attempt);
        if (status == FT_OK)
            break;
        if (m_abortRequested || m_shuttingDown || !worker.pauseFor(m_timing.attemptPause)) {
            Diagnostics::log(DiagnosticCategory::Connect, [] { return "connect aborted"; });
            status = kStatusAborted;
            break;
        }
    }
    report(ConnectStep::AttemptsOver);
    try {
        raiseLinkError(status, SiteOpen);
        raiseLinkError(m_link.minimiseLatency(10000), SiteMinimiseLatency);
        raiseLinkError(m_link.resetDevice(), SiteResetDevice);
        raiseLinkError(m_link.setBaudRate(115200), SiteSetBaudRate);
        raiseLinkError(m_link.setDataCharacteristics(FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE),
                       SiteSetDataCharacteristics);
        raiseLinkError(m_link.setFlowControl(FT_FLOW_NONE, 0, 0), SiteSetFlowControl);
        raiseLinkError(m_link.setTimeouts(m_timing.readTimeoutMs, m_timing.writeTimeoutMs),
                       SiteSetTimeouts);
        raiseLinkError(m_link.setDtr(), SiteSetDtr);
        raiseLinkError(m_link.clearRts(), SiteClrRts);
        Diagnostics::log(DiagnosticCategory::Connect, [] { return "connected"; });
        report(ConnectStep::Connected);
    } catch (const LinkError &e) {
        // A device that opened but could not be configured is closed again, so
        // that the next connect does not meet it still open.
        if (m_link.isOpen())
            m_link.close();
        report(ConnectStep::Failed);
        const std::string message = e.what();
        Diagnostics::log(DiagnosticCategory::Connect, [&] { return "connect failed: " + message; });
        worker.runOnUi([this, message] {
            if (!m_shuttingDown)
                m_view.showLinkError(message);
        });
    }
}

void AmplifierConnection::reportConnectStep(ConnectStep step)
{
    switch (step) {
    case ConnectStep::Attempt:
        m_view.onAttempt();
        break;
    case ConnectStep::AttemptsOver:
        m_view.onAttemptsOver();
        break;
    case ConnectStep::Connected: {
        if (m_shuttingDown)
            return;
        // A new connection starts live, with its keys, and no update offered until the
        // amplifier says so.
        ConnectionState online;
        online.phase = LinkPhase::Online;
        setState(online);
        m_view.onOnline();
        sendKeyCode(keycode::LeaveUpdate);
        startPollWorker();
        break;
    }
    case ConnectStep::Failed:
        setState(ConnectionState{});
        m_view.onConnectFailed();
        break;
    }
}

void AmplifierConnection::pressKey(std::uint8_t keyCode)
{
    if (commands().acts(Command::FrontPanelKey))
        sendKeyCode(keyCode);
}

void AmplifierConnection::sendCallSign()
{
    switch (commands().verdict(Command::CallSign)) {
    case Verdict::Acts:
        sendKeyCode(keycode::CallSign);
        break;
    case Verdict::Held:
        // A console pressed many times during an update sends its call sign a few times
        // afterwards, not hundreds.
        if (m_heldFrames.size() < kMaxHeldFrames)
            m_heldFrames.push_back(keycode::CallSign);
        break;
    case Verdict::Refused:
        break;
    }
}

void AmplifierConnection::sendKeyCode(std::uint8_t keyCode)
{
    std::lock_guard unit(m_frameWrites);
    sendCommandFrame(m_link, keyCode);
}

void AmplifierConnection::startPollWorker()
{
    if (m_shuttingDown)
        return;
    reapFinished();
    const unsigned generation = ++m_pollGeneration;
    // The reference is stored before the worker runs, so its first hand-over finds it.
    m_pollWorker = std::make_unique<PollWorker>(
        m_handOver, [this] { return runPollCycle(m_link); },
        [this, generation](const PollOutcome &outcome) {
            if (generation == m_pollGeneration)
                handlePollOutcome(outcome);
        },
        m_timing.pollPause);
    if (m_state.frozen)
        m_pollWorker->suspend();
    m_pollWorker->start();
}

void AmplifierConnection::stopPollWorker()
{
    if (!m_pollWorker)
        return;
    ++m_pollGeneration;          // what it still hands over is not shown
    m_pollWorker->requestStop(); // also resumes a frozen worker
    // The exchange under way ends now instead of at its read time-out, so the
    // window is not kept waiting by a silent amplifier.
    m_link.interruptReads(true);
    m_pollWorker->waitFor();
    m_link.interruptReads(false);
    m_pollWorker.reset();
}

void AmplifierConnection::setPollingSuspended(bool suspended)
{
    // Only a live connection freezes; lifting a freeze is always possible.
    if (suspended && !commands().acts(Command::Freeze))
        return;
    ConnectionState next = m_state;
    next.frozen = suspended;
    setState(next);
    if (!m_pollWorker)
        return;
    if (suspended)
        m_pollWorker->suspend();
    else
        m_pollWorker->resume();
}

static_assert(frame::kDisplayFrameSize == LcdBitmap::DisplayFrameSize);

void AmplifierConnection::handlePollOutcome(const PollOutcome &outcome)
{
    switch (outcome.kind) {
    case PollOutcome::Kind::Screen: {
        // The receive area takes every good screen, also while frozen; a frozen display
        // keeps its image, whatever the exchange under way when it froze brought in.
        outcome.screen.storeInto(m_displayFrame);
        if (m_state.frozen)
            break;
        const std::uint8_t status = outcome.screen.statusFlags;
        ConnectionState next = m_state;
        next.updateOffered = offersFirmwareUpdate(status);
        setState(next);
        runGuarded([&] { m_view.onScreen(ReceivedScreen{m_displayFrame, status}); });
        break;
    }
    case PollOutcome::Kind::LostSync: {
        if (m_state.frozen)
            break;
        ConnectionState next = m_state;
        next.updateOffered = false;
        setState(next);
        runGuarded([this] { m_view.onLostSync(); });
        break;
    }
    case PollOutcome::Kind::BadFrame:
        break;
    case PollOutcome::Kind::LinkFailure:
        endPolling(outcome.message);
        break;
    }
}

void AmplifierConnection::endPolling(const std::string &message)
{
    if (!m_pollWorker)
        return;
    // This runs inside that worker's hand-over: it must not be waited for here.
    // It ends by itself at its next check and is joined later.
    ++m_pollGeneration;
    m_pollWorker->requestStop();
    m_retired.push_back(std::move(m_pollWorker));
    Diagnostics::log(DiagnosticCategory::Connect,
                     [&] { return "connection ended by a failure: " + message; });
    m_link.discardPendingOutput();
    disconnect();
    if (!m_shuttingDown)
        m_view.showLinkError(message);
}

void AmplifierConnection::runGuarded(const std::function<void()> &reaction)
{
    std::string failure;
    try {
        reaction();
        return;
    } catch (const std::exception &e) {
        failure = e.what();
    } catch (...) {
        failure = kUnexpectedFailureText;
    }
    // A terminal that shows ON-LINE must be polling: a reaction that fails ends the
    // connection with its message instead of silently ending the worker.
    endPolling(failure);
}

void AmplifierConnection::disconnect()
{
    stopPollWorker();
    const bool traced = Diagnostics::enabled(DiagnosticCategory::Connect) && m_link.isOpen();
    m_link.close();
    if (traced)
        Diagnostics::log(DiagnosticCategory::Connect, [] { return "disconnected"; });
    // Whatever waited for this connection goes with it.
    m_heldUpdate = nullptr;
    m_heldFrames.clear();
    setState(ConnectionState{});
    if (!m_shuttingDown)
        m_view.onOffline();
}

void AmplifierConnection::powerOn()
{
    // A second ON during the pulse would overlap two line sequences and cut the
    // second pulse short; the one under way is let finish instead.
    if (m_shuttingDown || !commands().acts(Command::PowerOn))
        return;
    setPhase(LinkPhase::PoweringOn);
    stopPollWorker();
    startTask([this](Worker &w) { powerOnSequence(w); });
}

void AmplifierConnection::pulsePowerLines(Worker &worker)
{
    Diagnostics::log(DiagnosticCategory::Connect, [this] {
        return "power-on pulse: DTR low, RTS high for "
               + std::to_string(m_timing.powerOnPulse.count()) + " ms";
    });
    m_link.clearDtr();
    m_link.setRts();
    worker.pauseFor(m_timing.powerOnPulse);
    m_link.setDtr();
    m_link.clearRts();
}

void AmplifierConnection::powerOnSequence(Worker &worker)
{
    pulsePowerLines(worker);
    // Polling resumes only on a link that is still open: a disconnect during
    // the pulse must not bring back a worker on a closed device.
    worker.runOnUi([this] {
        if (m_state.phase != LinkPhase::PoweringOn)
            return;
        setPhase(LinkPhase::Online);
        // An update asked for during the pulse takes the link now, before any poll
        // worker could start beside it.
        if (auto held = std::exchange(m_heldUpdate, nullptr)) {
            takeLinkForUpdate(std::move(held));
            return;
        }
        if (!m_pollWorker)
            startPollWorker();
    });
}

Verdict AmplifierConnection::takeLinkForUpdate(std::function<void()> begin)
{
    if (m_shuttingDown)
        return Verdict::Refused;
    // The command was chosen while the amplifier offered the update; the amplifier has
    // heard of it since, so only the link decides now, not the last status byte.
    ConnectionState asked = m_state;
    asked.updateOffered = true;
    const Verdict verdict = commandsFor(asked).verdict(Command::FirmwareUpdate);
    if (verdict == Verdict::Held) {
        m_heldUpdate = std::move(begin);
        return verdict;
    }
    if (verdict != Verdict::Acts)
        return verdict;
    ConnectionState updating = m_state;
    updating.phase = LinkPhase::Updating;
    updating.frozen = false; // after the update the terminal polls again
    setState(updating);
    stopPollWorker();
    begin();
    return verdict;
}

void AmplifierConnection::giveBackLink(bool updateSucceeded)
{
    if (m_state.phase != LinkPhase::Updating)
        return;
    ConnectionState online = m_state;
    online.phase = LinkPhase::Online;
    online.keysLocked = !updateSucceeded;
    setState(online);
    if (!m_pollWorker)
        startPollWorker();
    while (!m_heldFrames.empty()) {
        sendKeyCode(m_heldFrames.front());
        m_heldFrames.pop_front();
    }
}

TaskWorker &AmplifierConnection::startTask(Worker::Body routine)
{
    reapFinished();
    auto worker = std::make_unique<TaskWorker>(m_handOver, std::move(routine),
                                               [this](const std::string &message) {
                                                   if (!m_shuttingDown)
                                                       m_view.showLinkError(message);
                                               });
    TaskWorker &ref = *worker;
    m_tasks.push_back(std::move(worker));
    ref.start();
    return ref;
}

void AmplifierConnection::reapFinished()
{
    auto reap = [](auto &list) {
        for (auto it = list.begin(); it != list.end();) {
            if ((*it)->finished()) {
                (*it)->waitFor();
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    };
    reap(m_retired);
    reap(m_tasks);
}

void AmplifierConnection::shutdown()
{
    m_shuttingDown = true;
    // Sleeping tasks wake up at once (their pauses end on a stop request).
    for (const auto &task : m_tasks)
        task->requestStop();
    stopPollWorker();
    // Workers are waited for while their hand-overs keep being served; a
    // hand-over that started before the shutdown still completes. Each worker
    // leaves its list before the wait, so one that a hand-over adds meanwhile
    // is waited for in its turn.
    auto waitAll = [](auto &list) {
        while (!list.empty()) {
            auto worker = std::move(list.back());
            list.pop_back();
            worker->waitFor();
        }
    };
    waitAll(m_tasks);
    waitAll(m_retired);
}
