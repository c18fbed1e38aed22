// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The simulated amplifier behind the Link interface: one amplifier per link
// object, listed as one FTDI device.
//
// Environment, read by CreateSimLink:
//   QUORVEL_SIM_PACING=wire|instant  wire (default): answers arrive at the real
//                                    line rate, 10 bit times a byte at the baud
//                                    set (86.8 us at 115200); instant: at once.
//   QUORVEL_SIM_POWER=on|off         the amplifier's state at start (default on);
//                                    off: switch it on with the ON key.
//   QUORVEL_SIM_TRAFFIC=on|off       transmit bursts while operating (default on);
//                                    also switchable in the amplifier's SET menu.
//   QUORVEL_SIM_KEYLOG=FOLDER        every key code the amplifier receives (not the
//                                    poll query) is appended, one decimal number a
//                                    line, to FOLDER/<serial number>.keys; for tools
//                                    and tests that watch what a terminal sends.
// Other values fall back to the default, with a note on standard error.
//
// Threads: one thread may write (key frames) while another writes, reads or
// purges (the poll worker) and a third drives the modem lines; every call
// takes the link's one lock, and read waits on a condition variable with
// the lock released.
#pragma once

#include "core/link/link.h"
#include "sim/sim_amplifier.h"
#include "sim/sim_fault_plan.h"
#include "sim/sim_faults.h"
#include "sim/sim_wire.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

enum class SimPacing { Wire, Instant };

struct SimLinkOptions {
    SimPacing pacing = SimPacing::Wire;
    bool poweredOn = true;
    bool traffic = true;
    // Shortest DTR-low/RTS-high pulse that switches the amplifier on.
    std::chrono::milliseconds minPowerPulse{500};
    // The amplifier's own time (screens, tune runs, traffic, power-on pulse);
    // empty means the steady clock. Read time-outs and wire pacing always
    // follow the steady clock. Called with the link's lock held.
    std::function<std::chrono::steady_clock::time_point()> clock;
    // Folder of the key log; empty: no log.
    std::string keyLogFolder;
    // The serial number the amplifier reports; empty: made from the instance name.
    std::string serialNumber;
    // Faults ordered by text (sim_fault_plan.h), and the seed of their chances and bytes.
    std::vector<sim::FaultRule> faults;
    std::uint64_t faultSeed = 1;
    // Set by a program that serves the link elsewhere (a pty): it makes the device vanish
    // for the seconds given and calls deviceReturned() afterwards. Unset, the link itself
    // fails every call and lists no device for that long. Called with the link's lock held.
    std::function<void(std::uint32_t seconds)> vanish;
    // Told the name of each fault that strikes, with the link's lock held.
    std::function<void(std::string_view kind)> faultStruck;
};

// The options that the QUORVEL_SIM_* variables ask for; notes on values that
// were not understood go to `warnings`. QUORVEL_SIM_FAULTS holds fault texts separated by
// blanks or semicolons; one that does not parse is left out, with a note.
SimLinkOptions simLinkOptionsFromEnvironment(std::string *warnings = nullptr);

// "QSIM" and the letters and digits of the instance name, upper case, at most
// 15 characters: LINEAR_1 gives QSIMLINEAR1.
std::string simSerialNumber(const std::string &instanceName);

class SimLink final : public Link
{
public:
    static constexpr const char *kDescription = "ALTORA Q7 (simulated)";
    static constexpr std::uint32_t kDefaultTimeoutMs = 1200;
    static constexpr std::uint32_t kAmplifierBaud = 115200;

    explicit SimLink(const std::string &instanceName, SimLinkOptions options = {});

    FT_STATUS createDeviceInfoList(std::uint32_t &count) override;
    FT_STATUS deviceInfoDetail(std::uint32_t index, DeviceInfo &info) override;
    FT_STATUS open(int deviceIndex) override;
    FT_STATUS openBySerialNumber(const std::string &serialNumber) override;
    FT_STATUS close() override;
    bool isOpen() const override;
    FT_STATUS minimiseLatency(std::uint32_t value) override;
    FT_STATUS resetDevice() override;
    FT_STATUS setBaudRate(std::uint32_t baud) override;
    FT_STATUS setDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                     std::uint8_t parity) override;
    FT_STATUS setFlowControl(std::uint16_t flow, std::uint8_t xon, std::uint8_t xoff) override;
    FT_STATUS setTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override;
    FT_STATUS setDtr() override;
    FT_STATUS clearDtr() override;
    FT_STATUS setRts() override;
    FT_STATUS clearRts() override;
    FT_STATUS purge(std::uint32_t mask) override;
    FT_STATUS write(const std::uint8_t *data, std::uint32_t count, std::uint32_t &written) override;
    FT_STATUS read(std::uint8_t *buffer, std::uint32_t count, std::uint32_t &got) override;
    void interruptReads(bool on) override;
    FT_STATUS discardPendingOutput() override;

    // Faults, each for the next `count` occurrences.
    void injectResponseFault(sim::ResponseFault fault, int count = 1);
    // The next `count` calls of `op` return `status` and do nothing (close
    // still closes). Calls on a closed link report FT_INVALID_HANDLE first.
    void injectDriverFailure(sim::LinkOp op, FT_STATUS status, int count = 1);
    // Acknowledgements of the update request and of block headers become refusals.
    void refuseAcknowledgements(int count);
    // Sum replies to block data and to the end of the package carry a wrong sum.
    void corruptSumReplies(int count);
    void clearFaults();
    // A fault ordered by text; see sim_fault_plan.h.
    void addFault(const sim::FaultRule &rule);
    // The fault plan's report and " keys=N", the key frames received.
    std::string faultReport() const;
    // Screen responses the amplifier has made, each query once (faults included).
    std::uint64_t pollResponses() const;
    // The fault plan's counters, under the link's lock.
    std::uint64_t faultsStruck(sim::FaultKind kind) const;
    std::uint64_t faultsRecovered(sim::FaultKind kind) const;
    std::chrono::milliseconds longestRecovery(sim::FaultKind kind) const;
    std::uint64_t faultsPending() const;
    // The device that the `vanish` option took away is back.
    void deviceReturned();

    const std::string &serialNumber() const { return m_serial; }
    bool amplifierOn() const;

private:
    using Lock = std::unique_lock<std::mutex>;
    sim::TimePoint modelNow() const;
    FT_STATUS enter(sim::LinkOp op);
    FT_STATUS openLocked();
    FT_STATUS setLines(sim::LinkOp op, std::optional<bool> dtr, std::optional<bool> rts);
    bool lineUnderstood() const;
    void logKey(std::uint8_t code);
    // Lets the fault plan strike a screen response; false when it is not to be sent.
    bool applyFaultPlan(sim::Bytes &bytes);
    bool vanished(sim::TimePoint now) const { return now < m_vanishedUntil; }

    const std::string m_serial;
    const SimLinkOptions m_options;

    mutable std::mutex m_mutex;
    std::condition_variable m_arrived; // bytes scheduled, or the link closed
    sim::SimAmplifier m_amp;
    sim::SimWire m_wire;
    frame::OutgoingFrameParser m_parser;
    sim::DriverFaults m_driverFaults;
    std::deque<sim::ResponseFault> m_responseFaults;
    sim::FaultPlan m_plan;
    sim::TimePoint m_noiseUntil{};
    sim::TimePoint m_stallUntil{};
    sim::TimePoint m_vanishedUntil{};
    std::uint64_t m_keys = 0;

    bool m_open = false;
    bool m_readsInterrupted = false;
    std::uint64_t m_openCount = 0; // tells a read that the link was closed under it
    std::uint32_t m_readTimeoutMs = kDefaultTimeoutMs;
    std::uint32_t m_baud = kAmplifierBaud;
    bool m_format8N1 = true;
    bool m_dtr = false;
    bool m_rts = false;
};

// A simulated amplifier set up from the QUORVEL_SIM_* variables; the instance
// name gives its serial number and its traffic schedule.
std::unique_ptr<Link> createSimLink(const std::string &instanceName);
