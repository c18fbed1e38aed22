#include "sim_amplifier.h"

#include "sim_screens.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double kAmbientC = 28.0;
constexpr double kSupplyV = 48.0;
constexpr double kEfficiency = 0.62;
constexpr double kBiasA = 0.8;         // standing current while operating
constexpr double kHeatPerKwS = 1.6;    // degrees per second at 1 kW out
constexpr Millis kPhysicsStep{100};
constexpr Millis kLongestCatchUp{600000};
// Extra mismatch of each antenna port at the tuned point.
constexpr std::array<double, kAntennaCount> kAntennaSwr = {0.0, 0.08, 0.15, 0.04};
// Cooling time constants by fan mode (AUTO, QUIET, MAX), in seconds.
constexpr std::array<double, 3> kCoolingS = {60.0, 100.0, 35.0};

} // namespace

SimAmplifier::SimAmplifier(const SimOptions &options, TimePoint now)
    : m_options(options), m_traffic(options.seed, now), m_now(now), m_physicsAt(now)
{
    m_state.on = options.poweredOn;
    m_state.traffic = options.traffic;
    m_state.serialNumber = options.serialNumber;
    m_state.callSign = options.callSign;
    m_state.poweredSince = now;
    // A little off the SWR minimum, as a tuner memory is after a while.
    for (int b = 0; b < kBandCount; ++b)
        At(m_state.tuner, b) = {At(kBands, b).tunedL + 3, At(kBands, b).tunedC - 2};
    ComputeReadings(now);
}

bool SimAmplifier::IsSilent(TimePoint now)
{
    Advance(now);
    return !m_state.on || m_state.silentUntil.has_value();
}

std::optional<SimReply> SimAmplifier::HandleFrame(const frame::OutgoingFrameView &received,
                                                  TimePoint now)
{
    if (IsSilent(now))
        return std::nullopt;
    const auto &p = received.payload;
    if (received.isBlockData) {
        // The check byte is not needed: the sum reply tells the terminal
        // whether the block arrived whole.
        if (auto reply = m_firmware.OnBlockData(p))
            return SimReply{SimReply::Kind::SumReply, std::move(*reply)};
        return std::nullopt;
    }
    if (!received.checksumOk)
        return std::nullopt; // a garbled command is ignored, as on the panel bus
    if (p.size() == 2 && p[0] == 0xC0) {
        if (auto reply = m_firmware.OnBlockHeader(p[1]))
            return SimReply{SimReply::Kind::Acknowledge, std::move(*reply)};
        return std::nullopt;
    }
    if (p.size() != 1)
        return std::nullopt;

    switch (p[0]) {
    case frame::CodeQuery:
        return SimReply{SimReply::Kind::Screen, ScreenResponse(now)};
    case frame::CodeUpdateRequest:
        EnterUpdateMode();
        if (auto reply = m_firmware.OnUpdateRequest())
            return SimReply{SimReply::Kind::Acknowledge, std::move(*reply)};
        return std::nullopt;
    case frame::CodeEndOfPackage:
        if (auto reply = m_firmware.OnEndOfPackage())
            return SimReply{SimReply::Kind::SumReply, std::move(*reply)};
        return std::nullopt;
    case frame::CodeRestart:
        Restart(now);
        return std::nullopt;
    default:
        HandleKey(p[0], now);
        return std::nullopt;
    }
}

void SimAmplifier::SetModemLines(bool dtr, bool rts, TimePoint now)
{
    Advance(now);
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
            SwitchOn(m_now);
        m_pulseArmed = false;
    }
}

void SimAmplifier::ForgetModemPulse()
{
    m_inPulse = false;
    m_pulseArmed = false;
}

std::uint8_t SimAmplifier::StatusFlags(TimePoint now)
{
    Advance(now);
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

std::array<std::uint8_t, frame::kDisplayFrameSize> SimAmplifier::DisplayFrame(TimePoint now)
{
    Advance(now);
    return DrawScreen(m_state, m_firmware, m_now).DisplayFrame();
}

Bytes SimAmplifier::ScreenResponse(TimePoint now)
{
    const std::uint8_t flags = StatusFlags(now);
    const auto screen = DisplayFrame(now);
    return frame::ResponseFrame(flags, screen);
}

void SimAmplifier::ShowMessage(std::string text, TimePoint now)
{
    m_state.message = std::move(text);
    m_state.messageUntil = now + kMessage;
}

void SimAmplifier::SwitchOn(TimePoint now)
{
    if (m_state.on)
        return;
    m_state.on = true;
    m_state.mode = Mode::Standby;
    m_state.page = Page::Main;
    m_state.bootUntil = now + kBootScreen;
    m_state.poweredSince = now;
    m_state.readings.temperatureC = std::max(m_state.readings.temperatureC, kAmbientC);
}

void SimAmplifier::SwitchOff()
{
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
    m_firmware.Reset();
}

void SimAmplifier::Restart(TimePoint now)
{
    if (m_firmware.PackageComplete())
        m_state.firmwareVersion = m_firmware.PackageVersion();
    m_firmware.Reset();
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
    m_state.bootUntil = now + kRestartSilence + kBootScreen;
    m_state.poweredSince = now + kRestartSilence;
}

void SimAmplifier::Advance(TimePoint now)
{
    now = std::max(now, m_now);
    m_now = now;

    if (now - m_physicsAt > kLongestCatchUp)
        m_physicsAt = now - kLongestCatchUp;
    while (m_physicsAt + kPhysicsStep <= now) {
        m_physicsAt += kPhysicsStep;
        Step(m_physicsAt, std::chrono::duration<double>(kPhysicsStep).count());
    }
    UpdateTune(now);
    ComputeReadings(now);

    auto expire = [now](std::optional<TimePoint> &until) {
        if (until && now >= *until)
            until.reset();
    };
    expire(m_state.silentUntil);
    expire(m_state.bootUntil);
    expire(m_state.callSignUntil);
    expire(m_state.messageUntil);
}

void SimAmplifier::Step(TimePoint t, double seconds)
{
    UpdateTune(t);
    ComputeReadings(t);
    Readings &r = m_state.readings;
    const double cooling = At(kCoolingS, m_state.fanMode);
    r.temperatureC += seconds * (kHeatPerKwS * r.forwardW / 1000.0
                                 - (r.temperatureC - kAmbientC) / cooling);

    const bool tripped = r.transmitting && !m_state.tune
        && std::lround(r.swr * 10) > m_state.swrTripTenths;
    if (tripped) {
        m_state.alarm = true;
        m_state.alarmText = "SWR ALARM " + Fixed(r.swr, 2) + " - STANDBY";
        m_state.mode = Mode::Standby;
        ComputeReadings(t);
    }
}

void SimAmplifier::UpdateTune(TimePoint t)
{
    if (!m_state.tune)
        return;
    const TuneRun &run = *m_state.tune;
    auto &tuner = At(m_state.tuner, m_state.band);
    if (t >= run.start + kTuneRun) {
        tuner = run.to;
        m_state.tune.reset();
        ComputeReadings(t);
        ShowMessage("TUNE OK  SWR " + Fixed(m_state.readings.swr, 2), t);
        return;
    }
    const double f = std::chrono::duration<double>(t - run.start)
        / std::chrono::duration<double>(kTuneRun);
    tuner.l = run.from.l + static_cast<int>(std::lround((run.to.l - run.from.l) * f));
    tuner.c = run.from.c + static_cast<int>(std::lround((run.to.c - run.from.c) * f));
}

double SimAmplifier::Swr() const
{
    const auto &band = At(kBands, m_state.band);
    const auto &tuner = At(m_state.tuner, m_state.band);
    const int distance = std::abs(tuner.l - band.tunedL) + std::abs(tuner.c - band.tunedC);
    const double swr = 1.02 + 0.03 * distance + At(kAntennaSwr, m_state.antenna);
    return std::min(swr, 9.9);
}

void SimAmplifier::ComputeReadings(TimePoint t)
{
    Readings &r = m_state.readings;
    r.swr = Swr();
    double forward = 0.0;
    const int limit = m_state.powerLimitW[static_cast<std::size_t>(m_state.level)];
    const bool working = m_state.on && !m_state.silentUntil && !m_state.updateMode;
    if (working && m_state.tune && m_state.tune->carrier)
        forward = std::min(kTuneCarrierW, limit);
    else if (working && m_state.mode == Mode::Operate && m_state.traffic)
        forward = m_traffic.DriveAt(t) * limit;
    r.transmitting = forward > 0.0;
    r.forwardW = static_cast<int>(std::lround(forward));
    const double gamma = (r.swr - 1.0) / (r.swr + 1.0);
    r.reflectedW = static_cast<int>(std::lround(forward * gamma * gamma));
    const bool biased = working && m_state.mode == Mode::Operate;
    r.drainA = (biased ? kBiasA : 0.0) + forward / (kSupplyV * kEfficiency);
    r.supplyV = m_state.on ? kSupplyV - 0.025 * r.drainA : 0.0;
}

} // namespace sim
