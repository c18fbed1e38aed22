// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "sim/sim_link.h"

#include "core/link/diagnostics.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>

using sim::LinkOp;

namespace {

constexpr std::uint32_t kDeviceType232R = 5;
constexpr std::uint32_t kDeviceId = 0x04036001; // vendor 0403, product 6001
constexpr std::uint32_t kFlagOpened = 1;
constexpr std::size_t kSerialMax = 15;

// Turns a name into a seed that is the same on every run, which std::hash does not promise. Each
// byte is mixed in before the multiplication, as FNV-1a demands, and overflow simply wraps because
// the type is unsigned.
std::uint64_t fnv1a(const std::string &text)
{
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h;
}

// Reads an on/off style variable: true for `yes`, false for `no`, else the default.
bool readChoice(const char *name, const char *yes, const char *no, bool fallback,
                std::string *warnings)
{
    const char *raw = std::getenv(name);
    // A variable that is set but empty counts as unset and draws no warning.
    if (raw == nullptr || *raw == '\0')
        return fallback;
    std::string value(raw);
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (value == yes)
        return true;
    if (value == no)
        return false;
    if (warnings != nullptr) {
        *warnings += std::string(name) + "=" + raw + " is neither " + yes + " nor " + no
                     + "; using " + (fallback ? yes : no) + "\n";
    }
    return fallback;
}

} // namespace

SimLinkOptions simLinkOptionsFromEnvironment(std::string *warnings)
{
    SimLinkOptions o;
    o.pacing = readChoice("QUORVEL_SIM_PACING", "instant", "wire", false, warnings)
                   ? SimPacing::Instant
                   : SimPacing::Wire;
    o.poweredOn = readChoice("QUORVEL_SIM_POWER", "on", "off", true, warnings);
    o.traffic = readChoice("QUORVEL_SIM_TRAFFIC", "on", "off", true, warnings);
    if (const char *folder = std::getenv("QUORVEL_SIM_KEYLOG"); folder && *folder)
        o.keyLogFolder = folder;
    if (const char *faults = std::getenv("QUORVEL_SIM_FAULTS"); faults && *faults) {
        std::string text(faults);
        // Semicolons and blanks both separate rules, while commas stay inside one:
        // "noise:ms=500,every=10; stall" gives two rules. Runs of separators yield no empty rule,
        // because the search below skips them.
        std::replace(text.begin(), text.end(), ';', ' ');
        std::size_t at = 0;
        while ((at = text.find_first_not_of(" \t\n", at)) != std::string::npos) {
            // The last rule has no separator after it; std::min then turns npos into the end of
            // the text.
            const std::size_t end = std::min(text.find_first_of(" \t\n", at), text.size());
            const std::string one = text.substr(at, end - at);
            at = end;
            std::string why;
            if (auto rule = sim::parseFaultRule(one, why))
                o.faults.push_back(*rule);
            else if (warnings != nullptr)
                *warnings += "QUORVEL_SIM_FAULTS: " + why + "; left out\n";
        }
    }
    return o;
}

// The prefix takes four of the 15 characters, leaving 11 for letters and digits of the name: "left
// amp-2" gives QSIMLEFTAMP2. Names that differ only in case, in punctuation or beyond the eleventh
// kept character share a serial number.
std::string simSerialNumber(const std::string &instanceName)
{
    std::string serial = "QSIM";
    for (unsigned char c : instanceName) {
        if (serial.size() == kSerialMax)
            break;
        if (std::isalnum(c) && c < 0x80)
            serial.push_back(static_cast<char>(std::toupper(c)));
    }
    return serial;
}

std::unique_ptr<Link> createSimLink(const std::string &instanceName)
{
    std::string warnings;
    SimLinkOptions options = simLinkOptionsFromEnvironment(&warnings);
    if (!warnings.empty())
        std::cerr << warnings;
    return std::make_unique<SimLink>(instanceName, std::move(options));
}

// Members are initialised in the order of their declaration, not of this list. m_serial has to
// come before m_options, which empties `options` by moving from it, and both have to come before
// m_amp, whose arguments read them directly and through modelNow(). m_plan needs m_serial for its
// seed, so equal serial numbers and fault seeds start the same random sequence.
SimLink::SimLink(const std::string &instanceName, SimLinkOptions options)
    : m_serial(options.serialNumber.empty() ? simSerialNumber(instanceName) : options.serialNumber)
    , m_options(std::move(options))
    , m_amp(sim::SimOptions{m_options.poweredOn, m_options.traffic, fnv1a(instanceName),
                            m_options.minPowerPulse, m_serial, "N0CALL"},
            modelNow())
    , m_plan(m_options.faultSeed ^ fnv1a(m_serial))
{
    m_wire.setInstant(m_options.pacing == SimPacing::Instant);
    m_wire.setBaudRate(m_baud);
    for (const sim::FaultRule &rule : m_options.faults)
        m_plan.add(rule);
}

// The time given to the amplifier model, which a caller can replace through the options. The wire,
// the read time-outs and the fault periods use sim::Clock directly, so a replaced clock does not
// move them.
sim::TimePoint SimLink::modelNow() const
{
    return m_options.clock ? m_options.clock() : sim::Clock::now();
}

// The common gate for calls that need an open handle; the caller holds m_mutex. An ordered driver
// failure is looked up last, so a call that fails because the handle is closed or the device is
// gone does not use one up.
FT_STATUS SimLink::enter(LinkOp op)
{
    if (!m_open)
        return FT_INVALID_HANDLE;
    if (vanished(sim::Clock::now()) && op != LinkOp::Close)
        return FT_IO_ERROR; // unplugged: every call on the handle fails until it is closed
    return m_driverFaults.take(op).value_or(FT_OK);
}

void SimLink::logKey(std::uint8_t code)
{
    // Counted even without a log folder, because faultReport() shows the number.
    ++m_keys;
    if (m_options.keyLogFolder.empty())
        return;
    // The serial number is letters and digits only: a safe file name.
    std::ofstream log(m_options.keyLogFolder + "/" + m_serial + ".keys", std::ios::app);
    // The cast makes the stream write a number; a std::uint8_t would go out as a character.
    log << int(code) << '\n';
}

bool SimLink::lineUnderstood() const
{
    // Both conditions have to hold for write() to pass bytes on to the amplifier.
    return m_baud == kAmplifierBaud && m_format8N1;
}

FT_STATUS SimLink::createDeviceInfoList(std::uint32_t &count)
{
    Lock lock(m_mutex);
    // Listing works without an open handle, so this call takes its ordered failure itself instead
    // of going through enter().
    if (auto failure = m_driverFaults.take(LinkOp::CreateDeviceInfoList)) {
        count = 0;
        return *failure;
    }
    count = vanished(sim::Clock::now()) ? 0 : 1;
    return FT_OK;
}

FT_STATUS SimLink::deviceInfoDetail(std::uint32_t index, DeviceInfo &info)
{
    Lock lock(m_mutex);
    if (auto failure = m_driverFaults.take(LinkOp::GetDeviceInfoDetail))
        return *failure;
    if (index != 0 || vanished(sim::Clock::now()))
        return FT_DEVICE_NOT_FOUND;
    info.flags = m_open ? kFlagOpened : 0;
    info.type = kDeviceType232R;
    info.id = kDeviceId;
    info.location = 0x0111;
    info.serialNumber = m_serial;
    info.description = kDescription;
    return FT_OK;
}

// The shared end of both ways to open. The caller holds m_mutex and has already found the device
// to be present and to match.
FT_STATUS SimLink::openLocked()
{
    if (m_open)
        return FT_DEVICE_NOT_OPENED; // the device is in use
    m_open = true;
    // Changes on every open and close. A read that slept through a close and a reopening finds
    // m_open true again, but the count has moved by two, so it gives up instead of taking bytes of
    // the new session.
    ++m_openCount;
    // A frame left half written in the last session must not be joined to the first bytes of this
    // one.
    m_parser.reset();
    m_wire.dropReceived(sim::Clock::now());
    m_readTimeoutMs = kDefaultTimeoutMs;
    // Opening the bridge raises both lines; the connect procedure then sets
    // them to DTR high, RTS low, never passing through the power-on state.
    m_dtr = m_rts = true;
    m_amp.setModemLines(m_dtr, m_rts, modelNow());
    Diagnostics::log(DiagnosticCategory::Link, [this] {
        return "opened the simulated amplifier (serial \"" + m_serial + "\")";
    });
    return FT_OK;
}

FT_STATUS SimLink::open(int deviceIndex)
{
    Lock lock(m_mutex);
    // Taken before the index is looked at, so an ordered failure is used up even by a call that
    // would not have found the device.
    if (auto failure = m_driverFaults.take(LinkOp::Open))
        return *failure;
    if (deviceIndex != 0 || vanished(sim::Clock::now()))
        return FT_DEVICE_NOT_FOUND;
    return openLocked();
}

FT_STATUS SimLink::openBySerialNumber(const std::string &serialNumber)
{
    Lock lock(m_mutex);
    if (auto failure = m_driverFaults.take(LinkOp::OpenEx))
        return *failure;
    if (serialNumber != m_serial || vanished(sim::Clock::now()))
        return FT_DEVICE_NOT_FOUND;
    return openLocked();
}

FT_STATUS SimLink::close()
{
    Lock lock(m_mutex);
    if (!m_open)
        return FT_INVALID_HANDLE;
    // The handle must be open for an ordered failure to be used up. The status is only reported:
    // everything below happens all the same.
    const FT_STATUS status = m_driverFaults.take(LinkOp::Close).value_or(FT_OK);
    // The handle is gone whatever the driver says; the amplifier keeps its state.
    m_open = false;
    ++m_openCount;
    m_wire.dropReceived(sim::Clock::now());
    m_dtr = m_rts = false;
    m_amp.setModemLines(m_dtr, m_rts, modelNow());
    m_amp.forgetModemPulse();
    // Wakes a sleeping reader, which then sees the changed m_openCount and returns FT_IO_ERROR
    // rather than waiting for its time-out.
    m_arrived.notify_all();
    return status;
}

bool SimLink::isOpen() const
{
    Lock lock(m_mutex);
    return m_open;
}

FT_STATUS SimLink::minimiseLatency(std::uint32_t)
{
    Lock lock(m_mutex);
    // The value is accepted and not kept; only an ordered failure, a closed handle or a vanished
    // device makes a difference.
    return enter(LinkOp::MinimiseLatency);
}

FT_STATUS SimLink::resetDevice()
{
    Lock lock(m_mutex);
    if (const FT_STATUS status = enter(LinkOp::ResetDevice); status != FT_OK)
        return status;
    m_parser.reset();
    m_wire.dropReceived(sim::Clock::now());
    return FT_OK;
}

FT_STATUS SimLink::setBaudRate(std::uint32_t baud)
{
    Lock lock(m_mutex);
    if (const FT_STATUS status = enter(LinkOp::SetBaudRate); status != FT_OK)
        return status;
    // Refused before anything is stored, so the earlier speed stays in force. Other speeds are
    // accepted, even those at which lineUnderstood() is false.
    if (baud == 0)
        return FT_INVALID_BAUD_RATE;
    m_baud = baud;
    m_wire.setBaudRate(baud);
    return FT_OK;
}

FT_STATUS SimLink::setDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                          std::uint8_t parity)
{
    Lock lock(m_mutex);
    if (const FT_STATUS status = enter(LinkOp::SetDataCharacteristics); status != FT_OK)
        return status;
    m_format8N1 = wordLength == FT_BITS_8 && stopBits == FT_STOP_BITS_1 && parity == FT_PARITY_NONE;
    return FT_OK;
}

FT_STATUS SimLink::setFlowControl(std::uint16_t, std::uint8_t, std::uint8_t)
{
    Lock lock(m_mutex);
    return enter(LinkOp::SetFlowControl);
}

FT_STATUS SimLink::setTimeouts(std::uint32_t readMs, std::uint32_t)
{
    Lock lock(m_mutex);
    if (const FT_STATUS status = enter(LinkOp::SetTimeouts); status != FT_OK)
        return status;
    // read() works out its deadline when it starts, so a read already waiting keeps the old
    // time-out. The write time-out is ignored because write() does not wait for the wire.
    m_readTimeoutMs = readMs;
    return FT_OK;
}

// Changes the line that is given and leaves the one passed as std::nullopt as it was. The
// amplifier is told the state of both each time.
FT_STATUS SimLink::setLines(LinkOp op, std::optional<bool> dtr, std::optional<bool> rts)
{
    Lock lock(m_mutex);
    if (const FT_STATUS status = enter(op); status != FT_OK)
        return status;
    m_dtr = dtr.value_or(m_dtr);
    m_rts = rts.value_or(m_rts);
    m_amp.setModemLines(m_dtr, m_rts, modelNow());
    return FT_OK;
}

FT_STATUS SimLink::setDtr()
{
    return setLines(LinkOp::SetDtr, true, std::nullopt);
}

FT_STATUS SimLink::clearDtr()
{
    return setLines(LinkOp::ClrDtr, false, std::nullopt);
}

FT_STATUS SimLink::setRts()
{
    return setLines(LinkOp::SetRts, std::nullopt, true);
}

FT_STATUS SimLink::clearRts()
{
    return setLines(LinkOp::ClrRts, std::nullopt, false);
}

FT_STATUS SimLink::purge(std::uint32_t mask)
{
    Lock lock(m_mutex);
    if (const FT_STATUS status = enter(LinkOp::Purge); status != FT_OK)
        return status;
    // Written bytes reach the amplifier at once, so there is no transmit
    // buffer to drop: a key frame written just before a purge is never lost.
    if (mask & FT_PURGE_RX)
        m_wire.dropReceived(sim::Clock::now());
    return FT_OK;
}

FT_STATUS SimLink::write(const std::uint8_t *data, std::uint32_t count, std::uint32_t &written)
{
    Lock lock(m_mutex);
    written = 0;
    if (const FT_STATUS status = enter(LinkOp::Write); status != FT_OK)
        return status;
    // The whole count is reported even when the amplifier cannot make sense of the bytes, since a
    // serial sender has no way to learn that.
    written = count;
    if (count == 0 || !lineUnderstood())
        return FT_OK; // at another speed or format the amplifier hears only noise

    // The frames are handled within this call, but their replies are handed to the wire with this
    // arrival time, which separates the moment of handling from the moment the reader gets the
    // bytes.
    const auto arrival = m_wire.transmit(count, sim::Clock::now());
    std::vector<frame::OutgoingFrameView> frames;
    m_parser.push(std::span(data, count), frames);
    bool sent = false;
    for (const auto &f : frames) {
        // Logs sound one-byte frames other than the screen query. This happens before the
        // amplifier sees the frame, so a key counts even if the amplifier does not react to it.
        if (!f.isBlockData && f.checksumOk && f.payload.size() == 1
            && f.payload[0] != frame::CodeQuery)
            logKey(f.payload[0]);
        auto reply = m_amp.handleFrame(f, modelNow());
        if (!reply)
            continue;
        // Faults injected by a test go first and one is used per screen reply. Such a reply
        // bypasses the fault plan, so it neither triggers a rule nor appears in the plan's counts.
        // Acknowledgements and sum replies are touched by neither.
        if (reply->kind == sim::SimReply::Kind::Screen && !m_responseFaults.empty()) {
            reply->bytes = sim::spoilResponse(std::move(reply->bytes), m_responseFaults.front());
            m_responseFaults.pop_front();
        } else if (reply->kind == sim::SimReply::Kind::Screen && !applyFaultPlan(reply->bytes)) {
            continue;
        }
        m_wire.send(reply->bytes, arrival);
        sent = true;
    }
    if (sent)
        m_arrived.notify_all();
    return FT_OK;
}

FT_STATUS SimLink::read(std::uint8_t *buffer, std::uint32_t count, std::uint32_t &got)
{
    Lock lock(m_mutex);
    got = 0;
    if (const FT_STATUS status = enter(LinkOp::Read); status != FT_OK)
        return status;
    const std::uint64_t openCount = m_openCount;
    auto now = sim::Clock::now();
    const auto deadline = now + std::chrono::milliseconds(m_readTimeoutMs);
    for (;;) {
        // Bytes that have arrived are taken before the deadline is looked at, so a time-out of 0
        // works as a poll. A time-out is not an error: the result is FT_OK with `got` below
        // `count`.
        got += static_cast<std::uint32_t>(m_wire.take(buffer + got, count - got, now));
        if (got == count || now >= deadline || m_readsInterrupted)
            return FT_OK;
        // Sleep until the bytes still wanted are due (or the last one on its
        // way), the time-out, or news from a writer.
        const auto due = m_wire.arrivalOf(count - got);
        // The lock is released during the wait, which lets write() and close() run. Waking too
        // early does no harm, as the loop checks everything again.
        m_arrived.wait_until(lock, due ? std::min(*due, deadline) : deadline);
        if (m_openCount != openCount)
            return FT_IO_ERROR; // closed under the reader
        now = sim::Clock::now();
    }
}

void SimLink::interruptReads(bool on)
{
    {
        // Set under the lock, so a reader cannot miss it between its check and its wait. While it
        // stays on, each read returns at once with what has arrived.
        Lock lock(m_mutex);
        m_readsInterrupted = on;
    }
    m_arrived.notify_all();
}

FT_STATUS SimLink::discardPendingOutput()
{
    Lock lock(m_mutex);
    return enter(LinkOp::DiscardPendingOutput);
}

// Lets the plan strike one screen reply, changing `bytes` in place. Returns false when nothing
// must be sent. The caller holds m_mutex.
bool SimLink::applyFaultPlan(sim::Bytes &bytes)
{
    using sim::FaultKind;
    const auto now = sim::Clock::now();
    const std::vector<sim::FaultAction> actions = m_plan.onResponse(now);
    bool send = true;
    for (const sim::FaultAction &action : actions) {
        // Called with m_mutex held, as is the vanish callback below, so neither may wait for
        // another thread that needs this link.
        if (m_options.faultStruck)
            m_options.faultStruck(sim::faultKindName(action.kind));
        if (const auto spoil = sim::responseFaultOf(action.kind)) {
            // Faults add up in plan order. After no-answer the reply is empty, and spoilResponse()
            // leaves anything under 11 bytes alone, so a later wrong-checksum changes nothing,
            // while later garbage is still sent. Garbage followed by truncated halves the reply
            // and the garbage together.
            bytes = sim::spoilResponse(std::move(bytes), *spoil);
            continue;
        }
        switch (action.kind) {
        case FaultKind::Garbage: {
            const auto garbage = m_plan.randomBytes(action.amount);
            bytes.insert(bytes.end(), garbage.begin(), garbage.end());
            break;
        }
        case FaultKind::Noise:
            // The period starts with this reply, which the check after the loop already replaces.
            // A new strike sets the end afresh instead of adding to it: 5000 ms followed one
            // second later by 1000 ms ends two seconds after the first strike.
            m_noiseUntil = now + std::chrono::milliseconds(action.amount);
            m_plan.setEnd(FaultKind::Noise, m_noiseUntil);
            break;
        case FaultKind::Stall:
            m_stallUntil = now + std::chrono::milliseconds(action.amount);
            m_plan.setEnd(FaultKind::Stall, m_stallUntil);
            break;
        case FaultKind::Vanish:
            // With a callback the owner acts out the absence, and m_vanishedUntil is not touched.
            // The end is put at the far future first, so that no recovery can be counted until
            // deviceReturned() supplies the real one.
            if (m_options.vanish) {
                // Ends when the owner says the device is back.
                m_plan.setEnd(FaultKind::Vanish, sim::TimePoint::max());
                m_options.vanish(action.amount);
            } else {
                m_vanishedUntil = now + std::chrono::seconds(action.amount);
                m_plan.setEnd(FaultKind::Vanish, m_vanishedUntil);
            }
            send = false;
            break;
        default:
            break;
        }
    }
    // Looks at periods begun by earlier replies as well as by this one. Silence wins over noise
    // when both are in force. Noise replaces the whole reply, including earlier spoiling, with 64
    // bytes more than it had, so even an emptied reply becomes 64 random bytes.
    if (now < m_stallUntil || vanished(now))
        send = false;
    else if (now < m_noiseUntil)
        bytes = m_plan.randomBytes(bytes.size() + 64);
    // A struck reply is not clean even if its bytes went out unchanged. Replies held back are
    // reported to the plan too, as not clean.
    const bool clean = send && actions.empty() && now >= m_noiseUntil;
    m_plan.noteResponse(now, clean);
    return send;
}

void SimLink::addFault(const sim::FaultRule &rule)
{
    Lock lock(m_mutex);
    m_plan.add(rule);
}

std::string SimLink::faultReport() const
{
    Lock lock(m_mutex);
    return m_plan.report() + " keys=" + std::to_string(m_keys);
}

// Counts the screen replies that went through the plan; those spoiled by injectResponseFault() are
// missing from it.
std::uint64_t SimLink::pollResponses() const
{
    Lock lock(m_mutex);
    return m_plan.responses();
}

std::uint64_t SimLink::faultsStruck(sim::FaultKind kind) const
{
    Lock lock(m_mutex);
    return m_plan.struck(kind);
}

std::uint64_t SimLink::faultsRecovered(sim::FaultKind kind) const
{
    Lock lock(m_mutex);
    return m_plan.recovered(kind);
}

std::chrono::milliseconds SimLink::longestRecovery(sim::FaultKind kind) const
{
    Lock lock(m_mutex);
    return m_plan.longestRecovery(kind);
}

std::uint64_t SimLink::faultsPending() const
{
    Lock lock(m_mutex);
    return m_plan.pending();
}

// Replaces the far-future end set when the vanish callback was used, so recovery time is measured
// from this call.
void SimLink::deviceReturned()
{
    Lock lock(m_mutex);
    m_plan.setEnd(sim::FaultKind::Vanish, sim::Clock::now());
}

// Adds to the queue, so different faults can be lined up and strike in the order of the calls.
void SimLink::injectResponseFault(sim::ResponseFault fault, int count)
{
    Lock lock(m_mutex);
    for (int i = 0; i < count; ++i)
        m_responseFaults.push_back(fault);
}

void SimLink::injectDriverFailure(sim::LinkOp op, FT_STATUS status, int count)
{
    Lock lock(m_mutex);
    m_driverFaults.add(op, status, count);
}

// Sets the number still to come instead of adding to it: 2 followed by 1 leaves 1, whereas
// injectDriverFailure() would queue three.
void SimLink::refuseAcknowledgements(int count)
{
    Lock lock(m_mutex);
    m_amp.firmware().refuseAcknowledgements(count);
}

void SimLink::corruptSumReplies(int count)
{
    Lock lock(m_mutex);
    m_amp.firmware().corruptSumReplies(count);
}

void SimLink::clearFaults()
{
    Lock lock(m_mutex);
    m_driverFaults.clear();
    m_responseFaults.clear();
    m_plan.clear();
    // A default time point is the clock's epoch, which lies in the past, so noise, stall and
    // absence end at once.
    m_noiseUntil = m_stallUntil = m_vanishedUntil = {};
    m_amp.firmware().refuseAcknowledgements(0);
    m_amp.firmware().corruptSumReplies(0);
}

bool SimLink::amplifierOn() const
{
    Lock lock(m_mutex);
    return m_amp.isOn();
}
