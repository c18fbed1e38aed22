// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The simulated amplifier's front panel, lamps and power, seen through the link.
#include "support/sim_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace simtest;

namespace {

// One row of the key table. holds must be false on the poll taken before code is sent and true on
// the poll after it, so a row proves that the key caused the effect.
struct KeyCase {
    std::uint8_t code;
    std::vector<std::uint8_t> before; // keys pressed first
    const char *effect;
    std::function<bool(const PollResult &)> holds;
};

std::function<bool(const PollResult &)> Shows(std::string text)
{
    // The text is captured by value because the predicate is stored in the table and runs long
    // after Shows has returned. The verdict is tested first, so the screen of a failed poll is not
    // searched.
    return [text](const PollResult &r) {
        return r.verdict == Verdict::Good && r.screen.Contains(text);
    };
}

std::function<bool(const PollResult &)> ShowsWithStatus(std::string text, std::uint8_t status)
{
    // The status byte must match exactly, so a lamp that is wrongly lit or dark fails the case
    // even when the text is right.
    return [text, status](const PollResult &r) {
        return r.verdict == Verdict::Good && r.screen.Contains(text) && r.screen.status == status;
    };
}

std::function<bool(const PollResult &)> RowStartsWith(int row, std::string text)
{
    // rfind with position 0 can match only at the start of the row. This pins a page title or
    // meter label to its place, where Contains would accept it elsewhere on the screen.
    return [row, text](const PollResult &r) {
        return r.verdict == Verdict::Good && r.screen.Row(row).rfind(text, 0) == 0;
    };
}

} // namespace

TEST(SimPanel, EveryKeyCodeHasAVisibleEffect)
{
    // Starting point of every case: on, standby, 14 MHz, input 1, antenna 1,
    // power HIGH (limit 1000 W), tuner L 83 C 73, no traffic.
    const KeyCase cases[] = {
        {1, {}, "INPUT steps the input", Shows("INPUT 2")},
        {2, {}, "BAND- steps the band down", Shows("BAND 10MHz")},
        {3, {}, "BAND+ steps the band up", Shows("BAND 18MHz")},
        {4, {}, "ANT steps the antenna", Shows("ANT 2")},
        {5, {}, "L- lowers L", Shows("L  82  C  73")},
        {6, {}, "L+ raises L", Shows("L  84  C  73")},
        {7, {}, "C- lowers C", Shows("L  83  C  72")},
        {8, {}, "C+ raises C", Shows("L  83  C  74")},
        {9, {}, "TUNE starts a tune run", ShowsWithStatus("TUNING...", 0xB8)},
        {10, {}, "OFF switches off", [](const PollResult &r) { return r.bytesRead == 0; }},
        {11, {}, "POWER steps the level", Shows("POWER LOW")},
        {12, {}, "DISPLAY pages", RowStartsWith(0, "METERS")},
        {13, {}, "OPERATE", ShowsWithStatus("OPERATE", 0xE8)},
        {14, {}, "CAT shows the CAT screen", RowStartsWith(0, "CAT INTERFACE")},
        {15, {}, "left arrow picks the second meter", RowStartsWith(4, "TMP")},
        {16, {}, "right arrow picks the second meter", RowStartsWith(4, "RFL")},
        {17, {}, "SET opens the menu", ShowsWithStatus("SET MENU", 0xD8)},
        {18, {}, "OPERATE+TUNE tunes with a carrier", ShowsWithStatus("TUNING WITH CARRIER", 0xA0)},
        {19, {}, "DISPLAY+INPUT shows the inputs", RowStartsWith(0, "INPUT SETUP")},
        {21, {}, "DISPLAY+C+ steps the contrast", Shows("LCD CONTRAST 6")},
        {24, {}, "POWER+C- trims the limit down", Shows("HIGH POWER LIMIT 990W")},
        {25, {11}, "POWER+C+ trims the limit up", Shows("LOW POWER LIMIT 310W")},
        {28, {}, "POWER+L- lowers the limit", Shows("HIGH POWER LIMIT 950W")},
        {29, {11}, "POWER+L+ raises the limit", Shows("LOW POWER LIMIT 350W")},
        {26, {}, "CAT+C- lowers the CAT baud rate", Shows("BAUD RATE    4800")},
        {27, {}, "CAT+C+ raises the CAT baud rate", Shows("BAUD RATE    19200")},
        {30, {}, "CAT+L- steps the interface back", Shows("INTERFACE    RF SENSE")},
        {31, {}, "CAT+L+ steps the interface on", Shows("INTERFACE    RS232")},
        {100, {}, "update mode", Shows("FIRMWARE UPDATE MODE")},
        {101, {100}, "update mode left", Shows("UPDATE CANCELLED")},
        {200,
         {},
         "call sign",
         [](const PollResult &r) {
             return r.screen.Contains("CALL SIGN") && r.screen.Contains("N0CALL");
         }},
    };
    // Each case gets its own bench, so no key press carries over into the next. A case that needs
    // another starting state lists it in before: codes 25 and 29 press POWER first, and their 310
    // W and 350 W are steps of 10 and 50 up from the LOW limit of 300 W.
    for (const auto &c : cases) {
        SimBench bench;
        for (std::uint8_t k : c.before)
            SendKey(*bench.link, k);
        const PollResult before = PollOnce(*bench.link);
        // A good answer here gives the OFF case its meaning: the zero bytes it expects afterwards
        // must then come from the key and not from a link that was silent all along.
        ASSERT_EQ(before.verdict, Verdict::Good);
        // A predicate that already holds would pass without the key doing anything. ASSERT ends
        // the whole test here, while the EXPECT below lets the remaining codes run.
        ASSERT_FALSE(c.holds(before)) << "already true before code " << int(c.code);
        SendKey(*bench.link, c.code);
        const PollResult after = PollOnce(*bench.link);
        EXPECT_TRUE(c.holds(after)) << "code " << int(c.code) << ": " << c.effect << "\n"
                                    << after.screen.text();
    }
}

TEST(SimPanel, UnusedCodesChangeNothing)
{
    SimBench bench;
    const Screen before = MustPoll(*bench.link);
    // The codes go out back to back with the clock standing still, so the two polls can be
    // compared byte for byte without any timed screen change between them.
    for (std::uint8_t code : {0, 20, 22, 23, 32, 99, 129, 199, 255})
        SendKey(*bench.link, code);
    const Screen after = MustPoll(*bench.link);
    EXPECT_EQ(after.frame, before.frame);
    EXPECT_EQ(after.status, before.status);
}

TEST(SimPanel, LampsFollowTheState)
{
    SimBench bench;
    Link &link = *bench.link;
    // A lit lamp is a cleared bit in the status byte. From 0xF8, OP clears 0x10 and gives 0xE8,
    // SET clears 0x20 and gives 0xD8, TUNE clears 0x40 and gives 0xB8, TX clears 0x08 and AL
    // clears 0x80.
    EXPECT_EQ(MustPoll(link).status, 0xF8) << "standby, ON lit only: firmware update allowed";

    SendKey(link, 13);
    EXPECT_EQ(MustPoll(link).status, 0xE8) << "OP lit, TX dark";
    // The second OPERATE returns to standby. The next check covers this: with OP still lit the
    // menu would read 0xC8, not 0xD8.
    SendKey(link, 13);

    SendKey(link, 17);
    EXPECT_EQ(MustPoll(link).status, 0xD8) << "SET lit in the menu";
    SendKey(link, 17);
    EXPECT_EQ(MustPoll(link).status, 0xF8) << "menu left";

    SendKey(link, 9);
    EXPECT_EQ(MustPoll(link).status, 0xB8) << "TUNE lit during the tune run";
    // Just past the end of the run, which takes 2400 ms: the step test below counts 1000 ms as
    // 10/24 of the way.
    bench.clock.advance(2500ms);
    const Screen tuned = MustPoll(link);
    EXPECT_EQ(tuned.status, 0xF8) << "tune run over";
    EXPECT_TRUE(tuned.Contains("L  80  C  75")) << tuned.text();
    EXPECT_TRUE(tuned.Contains("TUNE OK  SWR 1.02")) << tuned.text();
}

TEST(SimPanel, TuneRunMovesTheTunerStepByStep)
{
    SimBench bench;
    for (int i = 0; i < 20; ++i)
        SendKey(*bench.link, 6); // L 103
    SendKey(*bench.link, 9);
    bench.clock.advance(1000ms); // 10/24 of the way from L 103 C 73 to L 80 C 75
    const Screen mid = MustPoll(*bench.link);
    // L has 23 to go down and C has 2 to go up. After 10/24 of the run L is 103 - 9.58 = 93.42,
    // shown as 93, and C is 73 + 0.83 = 73.83, shown as 74.
    EXPECT_TRUE(mid.Contains("L  93  C  74")) << mid.text();
    SendKey(*bench.link, 6); // a tuner key ends the run where it is
    const Screen aborted = MustPoll(*bench.link);
    EXPECT_TRUE(aborted.Contains("TUNE ABORTED")) << aborted.text();
    // The key that aborts the run also does its own work: L+ takes the 93 reached so far to 94,
    // while C stays at 74.
    EXPECT_TRUE(aborted.Contains("L  94  C  74")) << aborted.text();
    EXPECT_EQ(aborted.status, 0xF8);
}

TEST(SimPanel, SetMenuSelectionIsTheInvertedRowAndFollowsTheArrows)
{
    SimBench bench;
    Link &link = *bench.link;
    // Collects the rows that have at least one inverted cell, over the full 40 by 8 character
    // screen. An empty set means that nothing is highlighted.
    auto invertedRows = [](const Screen &s) {
        std::set<int> rows;
        for (int c = 0; c < 40; ++c)
            for (int r = 0; r < 8; ++r)
                if (s.inverted(c, r))
                    rows.insert(r);
        return rows;
    };
    // A mask byte covers one column, with bit r standing for row r. Comparing with a single bit,
    // 0x40 for row 6 say, demands that the row is inverted across all 40 columns and that no other
    // row is.
    auto wholeRowInverted = [](const Screen &s, int row) {
        for (int c = 0; c < 40; ++c)
            if (s.MaskByte(c) != (1u << row))
                return false;
        return true;
    };

    EXPECT_TRUE(invertedRows(MustPoll(link)).empty());
    SendKey(link, 17);
    Screen s = MustPoll(link);
    EXPECT_TRUE(wholeRowInverted(s, 1)) << "first item selected";
    EXPECT_TRUE(s.Row(1).find("TEMPERATURE UNIT") != std::string::npos);

    // The items sit on rows 1 to 6 and the selection wraps both ways: left from row 1 goes to 6,
    // and right from row 6 goes to 1. The walk ends on row 6 because the checks after it work on
    // that item.
    const struct {
        std::uint8_t key;
        int row;
    } walk[] = {{16, 2}, {16, 3}, {15, 2}, {15, 1}, {15, 6}, {16, 1}, {15, 6}};
    for (const auto &w : walk) {
        SendKey(link, w.key);
        s = MustPoll(link);
        EXPECT_TRUE(wholeRowInverted(s, w.row)) << "key " << int(w.key) << " row " << w.row;
    }

    // The last item is DEMO TRAFFIC, off in this bench; L+ switches it on.
    EXPECT_NE(s.Row(6).find("DEMO TRAFFIC"), std::string::npos);
    // Values are right-aligned and end in column 38, so the three letters of OFF start at 36 and
    // the two of ON at 37.
    EXPECT_EQ(s.Row(6).substr(36, 3), "OFF");
    SendKey(link, 6);
    EXPECT_EQ(MustPoll(link).Row(6).substr(37, 2), "ON");

    // SET pressed inside the menu closes it. The highlight must go, the saved message must show,
    // and the SET bit must be back at 1.
    SendKey(link, 17);
    s = MustPoll(link);
    EXPECT_TRUE(invertedRows(s).empty());
    EXPECT_TRUE(s.Contains("SETTINGS SAVED"));
    EXPECT_EQ(s.status, 0xF8);
}

TEST(SimPanel, MenuValuesChangeWithLAndC)
{
    SimBench bench;
    Link &link = *bench.link;
    SendKey(link, 17);
    SendKey(link, 16); // SWR trip level
    SendKey(link, 8);
    SendKey(link, 8);
    EXPECT_TRUE(MustPoll(link).Row(2).find("2.7") != std::string::npos);
    SendKey(link, 16);
    SendKey(link, 16); // contrast
    // L- lowers the value here just as C+ raised the trip level above, so both key pairs edit the
    // selected item. Contrast starts at 5: one step down gives 4, and one step up in the key table
    // gives 6.
    SendKey(link, 5);
    EXPECT_EQ(MustPoll(link).Row(4).substr(38, 1), "4");
    SendKey(link, 13); // any other key leaves the menu and does its own work
    const Screen s = MustPoll(link);
    // OP lit proves that the key was not used up by closing the menu.
    EXPECT_EQ(s.status, 0xE8);
    EXPECT_FALSE(s.Contains("SET MENU"));
}

TEST(SimPanel, CallSignScreenLastsAFewSeconds)
{
    SimBench bench;
    SendKey(*bench.link, 200);
    bench.clock.advance(2900ms);
    EXPECT_TRUE(MustPoll(*bench.link).Contains("N0CALL"));
    // The polls fall at 2.9 s and 3.1 s after the key, so the screen has to end between the two.
    bench.clock.advance(200ms);
    const Screen s = MustPoll(*bench.link);
    EXPECT_FALSE(s.Contains("N0CALL"));
    EXPECT_TRUE(s.Contains("STANDBY"));
}

TEST(SimPanel, DisplayPagesCycle)
{
    SimBench bench;
    // In the order of the presses from the start-up page. Three titles make one round, so the two
    // presses after the loop go past METERS to SYSTEM INFORMATION, where the serial number is
    // looked for.
    const char *titles[] = {"METERS", "SYSTEM INFORMATION", "ALTORA Q7"};
    for (const char *title : titles) {
        SendKey(*bench.link, 12);
        EXPECT_EQ(MustPoll(*bench.link).Row(0).rfind(title, 0), 0u) << title;
    }
    SendKey(*bench.link, 12);
    SendKey(*bench.link, 12);
    EXPECT_TRUE(MustPoll(*bench.link).Contains("SERIAL NO  QSIMLINEAR1"));
}

TEST(SimPanel, OperatingTransmitsInBurstsWithAMovingPowerBar)
{
    SimBench bench({.traffic = true});
    Link &link = *bench.link;
    SendKey(link, 13);
    int txPolls = 0;
    std::set<std::string> readings;
    for (int i = 0; i < 600; ++i) { // one minute in 100 ms steps
        bench.clock.advance(100ms);
        const Screen s = MustPoll(link);
        // While operating, only the TX bit may change. A tune, an alarm or a fall back to standby
        // ends the test at once.
        ASSERT_TRUE(s.status == 0xE8 || s.status == 0xE0) << std::hex << int(s.status);
        if (s.status == 0xE0) {
            ++txPolls;
            // The last five columns of row 3 hold the output reading, padded to the width of "
            // 0W". The set keeps different readings only, so its size shows how much the power
            // moved.
            readings.insert(s.Row(3).substr(35));
            EXPECT_TRUE(s.Contains(" TX ")) << s.text();
            EXPECT_NE(s.cell(3, 3), 129) << "bar start filled while transmitting";
        } else {
            EXPECT_EQ(s.Row(3).substr(35), "   0W");
        }
    }
    // Loose bounds on the time spent transmitting: more than 3 s and less than 40 s of the minute,
    // at 100 ms a poll.
    EXPECT_GT(txPolls, 30);
    EXPECT_LT(txPolls, 400);
    EXPECT_GT(readings.size(), 5u) << "the output follows the speech";
}

TEST(SimPanel, TrafficIsTheSameOnEveryRunAndOffWhenSwitchedOff)
{
    // Runs a fresh bench for 20 s in OPERATE and writes one character per poll, T while
    // transmitting and a dot for any other status, so that whole runs compare as strings.
    auto trace = [](bool traffic) {
        SimBench bench({.traffic = traffic});
        SendKey(*bench.link, 13);
        std::string statuses;
        for (int i = 0; i < 200; ++i) {
            bench.clock.advance(100ms);
            statuses.push_back(MustPoll(*bench.link).status == 0xE0 ? 'T' : '.');
        }
        return statuses;
    };
    const std::string first = trace(true);
    EXPECT_EQ(first, trace(true));
    // Without a T in the trace, the comparison above would also pass on two runs that never
    // transmitted.
    EXPECT_NE(first.find('T'), std::string::npos);
    EXPECT_EQ(trace(false), std::string(200, '.'));
}

TEST(SimPanel, BadTuningTripsTheSwrAlarmUntilAKeyIsPressed)
{
    SimBench bench({.traffic = true});
    Link &link = *bench.link;
    for (int i = 0; i < 60; ++i)
        SendKey(link, 6); // far off the tuned point: SWR near 3
    SendKey(link, 13);
    Screen s = MustPoll(link);
    // Stops as soon as the AL bit drops to 0, or after 30 s. If no alarm came in that time, the
    // ASSERT after the loop fails.
    for (int i = 0; i < 300 && (s.status & 0x80); ++i) {
        bench.clock.advance(100ms);
        s = MustPoll(link);
    }
    // 0x78 also has the 0x10 bit back at 1: the alarm has taken the amplifier out of OPERATE.
    ASSERT_EQ(s.status, 0x78) << "AL lit, back in standby";
    EXPECT_TRUE(s.inverted(0, 7));
    EXPECT_TRUE(s.Contains("SWR ALARM")) << s.text();
    EXPECT_TRUE(s.Contains("STANDBY"));
    SendKey(link, 9); // acknowledged by any key; TUNE then cures it
    // One press does both jobs: the AL bit is back at 1 and the TUNE bit is cleared.
    EXPECT_EQ(MustPoll(link).status, 0xB8);
}

TEST(SimPanel, OffViaKeyOnViaTheModemLineSequence)
{
    SimBench bench;
    Link &link = *bench.link;
    SendKey(link, 3); // 18 MHz, kept while off
    SendKey(link, 10);
    EXPECT_EQ(PollOnce(link).bytesRead, 0u) << "off: no answer";
    SendKey(link, 13);
    EXPECT_EQ(PollOnce(link).bytesRead, 0u) << "keys do nothing while off";

    // Too short a pulse does nothing.
    link.clearDtr();
    link.setRts();
    // 100 ms is below the shortest pulse that counts. A default bench accepts 600 ms in the next
    // test, so its limit lies between the two.
    bench.clock.advance(100ms);
    link.setDtr();
    link.clearRts();
    EXPECT_EQ(PollOnce(link).bytesRead, 0u);

    // DTR low and RTS high for a second, then back: on, with the start-up screen.
    link.clearDtr();
    link.setRts();
    bench.clock.advance(1000ms);
    link.setDtr();
    link.clearRts();
    Screen s = MustPoll(link);
    EXPECT_TRUE(s.Contains("ALTORA Q7 LINEAR AMPLIFIER")) << s.text();
    EXPECT_TRUE(s.Contains("FIRMWARE 1.00"));
    EXPECT_EQ(s.status, 0xF8);
    bench.clock.advance(2000ms);
    s = MustPoll(link);
    EXPECT_TRUE(s.Contains("STANDBY")) << s.text();
    // The band chosen before switching off survives the power cycle; a fresh bench starts on 14
    // MHz.
    EXPECT_TRUE(s.Contains("BAND 18MHz"));

    // The sequence while on changes nothing.
    link.clearDtr();
    link.setRts();
    bench.clock.advance(1000ms);
    link.setDtr();
    link.clearRts();
    // s is the screen from before the sequence. The whole frame must be the same, so neither a
    // restart nor a start-up screen may appear.
    EXPECT_EQ(MustPoll(link).frame, s.frame);
}

TEST(SimPanel, PowerOnPulseMayEndThroughEitherIntermediateState)
{
    // The two lines cannot change at the same instant. Raising DTR first passes through both high,
    // dropping RTS first passes through both low, and either way must count as the end of the
    // pulse.
    for (bool dtrFirst : {true, false}) {
        SimBench bench({.poweredOn = false});
        Link &link = *bench.link;
        EXPECT_EQ(PollOnce(link).bytesRead, 0u);
        link.clearDtr();
        link.setRts();
        bench.clock.advance(600ms);
        if (dtrFirst) {
            link.setDtr();
            link.clearRts();
        } else {
            link.clearRts();
            link.setDtr();
        }
        EXPECT_EQ(PollOnce(link).verdict, Verdict::Good) << "DTR first: " << dtrFirst;
    }
}

TEST(SimPanel, ConnectingNeverSwitchesOn)
{
    // With a minimum of 0 ms, even the briefest moment of DTR low and RTS high would count as a
    // power-on pulse. Connecting must therefore not pass through that state at all.
    SimBench bench({.poweredOn = false, .minPowerPulse = 0ms});
    Link &link = *bench.link;
    // The bench hands over an open link, so it is closed first to let the connect sequence run
    // from the beginning on an amplifier that is off.
    ASSERT_EQ(link.close(), FT_OK);
    ConnectLikeTheTerminal(link);
    EXPECT_EQ(PollOnce(link).bytesRead, 0u);
}
