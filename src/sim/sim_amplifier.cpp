// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "sim/sim_amplifier.h"

#include "sim/sim_screens.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// Simulates the amplifier over time: it answers frames, reacts to the modem lines and models heat,
// SWR and tuning. Calls that bring in a new time pass through advance, which runs the physics in
// fixed steps, moves a tuning run along, derives the readings again and clears deadlines that have
// passed. Answers, lamps and screens are then taken from m_state, so they must not be read before
// that. Power, current and SWR are derived values that computeReadings overwrites, while the
// temperature accumulates from step to step.
constexpr double kAmbientC = 28.0;
constexpr double kSupplyV = 48.0;
constexpr double kEfficiency = 0.62;
constexpr double kBiasA = 0.8;      // standing current while operating
constexpr double kHeatPerKwS = 1.6; // degrees per second at 1 kW out
constexpr Millis kPhysicsStep{100};
constexpr Millis kLongestCatchUp{600000};
// Extra mismatch of each antenna port at the tuned point.
constexpr std::array<double, kAntennaCount> kAntennaSwr = {0.0, 0.08, 0.15, 0.04};
// Cooling time constants by fan mode (AUTO, QUIET, MAX), in seconds.
constexpr std::array<double, 3> kCoolingS = {60.0, 100.0, 35.0};

} // namespace

SimAmplifier::SimAmplifier(const SimOptions &options, TimePoint now)
    : m_options(options)
    , m_traffic(options.seed, now)
    , m_now(now)
    , m_physicsAt(now)
{
    m_state.on = options.poweredOn;
    m_state.traffic = options.traffic;
    m_state.serialNumber = options.serialNumber;
    m_state.callSign = options.callSign;
    m_state.poweredSince = now;
    // A little off the SWR minimum, as a tuner memory is after a while.
    for (int b = 0; b < kBandCount; ++b)
        at(m_state.tuner, b) = {at(kBands, b).tunedL + 3, at(kBands, b).tunedC - 2};
    // Has to follow the tuner values, because the SWR is derived from them: 3 and 2 steps off make
    // a distance of 5, so 1.02 + 0.03 * 5 = 1.17 plus the antenna's share.
    computeReadings(now);
}

bool SimAmplifier::isSilent(TimePoint now)
{
    // Clears a silence that has run out, so a value left in silentUntil means the restart is still
    // going on.
    advance(now);
    return !m_state.on || m_state.silentUntil.has_value();
}

std::optional<SimReply> SimAmplifier::handleFrame(const frame::OutgoingFrameView &received,
                                                  TimePoint now)
{
    if (isSilent(now))
        return std::nullopt;
    const auto &p = received.payload;
    // Comes before the checksum test, since block data is passed on even when its checksum is
    // wrong.
    if (received.isBlockData) {
        // The check byte is not needed: the sum reply tells the terminal
        // whether the block arrived whole.
        if (auto reply = m_firmware.onBlockData(p))
            return SimReply{SimReply::Kind::SumReply, std::move(*reply)};
        return std::nullopt;
    }
    if (!received.checksumOk)
        return std::nullopt; // a garbled command is ignored, as on the panel bus
    if (p.size() == 2 && p[0] == 0xC0) {
        if (auto reply = m_firmware.onBlockHeader(p[1]))
            return SimReply{SimReply::Kind::Acknowledge, std::move(*reply)};
        return std::nullopt;
    }
    if (p.size() != 1)
        return std::nullopt;

    switch (p[0]) {
    case frame::CodeQuery:
        return SimReply{SimReply::Kind::Screen, screenResponse(now)};
    case frame::CodeUpdateRequest:
        enterUpdateMode();
        if (auto reply = m_firmware.onUpdateRequest())
            return SimReply{SimReply::Kind::Acknowledge, std::move(*reply)};
        return std::nullopt;
    case frame::CodeEndOfPackage:
        if (auto reply = m_firmware.onEndOfPackage())
            return SimReply{SimReply::Kind::SumReply, std::move(*reply)};
        return std::nullopt;
    case frame::CodeRestart:
        restart(now);
        return std::nullopt;
    default:
        handleKey(p[0], now);
        return std::nullopt;
    }
}

void SimAmplifier::setModemLines(bool dtr, bool rts, TimePoint now)
{
    advance(now);
    // The pulse is measured when the lines leave DTR low, RTS high. If they then pass through a
    // state with both high or both low, m_pulseArmed stays set until DTR high, RTS low arrives, so
    // the two lines need not change at once.
    const bool pulse = !dtr && rts;
    if (pulse && !m_inPulse) {
        m_inPulse = true;
        m_pulseStart = m_now;
    } else if (!pulse && m_inPulse) {
        m_inPulse = false;
        m_pulseArmed = (m_now - m_pulseStart) >= m_options.minPowerPulse;
    }
    if (dtr && !rts) {
        if (m_pulseArmed)
            switchOn(m_now);
        // Cleared whether or not it switched anything on, so one pulse cannot serve twice.
        m_pulseArmed = false;
    }
}

void SimAmplifier::forgetModemPulse()
{
    m_inPulse = false;
    m_pulseArmed = false;
}

// A clear bit lights a lamp, so 0xFF is a dark panel. Operating and transmitting with no alarm,
// tuning or menu gives 0xF8 without 0x10 and 0x08, which is 0xE0.
std::uint8_t SimAmplifier::statusFlags(TimePoint now)
{
    advance(now);
    if (!m_state.on)
        return 0xFF;
    // Bits 1 and 2 light nothing and stay clear; bit 0 clear is the ON lamp.
    std::uint8_t flags = 0xF8;
    if (m_state.alarm)
        flags &= ~0x80;
    if (m_state.tune)
        flags &= ~0x40;
    if (m_state.menu)
        flags &= ~0x20;
    if (m_state.mode == Mode::Operate)
        flags &= ~0x10;
    if (m_state.mode == Mode::Operate && m_state.readings.transmitting)
        flags &= ~0x08;
    return flags;
}

std::array<std::uint8_t, frame::kDisplayFrameSize> SimAmplifier::displayFrame(TimePoint now)
{
    advance(now);
    return drawScreen(m_state, m_firmware, m_now).displayFrame();
}

Bytes SimAmplifier::screenResponse(TimePoint now)
{
    // Both calls get the same time, so the second runs no further physics step and the lamps match
    // the screen.
    const std::uint8_t flags = statusFlags(now);
    const auto screen = displayFrame(now);
    return frame::responseFrame(flags, screen);
}

void SimAmplifier::showMessage(std::string text, TimePoint now)
{
    m_state.message = std::move(text);
    m_state.messageUntil = now + kMessage;
}

void SimAmplifier::switchOn(TimePoint now)
{
    // Without this, another pulse on a running unit would start the boot screen again and drop it
    // to standby.
    if (m_state.on)
        return;
    m_state.on = true;
    m_state.mode = Mode::Standby;
    m_state.page = Page::Main;
    m_state.bootUntil = now + kBootScreen;
    m_state.poweredSince = now;
    m_state.readings.temperatureC = std::max(m_state.readings.temperatureC, kAmbientC);
}

void SimAmplifier::switchOff()
{
    // Everything falls back to its default except what is copied below, so a new SimState field
    // that must survive switching off needs a line here. The temperature is carried over too, and
    // step goes on cooling it while the unit is off.
    const SimState kept = m_state;
    m_state = SimState();
    // What the unit keeps in its memory while switched off.
    m_state.on = false;
    m_state.band = kept.band;
    m_state.input = kept.input;
    m_state.antenna = kept.antenna;
    m_state.level = kept.level;
    m_state.powerLimitW = kept.powerLimitW;
    m_state.tuner = kept.tuner;
    m_state.fahrenheit = kept.fahrenheit;
    m_state.swrTripTenths = kept.swrTripTenths;
    m_state.fanMode = kept.fanMode;
    m_state.contrast = kept.contrast;
    m_state.beep = kept.beep;
    m_state.traffic = kept.traffic;
    m_state.catInterface = kept.catInterface;
    m_state.catBaud = kept.catBaud;
    m_state.secondMeter = kept.secondMeter;
    m_state.firmwareVersion = kept.firmwareVersion;
    m_state.callSign = kept.callSign;
    m_state.serialNumber = kept.serialNumber;
    m_state.readings.temperatureC = kept.readings.temperatureC;
    m_firmware.reset();
}

void SimAmplifier::restart(TimePoint now)
{
    // The version is taken before the receiver is reset, and only from a complete package;
    // otherwise the old one stays.
    if (m_firmware.packageComplete())
        m_state.firmwareVersion = m_firmware.packageVersion();
    m_firmware.reset();
    m_state.updateMode = false;
    m_state.mode = Mode::Standby;
    m_state.menu = false;
    m_state.catScreen = false;
    m_state.page = Page::Main;
    m_state.tune.reset();
    m_state.callSignUntil.reset();
    m_state.messageUntil.reset();
    m_state.alarm = false;
    m_state.silentUntil = now + kRestartSilence;
    // The boot screen follows the silence: silent until 1500 ms, booting until 3500 ms. The
    // powered time also counts from the end of the silence.
    m_state.bootUntil = now + kRestartSilence + kBootScreen;
    m_state.poweredSince = now + kRestartSilence;
}

void SimAmplifier::advance(TimePoint now)
{
    now = std::max(now, m_now);
    m_now = now;

    // After a long gap only the last ten minutes are simulated, at most 6000 steps. That is six
    // times the slowest cooling constant, so little of the earlier heat would be left anyway.
    if (now - m_physicsAt > kLongestCatchUp)
        m_physicsAt = now - kLongestCatchUp;
    // The step stays 100 ms however far apart the calls are; a shorter remainder waits for a later
    // call.
    while (m_physicsAt + kPhysicsStep <= now) {
        m_physicsAt += kPhysicsStep;
        step(m_physicsAt, std::chrono::duration<double>(kPhysicsStep).count());
    }
    // Brings tuning and readings from the last whole step up to the present moment.
    updateTune(now);
    computeReadings(now);

    auto expire = [now](std::optional<TimePoint> &until) {
        if (until && now >= *until)
            until.reset();
    };
    expire(m_state.silentUntil);
    expire(m_state.bootUntil);
    expire(m_state.callSignUntil);
    // A tuning message is dated from the step that ended the run, so one whose three seconds
    // passed during a catch-up is removed here at once.
    expire(m_state.messageUntil);
}

void SimAmplifier::step(TimePoint t, double seconds)
{
    // Tuning and readings come first, because the heat and the trip test below use their power and
    // SWR. At a steady 500 W with the 60 s constant, heating is 0.8 degrees per second and the
    // temperature settles at 28 + 0.8 * 60 = 76.
    updateTune(t);
    computeReadings(t);
    Readings &r = m_state.readings;
    const double cooling = at(kCoolingS, m_state.fanMode);
    r.temperatureC +=
        seconds * (kHeatPerKwS * r.forwardW / 1000.0 - (r.temperatureC - kAmbientC) / cooling);

    // The SWR is compared in rounded tenths: with a limit of 30, 3.04 passes and 3.06 trips.
    // Tuning is exempt, as it sweeps through poor matches.
    const bool tripped =
        r.transmitting && !m_state.tune && std::lround(r.swr * 10) > m_state.swrTripTenths;
    if (tripped) {
        m_state.alarm = true;
        m_state.alarmText = "SWR ALARM " + fixed(r.swr, 2) + " - STANDBY";
        m_state.mode = Mode::Standby;
        // The mode has changed, so the power falls to zero within this same step.
        computeReadings(t);
    }
}

void SimAmplifier::updateTune(TimePoint t)
{
    if (!m_state.tune)
        return;
    const TuneRun &run = *m_state.tune;
    auto &tuner = at(m_state.tuner, m_state.band);
    if (t >= run.start + kTuneRun) {
        // run refers into m_state.tune, so its target must be copied before the reset. The
        // readings are then renewed because the message quotes the final SWR.
        tuner = run.to;
        m_state.tune.reset();
        computeReadings(t);
        showMessage("TUNE OK  SWR " + fixed(m_state.readings.swr, 2), t);
        return;
    }
    // Both values move linearly over the run: from 10 to 20, after 600 of 2400 ms, f is 0.25 and
    // 2.5 rounds to 3, giving 13.
    const double f =
        std::chrono::duration<double>(t - run.start) / std::chrono::duration<double>(kTuneRun);
    tuner.l = run.from.l + static_cast<int>(std::lround((run.to.l - run.from.l) * f));
    tuner.c = run.from.c + static_cast<int>(std::lround((run.to.c - run.from.c) * f));
}

double SimAmplifier::swr() const
{
    const auto &band = at(kBands, m_state.band);
    const auto &tuner = at(m_state.tuner, m_state.band);
    const int distance = std::abs(tuner.l - band.tunedL) + std::abs(tuner.c - band.tunedC);
    const double swr = 1.02 + 0.03 * distance + at(kAntennaSwr, m_state.antenna);
    return std::min(swr, 9.9);
}

void SimAmplifier::computeReadings(TimePoint t)
{
    Readings &r = m_state.readings;
    r.swr = swr();
    double forward = 0.0;
    const int limit = m_state.powerLimitW[static_cast<std::size_t>(m_state.level)];
    const bool working = m_state.on && !m_state.silentUntil && !m_state.updateMode;
    // A tuning carrier takes precedence over traffic and never exceeds the power limit of the
    // selected level.
    if (working && m_state.tune && m_state.tune->carrier)
        forward = std::min(kTuneCarrierW, limit);
    else if (working && m_state.mode == Mode::Operate && m_state.traffic)
        forward = m_traffic.driveAt(t) * limit;
    r.transmitting = forward > 0.0;
    r.forwardW = static_cast<int>(std::lround(forward));
    // The reflection coefficient; its square is the reflected share of the power. An SWR of 3
    // gives 0.5, so 100 W forward sends 25 W back.
    const double gamma = (r.swr - 1.0) / (r.swr + 1.0);
    r.reflectedW = static_cast<int>(std::lround(forward * gamma * gamma));
    const bool biased = working && m_state.mode == Mode::Operate;
    // At 1000 W this is 0.8 + 1000 / 29.76, about 34.4 A, and the supply sags by 0.86 V to about
    // 47.1 V.
    r.drainA = (biased ? kBiasA : 0.0) + forward / (kSupplyV * kEfficiency);
    r.supplyV = m_state.on ? kSupplyV - 0.025 * r.drainA : 0.0;
}

} // namespace sim
