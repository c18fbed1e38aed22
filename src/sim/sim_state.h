// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// What the simulated amplifier remembers: operating state, settings, the
// tuner memory of every band, and the timed things in progress (tune run,
// messages, call-sign screen, start-up and restart).
//
// Plain data, no behaviour: SimAmplifier changes it, the screens draw it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace sim {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Millis = std::chrono::milliseconds;

enum class Mode { Standby, Operate };
enum class Page { Main, Meters, Info, Input };
enum class PowerLevel { Low, Mid, High };

struct BandInfo {
    const char *label; // at most 6 characters
    int tunedL;        // where a tune run ends: the SWR minimum
    int tunedC;
};

// Element `i` of a table indexed by an int setting.
template <typename T, std::size_t N>
constexpr const T &at(const std::array<T, N> &table, int i)
{
    return table[static_cast<std::size_t>(i)];
}
template <typename T, std::size_t N>
constexpr T &at(std::array<T, N> &table, int i)
{
    return table[static_cast<std::size_t>(i)];
}

constexpr std::array<BandInfo, 11> kBands = {{
    {"1.8MHz", 210, 180},
    {"3.5MHz", 160, 150},
    {"5MHz", 130, 120},
    {"7MHz", 115, 105},
    {"10MHz", 95, 90},
    {"14MHz", 80, 75},
    {"18MHz", 70, 66},
    {"21MHz", 62, 58},
    {"24MHz", 55, 52},
    {"28MHz", 48, 45},
    {"50MHz", 30, 28},
}};
constexpr int kBandCount = static_cast<int>(kBands.size());
constexpr int kAntennaCount = 4;
constexpr int kInputCount = 2;
constexpr int kTunerMax = 255;

constexpr std::array<const char *, 3> kLevelNames = {"LOW", "MID", "HIGH"};
constexpr std::array<const char *, 3> kFanModes = {"AUTO", "QUIET", "MAX"};
constexpr std::array<const char *, 5> kCatInterfaces = {"OFF", "RS232", "USB", "BCD", "RF SENSE"};
constexpr std::array<int, 6> kCatBauds = {4800, 9600, 19200, 38400, 57600, 115200};
// The second meter of the main page, chosen with the arrow keys.
constexpr std::array<const char *, 4> kSecondMeters = {"SWR", "RFL", "IP", "TMP"};

// Items of the SET menu, one per row below its title.
enum MenuItem {
    MenuTempUnit,
    MenuSwrTrip,
    MenuFan,
    MenuContrast,
    MenuBeep,
    MenuTraffic,
    MenuItemCount
};

constexpr int kPowerLimitMinW = 50;
constexpr int kPowerLimitMaxW = 1000;
constexpr int kContrastMax = 8;
constexpr int kSwrTripMinTenths = 20;
constexpr int kSwrTripMaxTenths = 30;

struct TunerSetting {
    int l = 0;
    int c = 0;
};

struct TuneRun {
    TimePoint start;
    TunerSetting from;
    TunerSetting to;
    bool carrier = false; // tuning with a low-power carrier: the amplifier transmits
};

// Meter readings at the last time the amplifier looked.
struct Readings {
    bool transmitting = false;
    int forwardW = 0;
    int reflectedW = 0;
    double swr = 1.0;
    double drainA = 0.0;
    double supplyV = 48.0;
    double temperatureC = 28.0;
};

struct SimState {
    // Power and operation.
    bool on = true;
    Mode mode = Mode::Standby;
    bool alarm = false;
    bool updateMode = false;

    // Front-panel selections (kept while switched off, as the real unit does).
    int band = 5; // 14 MHz
    int input = 0;
    int antenna = 0;
    PowerLevel level = PowerLevel::High;
    std::array<int, 3> powerLimitW = {300, 600, 1000};
    std::array<TunerSetting, kBandCount> tuner{};

    // What the display shows.
    Page page = Page::Main;
    bool catScreen = false;
    bool menu = false;
    int menuItem = 0;
    int secondMeter = 0;

    // Settings of the SET menu and the CAT screen.
    bool fahrenheit = false;
    int swrTripTenths = 25;
    int fanMode = 0;
    int contrast = 5;
    bool beep = true;
    bool traffic = true;
    int catInterface = 0;
    int catBaud = 1;

    // Identity.
    std::string firmwareVersion = "1.00";
    std::string callSign = "N0CALL";
    std::string serialNumber;

    // Timed.
    std::optional<TuneRun> tune;
    std::optional<TimePoint> callSignUntil;
    std::optional<TimePoint> bootUntil;    // start-up screen
    std::optional<TimePoint> silentUntil;  // restarting: answers nothing
    std::optional<TimePoint> messageUntil; // row 7 message
    std::string message;
    std::string alarmText;
    TimePoint poweredSince{};

    Readings readings;
};

} // namespace sim
