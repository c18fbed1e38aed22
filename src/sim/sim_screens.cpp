// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "sim/sim_screens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sim {

namespace {

// Turns the amplifier's state into one complete screen. drawScreen starts from a blank buffer,
// picks a single screen by priority and lets that function fill it. The operating pages share
// modeField for the right of row 0, footer for row 7 and meterRow for the bars. The state is only
// read here, so the same state, firmware receiver and time give the same picture.
constexpr const char *kMenuNames[MenuItemCount] = {
    "TEMPERATURE UNIT", "SWR TRIP LEVEL", "FAN MODE",
    "DISPLAY CONTRAST", "KEY BEEP",       "DEMO TRAFFIC",
};

// Bars: start cap in column 3, 30 segments, end cap in column 34, value to the right.
constexpr int kBarColumn = 3;
constexpr int kBarSegments = 30;
// On the 0 to 1000 W bar six segments are 200 W, which puts the long ticks in columns 9, 15, 21,
// 27 and 33, under the labels that mainPage writes.
constexpr int kBarMajor = 6;

// Maps a reading to 0..60 half segments, and readings outside low..high stop at the ends. An SWR
// of 1.5 on the scale 1.0 to 3.0 gives 0.25 * 60 = 15, seven full segments and a half one.
int halves(double value, double low, double high)
{
    const double f = std::clamp((value - low) / (high - low), 0.0, 1.0);
    return static_cast<int>(std::lround(f * 2 * kBarSegments));
}

// "45" + degree sign + "C", ending at `lastColumn`.
void temperature(ScreenBuffer &s, int lastColumn, int row, double celsius, bool fahrenheit)
{
    // The state holds Celsius and conversion happens only for display: 45 becomes 113 in
    // Fahrenheit.
    const double shown = fahrenheit ? celsius * 9.0 / 5.0 + 32.0 : celsius;
    s.glyph(lastColumn, row, charCode(fahrenheit ? 'F' : 'C'));
    s.glyph(lastColumn - 1, row, glyph::Degree);
    s.textRight(lastColumn - 2, row, std::to_string(std::lround(shown)));
}

// Uses columns 26 to 39 of row 0, so a page that calls this must keep its title left of column 26.
void modeField(ScreenBuffer &s, const SimState &st)
{
    const bool operate = st.mode == Mode::Operate;
    s.text(31, 0, operate ? " OPERATE " : " STANDBY ");
    if (operate)
        s.invert(31, 0, 9);
    if (st.readings.transmitting) {
        s.text(26, 0, " TX ");
        s.invert(26, 0, 4);
    }
}

// Row 7 shows one thing at a time: an alarm hides a tune run, which hides a message, which hides
// the CAT and firmware line.
void footer(ScreenBuffer &s, const SimState &st)
{
    if (st.alarm) {
        s.text(0, 7, st.alarmText);
        s.invertRow(7);
    } else if (st.tune) {
        s.text(0, 7, st.tune->carrier ? "TUNING WITH CARRIER..." : "TUNING...");
    } else if (st.messageUntil) {
        // Only whether messageUntil is set counts here; it is not compared with the time, so the
        // message shows until the state clears it.
        s.text(0, 7, st.message);
    } else {
        s.text(0, 7, std::string("CAT ") + at(kCatInterfaces, st.catInterface));
        s.textRight(39, 7, "FW " + st.firmwareVersion);
    }
}

// One meter row: label, bar, reading.
struct Meter {
    // meterFor sets this to string literals, so the pointer stays valid after it returns.
    const char *label;
    int halves;
    std::string value;
};

// A name that matches none of the tests gives the temperature meter. Its value stays empty because
// meterRow writes the temperature itself, with the unit chosen in the menu.
Meter meterFor(const std::string &name, const SimState &st)
{
    const Readings &r = st.readings;
    if (name == "PO")
        return {"PO", halves(r.forwardW, 0, 1000), std::to_string(r.forwardW) + "W"};
    if (name == "RFL")
        return {"RFL", halves(r.reflectedW, 0, 100), std::to_string(r.reflectedW) + "W"};
    if (name == "SWR")
        return {"SWR", halves(r.swr, 1.0, 3.0), fixed(r.swr, 2)};
    if (name == "IP")
        return {"IP", halves(r.drainA, 0, 40), fixed(r.drainA, 1) + "A"};
    // The scale starts at 40 V, not zero, so that small changes in supply show: 48 V fills 24 of
    // the 30 segments.
    if (name == "VP")
        return {"VP", halves(r.supplyV, 40, 50), fixed(r.supplyV, 1) + "V"};
    return {"TMP", halves(r.temperatureC, 20, 80), ""};
}

// The label has columns 0 to 2, the bar 3 to 34 and the reading 35 to 39. "1000W" just fits; a
// longer reading would overwrite the bar's end cap, since it is drawn afterwards.
void meterRow(ScreenBuffer &s, int row, const Meter &m, const SimState &st)
{
    s.text(0, row, m.label);
    s.bar(kBarColumn, row, kBarSegments, m.halves, kBarMajor);
    // The label is a char pointer, so it is wrapped in a string to compare the letters rather than
    // the addresses.
    if (std::string(m.label) == "TMP")
        temperature(s, 39, row, st.readings.temperatureC, st.fahrenheit);
    else
        s.textRight(39, row, m.value);
}

void mainPage(ScreenBuffer &s, const SimState &st)
{
    s.text(0, 0, "ALTORA Q7");
    modeField(s, st);
    s.text(0, 1, "BAND " + padRight(at(kBands, st.band).label, 6));
    // Inputs and antennas count from 0 in the state and from 1 on the screen.
    s.text(12, 1, "INPUT " + std::to_string(st.input + 1));
    s.text(21, 1, "ANT " + std::to_string(st.antenna + 1));
    s.text(28, 1, std::string("POWER ") + at(kLevelNames, static_cast<int>(st.level)));

    // Scale of the output bar: a label over every long tick.
    s.text(3, 2, "0");
    s.text(8, 2, "200");
    s.text(14, 2, "400");
    s.text(20, 2, "600");
    s.text(26, 2, "800");
    s.text(32, 2, "1000W");
    meterRow(s, 3, meterFor("PO", st), st);
    meterRow(s, 4, meterFor(at(kSecondMeters, st.secondMeter), st), st);

    s.text(0, 5, "VP " + fixed(st.readings.supplyV, 1) + "V");
    s.text(10, 5, "IP " + fixed(st.readings.drainA, 1) + "A");
    s.text(20, 5, "TEMP");
    temperature(s, 28, 5, st.readings.temperatureC, st.fahrenheit);
    s.text(31, 5, std::string("FAN ") + at(kFanModes, st.fanMode));

    // Tuner settings are kept per band, so changing the band changes the L and C shown.
    const auto &tuner = at(st.tuner, st.band);
    char tune[32];
    // The fixed width of three keeps the C field in place while L goes from one digit to three.
    std::snprintf(tune, sizeof tune, "TUNER  L %3d  C %3d", tuner.l, tuner.c);
    s.text(0, 6, tune);
    const int limit = at(st.powerLimitW, static_cast<int>(st.level));
    s.textRight(39, 6, "LIMIT " + std::to_string(limit) + "W");
    footer(s, st);
}

void metersPage(ScreenBuffer &s, const SimState &st)
{
    s.text(0, 0, "METERS");
    modeField(s, st);
    // Six meters fill rows 1 to 6, between the title and the footer. The names must be ones that
    // meterFor tests for, or the row turns into a second temperature meter.
    const char *rows[] = {"PO", "RFL", "SWR", "IP", "VP", "TMP"};
    for (int i = 0; i < 6; ++i)
        meterRow(s, i + 1, meterFor(rows[i], st), st);
    footer(s, st);
}

void infoPage(ScreenBuffer &s, const SimState &st, TimePoint now)
{
    s.text(0, 0, "SYSTEM INFORMATION");
    s.invertRow(0);
    s.text(0, 1, "MODEL      ALTORA Q7 (SIMULATED)");
    s.text(0, 2, "FIRMWARE   " + st.firmwareVersion);
    s.text(0, 3, "SERIAL NO  " + st.serialNumber);
    s.text(0, 4, "CALL SIGN  " + st.callSign);
    using std::chrono::seconds;
    const auto up = std::chrono::duration_cast<seconds>(now - st.poweredSince).count();
    char onTime[40];
    // Hours are not wrapped into days. 3725 seconds give 1:02:05.
    std::snprintf(onTime, sizeof onTime, "ON TIME    %lld:%02lld:%02lld",
                  static_cast<long long>(up / 3600), static_cast<long long>(up / 60 % 60),
                  static_cast<long long>(up % 60));
    s.text(0, 5, onTime);
    s.text(0, 6, "CONTRAST " + std::to_string(st.contrast));
    s.text(13, 6, std::string("BEEP ") + (st.beep ? "ON" : "OFF"));
    footer(s, st);
}

void inputPage(ScreenBuffer &s, const SimState &st)
{
    s.text(0, 0, "INPUT SETUP");
    s.invertRow(0);
    s.text(0, 2, " INPUT 1   TRANSCEIVER A   DRIVE  60W");
    s.text(0, 3, " INPUT 2   TRANSCEIVER B   DRIVE  40W");
    // Input 0 is described in row 2 and input 1 in row 3, so the highlight relies on these rows
    // staying together in that order.
    s.invertRow(2 + st.input);
    s.text(0, 5, "INPUT SELECTS   DISPLAY+INPUT RETURNS");
    footer(s, st);
}

void catScreen(ScreenBuffer &s, const SimState &st)
{
    s.text(0, 0, "CAT INTERFACE");
    s.invertRow(0);
    s.text(0, 2, std::string("INTERFACE    ") + at(kCatInterfaces, st.catInterface));
    s.text(0, 3, "BAUD RATE    " + std::to_string(at(kCatBauds, st.catBaud)));
    // Interface 0 is the one entry of kCatInterfaces shown without band following.
    s.text(0, 4, std::string("BAND FOLLOW  ") + (st.catInterface == 0 ? "MANUAL" : "AUTOMATIC"));
    s.text(0, 6, "CAT+L INTERFACE   CAT+C BAUD   CAT EXIT");
    footer(s, st);
}

std::string menuValue(const SimState &st, int item)
{
    switch (item) {
    case MenuTempUnit:
        return st.fahrenheit ? "F" : "C";
    case MenuSwrTrip:
        // The trip level is held in whole tenths, 25 for 2.5; dividing by 10.0 keeps the fraction.
        return fixed(st.swrTripTenths / 10.0, 1);
    case MenuFan:
        return at(kFanModes, st.fanMode);
    case MenuContrast:
        return std::to_string(st.contrast);
    case MenuBeep:
        return st.beep ? "ON" : "OFF";
    case MenuTraffic:
        return st.traffic ? "ON" : "OFF";
    default:
        return "";
    }
}

void setMenu(ScreenBuffer &s, const SimState &st)
{
    s.text(0, 0, "SET MENU");
    s.textRight(39, 0, "FW " + st.firmwareVersion);
    // The index i selects the name, the value and the row alike, so kMenuNames must keep the order
    // of the item constants used in menuValue.
    for (int i = 0; i < MenuItemCount; ++i) {
        s.text(1, 1 + i, kMenuNames[i]);
        s.textRight(38, 1 + i, menuValue(st, i));
    }
    s.invertRow(1 + st.menuItem);
    s.glyph(0, 7, glyph::ArrowLeft);
    s.glyph(1, 7, glyph::ArrowRight);
    // Row 7 holds the key help here, so this screen does not call footer and shows no alarm or
    // message.
    s.text(3, 7, "ITEM   L/C VALUE   SET SAVE+EXIT");
}

void callSignScreen(ScreenBuffer &s, const SimState &st)
{
    s.text(0, 0, "ALTORA Q7");
    // The frame covers columns 4 to 35, which is centred on the screen, so textCentred also
    // centres inside it.
    s.box(4, 1, 32, 6);
    s.textCentred(2, "CALL SIGN");
    s.textCentred(4, st.callSign);
}

void updateScreen(ScreenBuffer &s, const SimState &st, const FirmwareReceiver &fw)
{
    s.text(0, 0, "ALTORA Q7");
    s.text(32, 0, " UPDATE ");
    s.invert(32, 0, 8);
    s.box(0, 1, 40, 6);
    s.textCentred(2, "FIRMWARE UPDATE MODE");
    std::string line;
    // The tests run from the outermost state inwards: no transfer, finished package, blocks under
    // way, then a transfer with no tag yet. After two received blocks the line names block 3.
    if (!fw.active())
        line = "WAITING FOR PACKAGE...";
    else if (fw.packageComplete())
        line = "PACKAGE COMPLETE";
    else if (fw.lastTag())
        line = "RECEIVING BLOCK " + std::to_string(fw.blocksReceived() + 1);
    else
        line = "READY TO RECEIVE";
    s.textCentred(3, line);
    char counts[40];
    // The cast makes the argument match %X, which expects an unsigned int.
    std::snprintf(counts, sizeof counts, "BLOCKS %d   SUM %08X", fw.blocksReceived(),
                  static_cast<unsigned>(fw.total()));
    s.textCentred(4, counts);
    s.textCentred(5, "TRANSMIT DISABLED");
    s.text(0, 7, "INSTALLED FIRMWARE " + st.firmwareVersion);
}

void bootScreen(ScreenBuffer &s, const SimState &st)
{
    s.box(0, 0, 40, 8);
    s.textCentred(2, "ALTORA Q7 LINEAR AMPLIFIER");
    s.textCentred(4, "FIRMWARE " + st.firmwareVersion);
    s.textCentred(5, "SELF TEST ... OK");
}

} // namespace

// The first matching state wins, so a call sign display covers update mode, and both cover the
// start-up screen, menus and pages.
ScreenBuffer drawScreen(const SimState &st, const FirmwareReceiver &firmware, TimePoint now)
{
    ScreenBuffer s;
    // An amplifier that is off or silent gives an all-blank screen, whatever else the state holds.
    if (!st.on || st.silentUntil)
        return s;
    if (st.callSignUntil)
        callSignScreen(s, st);
    else if (st.updateMode)
        updateScreen(s, st, firmware);
    else if (st.bootUntil)
        bootScreen(s, st);
    else if (st.menu)
        setMenu(s, st);
    else if (st.catScreen)
        catScreen(s, st);
    else if (st.page == Page::Meters)
        metersPage(s, st);
    else if (st.page == Page::Info)
        infoPage(s, st, now);
    else if (st.page == Page::Input)
        inputPage(s, st);
    else
        mainPage(s, st);
    return s;
}

} // namespace sim
