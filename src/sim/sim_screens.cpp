#include "sim_screens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sim {

namespace {

constexpr const char *kMenuNames[MenuItemCount] = {
    "TEMPERATURE UNIT", "SWR TRIP LEVEL", "FAN MODE", "DISPLAY CONTRAST", "KEY BEEP",
    "DEMO TRAFFIC",
};

// Bars: start cap in column 3, 30 segments, end cap in column 34, value to the right.
constexpr int kBarColumn = 3;
constexpr int kBarSegments = 30;
constexpr int kBarMajor = 6;

int Halves(double value, double low, double high)
{
    const double f = std::clamp((value - low) / (high - low), 0.0, 1.0);
    return static_cast<int>(std::lround(f * 2 * kBarSegments));
}

// "45" + degree sign + "C", ending at `lastColumn`.
void Temperature(ScreenBuffer &s, int lastColumn, int row, double celsius, bool fahrenheit)
{
    const double shown = fahrenheit ? celsius * 9.0 / 5.0 + 32.0 : celsius;
    s.Glyph(lastColumn, row, CharCode(fahrenheit ? 'F' : 'C'));
    s.Glyph(lastColumn - 1, row, glyph::Degree);
    s.TextRight(lastColumn - 2, row, std::to_string(std::lround(shown)));
}

void ModeField(ScreenBuffer &s, const SimState &st)
{
    const bool operate = st.mode == Mode::Operate;
    s.Text(31, 0, operate ? " OPERATE " : " STANDBY ");
    if (operate)
        s.Invert(31, 0, 9);
    if (st.readings.transmitting) {
        s.Text(26, 0, " TX ");
        s.Invert(26, 0, 4);
    }
}

void Footer(ScreenBuffer &s, const SimState &st)
{
    if (st.alarm) {
        s.Text(0, 7, st.alarmText);
        s.InvertRow(7);
    } else if (st.tune) {
        s.Text(0, 7, st.tune->carrier ? "TUNING WITH CARRIER..." : "TUNING...");
    } else if (st.messageUntil) {
        s.Text(0, 7, st.message);
    } else {
        s.Text(0, 7, std::string("CAT ") + At(kCatInterfaces, st.catInterface));
        s.TextRight(39, 7, "FW " + st.firmwareVersion);
    }
}

// One meter row: label, bar, reading.
struct Meter {
    const char *label;
    int halves;
    std::string value;
};

Meter MeterFor(const std::string &name, const SimState &st)
{
    const Readings &r = st.readings;
    if (name == "PO")
        return {"PO", Halves(r.forwardW, 0, 1000), std::to_string(r.forwardW) + "W"};
    if (name == "RFL")
        return {"RFL", Halves(r.reflectedW, 0, 100), std::to_string(r.reflectedW) + "W"};
    if (name == "SWR")
        return {"SWR", Halves(r.swr, 1.0, 3.0), Fixed(r.swr, 2)};
    if (name == "IP")
        return {"IP", Halves(r.drainA, 0, 40), Fixed(r.drainA, 1) + "A"};
    if (name == "VP")
        return {"VP", Halves(r.supplyV, 40, 50), Fixed(r.supplyV, 1) + "V"};
    return {"TMP", Halves(r.temperatureC, 20, 80), ""};
}

void MeterRow(ScreenBuffer &s, int row, const Meter &m, const SimState &st)
{
    s.Text(0, row, m.label);
    s.Bar(kBarColumn, row, kBarSegments, m.halves, kBarMajor);
    if (std::string(m.label) == "TMP")
        Temperature(s, 39, row, st.readings.temperatureC, st.fahrenheit);
    else
        s.TextRight(39, row, m.value);
}

void MainPage(ScreenBuffer &s, const SimState &st)
{
    s.Text(0, 0, "ALTORA Q7");
    ModeField(s, st);
    s.Text(0, 1, "BAND " + PadRight(At(kBands, st.band).label, 6));
    s.Text(12, 1, "INPUT " + std::to_string(st.input + 1));
    s.Text(21, 1, "ANT " + std::to_string(st.antenna + 1));
    s.Text(28, 1, std::string("POWER ") + At(kLevelNames, static_cast<int>(st.level)));

    // Scale of the output bar: a label over every long tick.
    s.Text(3, 2, "0");
    s.Text(8, 2, "200");
    s.Text(14, 2, "400");
    s.Text(20, 2, "600");
    s.Text(26, 2, "800");
    s.Text(32, 2, "1000W");
    MeterRow(s, 3, MeterFor("PO", st), st);
    MeterRow(s, 4, MeterFor(At(kSecondMeters, st.secondMeter), st), st);

    s.Text(0, 5, "VP " + Fixed(st.readings.supplyV, 1) + "V");
    s.Text(10, 5, "IP " + Fixed(st.readings.drainA, 1) + "A");
    s.Text(20, 5, "TEMP");
    Temperature(s, 28, 5, st.readings.temperatureC, st.fahrenheit);
    s.Text(31, 5, std::string("FAN ") + At(kFanModes, st.fanMode));

    const auto &tuner = At(st.tuner, st.band);
    char tune[32];
    std::snprintf(tune, sizeof tune, "TUNER  L %3d  C %3d", tuner.l, tuner.c);
    s.Text(0, 6, tune);
    const int limit = At(st.powerLimitW, static_cast<int>(st.level));
    s.TextRight(39, 6, "LIMIT " + std::to_string(limit) + "W");
    Footer(s, st);
}

void MetersPage(ScreenBuffer &s, const SimState &st)
{
    s.Text(0, 0, "METERS");
    ModeField(s, st);
    const char *rows[] = {"PO", "RFL", "SWR", "IP", "VP", "TMP"};
    for (int i = 0; i < 6; ++i)
        MeterRow(s, i + 1, MeterFor(rows[i], st), st);
    Footer(s, st);
}

void InfoPage(ScreenBuffer &s, const SimState &st, TimePoint now)
{
    s.Text(0, 0, "SYSTEM INFORMATION");
    s.InvertRow(0);
    s.Text(0, 1, "MODEL      ALTORA Q7 (SIMULATED)");
    s.Text(0, 2, "FIRMWARE   " + st.firmwareVersion);
    s.Text(0, 3, "SERIAL NO  " + st.serialNumber);
    s.Text(0, 4, "CALL SIGN  " + st.callSign);
    using std::chrono::seconds;
    const auto up = std::chrono::duration_cast<seconds>(now - st.poweredSince).count();
    char onTime[40];
    std::snprintf(onTime, sizeof onTime, "ON TIME    %lld:%02lld:%02lld",
                  static_cast<long long>(up / 3600), static_cast<long long>(up / 60 % 60),
                  static_cast<long long>(up % 60));
    s.Text(0, 5, onTime);
    s.Text(0, 6, "CONTRAST " + std::to_string(st.contrast));
    s.Text(13, 6, std::string("BEEP ") + (st.beep ? "ON" : "OFF"));
    Footer(s, st);
}

void InputPage(ScreenBuffer &s, const SimState &st)
{
    s.Text(0, 0, "INPUT SETUP");
    s.InvertRow(0);
    s.Text(0, 2, " INPUT 1   TRANSCEIVER A   DRIVE  60W");
    s.Text(0, 3, " INPUT 2   TRANSCEIVER B   DRIVE  40W");
    s.InvertRow(2 + st.input);
    s.Text(0, 5, "INPUT SELECTS   DISPLAY+INPUT RETURNS");
    Footer(s, st);
}

void CatScreen(ScreenBuffer &s, const SimState &st)
{
    s.Text(0, 0, "CAT INTERFACE");
    s.InvertRow(0);
    s.Text(0, 2, std::string("INTERFACE    ") + At(kCatInterfaces, st.catInterface));
    s.Text(0, 3, "BAUD RATE    " + std::to_string(At(kCatBauds, st.catBaud)));
    s.Text(0, 4, std::string("BAND FOLLOW  ") + (st.catInterface == 0 ? "MANUAL" : "AUTOMATIC"));
    s.Text(0, 6, "CAT+L INTERFACE   CAT+C BAUD   CAT EXIT");
    Footer(s, st);
}

std::string MenuValue(const SimState &st, int item)
{
    switch (item) {
    case MenuTempUnit:
        return st.fahrenheit ? "F" : "C";
    case MenuSwrTrip:
        return Fixed(st.swrTripTenths / 10.0, 1);
    case MenuFan:
        return At(kFanModes, st.fanMode);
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

void SetMenu(ScreenBuffer &s, const SimState &st)
{
    s.Text(0, 0, "SET MENU");
    s.TextRight(39, 0, "FW " + st.firmwareVersion);
    for (int i = 0; i < MenuItemCount; ++i) {
        s.Text(1, 1 + i, kMenuNames[i]);
        s.TextRight(38, 1 + i, MenuValue(st, i));
    }
    s.InvertRow(1 + st.menuItem);
    s.Glyph(0, 7, glyph::ArrowLeft);
    s.Glyph(1, 7, glyph::ArrowRight);
    s.Text(3, 7, "ITEM   L/C VALUE   SET SAVE+EXIT");
}

void CallSignScreen(ScreenBuffer &s, const SimState &st)
{
    s.Text(0, 0, "ALTORA Q7");
    s.Box(4, 1, 32, 6);
    s.TextCentred(2, "CALL SIGN");
    s.TextCentred(4, st.callSign);
}

void UpdateScreen(ScreenBuffer &s, const SimState &st, const FirmwareReceiver &fw)
{
    s.Text(0, 0, "ALTORA Q7");
    s.Text(32, 0, " UPDATE ");
    s.Invert(32, 0, 8);
    s.Box(0, 1, 40, 6);
    s.TextCentred(2, "FIRMWARE UPDATE MODE");
    std::string line;
    if (!fw.Active())
        line = "WAITING FOR PACKAGE...";
    else if (fw.PackageComplete())
        line = "PACKAGE COMPLETE";
    else if (fw.LastTag())
        line = "RECEIVING BLOCK " + std::to_string(fw.BlocksReceived() + 1);
    else
        line = "READY TO RECEIVE";
    s.TextCentred(3, line);
    char counts[40];
    std::snprintf(counts, sizeof counts, "BLOCKS %d   SUM %08X", fw.BlocksReceived(),
                  static_cast<unsigned>(fw.Total()));
    s.TextCentred(4, counts);
    s.TextCentred(5, "TRANSMIT DISABLED");
    s.Text(0, 7, "INSTALLED FIRMWARE " + st.firmwareVersion);
}

void BootScreen(ScreenBuffer &s, const SimState &st)
{
    s.Box(0, 0, 40, 8);
    s.TextCentred(2, "ALTORA Q7 LINEAR AMPLIFIER");
    s.TextCentred(4, "FIRMWARE " + st.firmwareVersion);
    s.TextCentred(5, "SELF TEST ... OK");
}

} // namespace

ScreenBuffer DrawScreen(const SimState &st, const FirmwareReceiver &firmware, TimePoint now)
{
    ScreenBuffer s;
    if (!st.on || st.silentUntil)
        return s;
    if (st.callSignUntil)
        CallSignScreen(s, st);
    else if (st.updateMode)
        UpdateScreen(s, st, firmware);
    else if (st.bootUntil)
        BootScreen(s, st);
    else if (st.menu)
        SetMenu(s, st);
    else if (st.catScreen)
        CatScreen(s, st);
    else if (st.page == Page::Meters)
        MetersPage(s, st);
    else if (st.page == Page::Info)
        InfoPage(s, st, now);
    else if (st.page == Page::Input)
        InputPage(s, st);
    else
        MainPage(s, st);
    return s;
}

} // namespace sim
