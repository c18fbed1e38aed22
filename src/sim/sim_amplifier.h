// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The simulated amplifier: what it shows, which lamps it lights, how it reacts
// to keys, to the modem lines and to a firmware transfer.
//
// It has no thread and no clock of its own: every call that may depend on time
// takes the current time, so a test can drive it through minutes in a moment
// and get the same screens every run. Times must not go backwards; an earlier
// time than one seen before is taken as that one.
#pragma once

#include "core/protocol/frames.h"
#include "sim/sim_firmware.h"
#include "sim/sim_state.h"
#include "sim/sim_traffic.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace sim {

struct SimOptions {
    bool poweredOn = true;
    bool traffic = true;       // transmit bursts while operating
    std::uint64_t seed = 1;    // traffic schedule
    Millis minPowerPulse{500}; // shortest DTR-low/RTS-high pulse that switches on
    std::string serialNumber;  // shown on the information page
    std::string callSign = "N0CALL";
};

struct SimReply {
    enum class Kind { Screen, Acknowledge, SumReply };
    Kind kind;
    Bytes bytes;
};

class SimAmplifier
{
public:
    static constexpr Millis kBootScreen{2000};
    static constexpr Millis kRestartSilence{1500};
    static constexpr Millis kCallSignScreen{3000};
    static constexpr Millis kMessage{3000};
    static constexpr Millis kTuneRun{2400};
    static constexpr int kTuneCarrierW = 100;

    SimAmplifier(const SimOptions &options, TimePoint now);

    // One frame from the terminal; the answer to send back, if any.
    std::optional<SimReply> handleFrame(const frame::OutgoingFrameView &received, TimePoint now);
    // A key code as if it had come in a CommandFrame.
    void handleKey(std::uint8_t code, TimePoint now);

    // The modem lines as the bridge drives them. Holding DTR low and RTS high
    // for at least the minimum pulse and then returning to DTR high, RTS low
    // switches the amplifier on.
    void setModemLines(bool dtr, bool rts, TimePoint now);
    // The link was closed in the middle of a pulse: forget it.
    void forgetModemPulse();

    bool isOn() const { return m_state.on; }
    // Off, or restarting after a firmware update: nothing is answered.
    bool isSilent(TimePoint now);

    std::uint8_t statusFlags(TimePoint now);
    std::array<std::uint8_t, frame::kDisplayFrameSize> displayFrame(TimePoint now);
    Bytes screenResponse(TimePoint now);

    void setTraffic(bool on) { m_state.traffic = on; }
    FirmwareReceiver &firmware() { return m_firmware; }
    const SimState &State() const { return m_state; }

private:
    // sim_amplifier.cpp: time, physics, power.
    void advance(TimePoint now);
    void step(TimePoint t, double seconds);
    void updateTune(TimePoint t);
    void computeReadings(TimePoint t);
    double swr() const;
    void switchOn(TimePoint now);
    void switchOff();
    void restart(TimePoint now);
    void showMessage(std::string text, TimePoint now);

    // sim_keys.cpp: the front panel.
    void handleFrontPanelKey(std::uint8_t code, TimePoint now);
    bool menuKey(std::uint8_t code, TimePoint now);
    void changeMenuValue(int delta);
    void stepBand(int delta);
    void stepTuner(int dl, int dc);
    void startTune(bool carrier, TimePoint now);
    void abortTune(TimePoint now);
    void stepPowerLimit(int deltaW, TimePoint now);
    void stepCat(int interfaceDelta, int baudDelta, TimePoint now);
    void enterUpdateMode();
    void leaveUpdateMode(TimePoint now);

    SimOptions m_options;
    SimState m_state;
    FirmwareReceiver m_firmware;
    TrafficSchedule m_traffic;
    TimePoint m_now;
    TimePoint m_physicsAt;

    bool m_inPulse = false;
    bool m_pulseArmed = false;
    TimePoint m_pulseStart{};
};

} // namespace sim
