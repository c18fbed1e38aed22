// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Faults ordered by text: the parser's table of good and bad texts, when a plan strikes,
// how it counts recoveries, and what each kind does to the simulated link.
#include "sim/sim_fault_plan.h"
#include "support/sim_test_support.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace simtest;
using sim::FaultKind;
using sim::FaultPlan;
using sim::FaultRule;

namespace {

// Builds the options for a link whose faults come from texts. A text the parser refuses fails the
// test with its reason and is left out, while the remaining texts still go into the list, in the
// order given.
SimLinkOptions InstantWith(std::initializer_list<const char *> faults)
{
    SimLinkOptions o;
    o.pacing = SimPacing::Instant;
    o.traffic = false;
    for (const char *text : faults) {
        std::string why;
        const auto rule = sim::parseFaultRule(text, why);
        EXPECT_TRUE(rule) << text << ": " << why;
        // EXPECT_TRUE does not leave the function, so an empty rule reaches this line and must not
        // be dereferenced.
        if (rule)
            o.faults.push_back(*rule);
    }
    return o;
}

// The query as bytes for Write, for tests that must look at the raw reply or leave the answer
// unread instead of running a whole PollOnce.
Bytes QueryFrame()
{
    const auto query = frame::commandFrame(frame::CodeQuery);
    return Bytes(query.begin(), query.end());
}

} // namespace

// Each row is parsed, compared field by field and turned back into text. Kinds without an amount
// give 0; the others take a default when the text names none, so "garbage" means 32 bytes and
// "noise" 2000 ms.
TEST(FaultText, GoodTextsAndWhatTheyMean)
{
    using When = FaultRule::When;
    const struct {
        const char *text;
        FaultKind kind;
        When when;
        std::uint32_t every;
        double chance;
        // One field serves several units: bytes for garbage, milliseconds for noise and stall,
        // seconds for vanish.
        std::uint32_t amount;
        // The text comes back in a fixed form, not as typed: every or chance first, then the
        // amount, even when it was a default. "garbage:bytes=4096,every=3" returns as
        // "garbage:every=3,bytes=4096", and ".5" as "0.5".
        const char *spelt; // faultRuleText of the result
    } cases[] = {
        {"no-answer", FaultKind::NoAnswer, When::Once, 0, 0, 0, "no-answer"},
        {"broken-sync:every=7", FaultKind::BrokenSync, When::Every, 7, 0, 0, "broken-sync:every=7"},
        {"wrong-length:chance=0.25", FaultKind::WrongLengthCheck, When::Chance, 0, 0.25, 0,
         "wrong-length:chance=0.25"},
        {"wrong-checksum:chance=1", FaultKind::WrongChecksum, When::Chance, 0, 1.0, 0,
         "wrong-checksum:chance=1"},
        {"truncated:every=1000000", FaultKind::Truncated, When::Every, 1000000, 0, 0,
         "truncated:every=1000000"},
        {"wrong-type:chance=.5", FaultKind::WrongType, When::Chance, 0, 0.5, 0,
         "wrong-type:chance=0.5"},
        {"garbage", FaultKind::Garbage, When::Once, 0, 0, 32, "garbage:bytes=32"},
        {"garbage:bytes=4096,every=3", FaultKind::Garbage, When::Every, 3, 0, 4096,
         "garbage:every=3,bytes=4096"},
        {"noise", FaultKind::Noise, When::Once, 0, 0, 2000, "noise:ms=2000"},
        {"stall:ms=250", FaultKind::Stall, When::Once, 0, 0, 250, "stall:ms=250"},
        {"vanish:s=9,chance=0.001", FaultKind::Vanish, When::Chance, 0, 0.001, 9,
         "vanish:chance=0.001,s=9"},
    };
    for (const auto &c : cases) {
        std::string why;
        const auto rule = sim::parseFaultRule(c.text, why);
        // This must be an ASSERT, since the checks below dereference the rule.
        ASSERT_TRUE(rule) << c.text << ": " << why;
        EXPECT_EQ(rule->kind, c.kind) << c.text;
        EXPECT_EQ(rule->when, c.when) << c.text;
        EXPECT_EQ(rule->every, c.every) << c.text;
        EXPECT_DOUBLE_EQ(rule->chance, c.chance) << c.text;
        EXPECT_EQ(rule->amount, c.amount) << c.text;
        EXPECT_EQ(sim::faultRuleText(*rule), c.spelt) << c.text;
    }
}

// A refused text must yield no rule and a reason that quotes the offending part. The rows cover
// the shape of the text, the kind, the range of each number, and options that do not fit the kind
// or each other.
TEST(FaultText, BadTextsAreRefusedWithTheReason)
{
    // The limits are tested one step outside the range: 0 and 600001 for ms, 3601 for s, 4097 for
    // bytes. The value 99999999999 is larger than 32 bits can hold (4294967295), so it must be
    // refused and not wrap round into a number that passes.
    const struct {
        const char *text;
        // Only the beginning of the message, so a row may stop before the list of kinds or
        // options.
        const char *error;
    } cases[] = {
        {"", "a fault is KIND[:option=value,...]; known kinds: no-answer, broken-sync, "
             "wrong-length, wrong-checksum, truncated, wrong-type, garbage, noise, stall, "
             "vanish"},
        {":every=2", "a fault is KIND[:option=value,...]"},
        {"hiccup", "unknown fault kind 'hiccup'; known kinds: no-answer,"},
        {"No-Answer", "unknown fault kind 'No-Answer'"},
        {"stall:", "'stall:' ends with ':' but gives no option"},
        {"stall:ms=5,", "'stall:ms=5,' ends with ','"},
        {"stall:ms", "'ms' is not option=value"},
        {"stall:=5", "'=5' is not option=value"},
        {"stall:ms=0", "ms=0: not a whole number from 1 to 600000"},
        {"stall:ms=600001", "ms=600001: not a whole number from 1 to 600000"},
        {"stall:ms=-1", "ms=-1: not a whole number from 1 to 600000"},
        {"stall:ms=1.5", "ms=1.5: not a whole number"},
        {"stall:ms=", "ms=: not a whole number"},
        {"vanish:s=3601", "s=3601: not a whole number from 1 to 3600"},
        {"garbage:bytes=4097", "bytes=4097: not a whole number from 1 to 4096"},
        {"no-answer:every=0", "every=0: not a whole number from 1 to 1000000"},
        {"no-answer:every=99999999999", "every=99999999999: not a whole number"},
        {"no-answer:chance=0", "chance=0: not a probability above 0 and at most 1"},
        {"no-answer:chance=1.01", "chance=1.01: not a probability"},
        {"no-answer:chance=5%", "chance=5%: not a probability"},
        {"no-answer:chance=.", "chance=.: not a probability"},
        {"no-answer:chance=0.1.2", "chance=0.1.2: not a probability"},
        {"no-answer:ms=5", "no-answer takes no option 'ms'; it takes every, chance"},
        {"stall:s=5", "stall takes no option 's'; it takes every, chance, ms"},
        {"stall:every=2,every=3", "option 'every' is given twice"},
        {"stall:every=2,chance=0.5", "every and chance exclude each other"},
    };
    for (const auto &c : cases) {
        std::string why;
        EXPECT_FALSE(sim::parseFaultRule(c.text, why)) << c.text;
        // Searching backwards from position 0 can match only at position 0, so this is a test for
        // "begins with" and does not accept the text further on in the message.
        EXPECT_EQ(why.rfind(c.error, 0), 0u) << c.text << " gave: " << why;
    }
}

TEST(FaultText, HelpListsEveryKind)
{
    const std::string help = sim::faultKindsHelp();
    // The cast relies on the kinds being numbered from 0 to kFaultKindCount - 1 without a gap.
    for (std::size_t i = 0; i < sim::kFaultKindCount; ++i) {
        const auto name = std::string(sim::faultKindName(static_cast<FaultKind>(i)));
        // The four spaces before and the one after make the name match as an entry of its own, not
        // as a word inside another kind's description.
        EXPECT_NE(help.find("    " + name + " "), std::string::npos) << name;
    }
}

// onResponse is asked once for each answer and returns the faults that strike it. Rules in one
// plan keep separate counts: the plain rule strikes answer 1 and is then used up, while every=3
// strikes answers 3 and 6.
TEST(FaultPlanSchedule, OnceEveryAndChance)
{
    const auto t = FaultPlan::Clock::now();
    std::string why;
    FaultPlan plan(42);
    plan.add(*sim::parseFaultRule("truncated", why));
    plan.add(*sim::parseFaultRule("broken-sync:every=3", why));
    std::vector<std::string> struck;
    // Seven answers go past the second multiple of three, which shows that every=3 repeats and
    // that the one-time fault does not.
    for (int i = 1; i <= 7; ++i) {
        std::string names;
        for (const auto &a : plan.onResponse(t))
            names += std::string(sim::faultKindName(a.kind)) + " ";
        struck.push_back(names);
    }
    EXPECT_EQ(struck, (std::vector<std::string>{"truncated ", "", "broken-sync ", "", "",
                                                "broken-sync ", ""}));

    // A probability strikes about as often as it says, and the same seed strikes alike.
    const auto countStrikes = [&](std::uint64_t seed) {
        // A new plan for each count starts the random sequence from its seed again; going on with
        // the same plan would continue the sequence and give another number.
        FaultPlan chancy(seed);
        chancy.add(*sim::parseFaultRule("wrong-type:chance=0.1", why));
        int n = 0;
        for (int i = 0; i < 10000; ++i)
            n += int(chancy.onResponse(t).size());
        return n;
    };
    // 10000 answers at 0.1 give 1000 strikes on average with a standard deviation of about 30, so
    // the bounds of 800 and 1200 lie more than six deviations away. With a fixed seed the number
    // does not change from run to run.
    const int strikes = countStrikes(7);
    EXPECT_GT(strikes, 800);
    EXPECT_LT(strikes, 1200);
    EXPECT_EQ(countStrikes(7), strikes);
}

// The plan is handed every time point by its caller, so the test plays through 900 ms without
// sleeping. A fault counts as recovered at the second clean answer in a row after its end.
TEST(FaultPlanSchedule, RecoveredAfterTwoCleanAnswersOnceTheFaultHasEnded)
{
    using std::chrono::milliseconds;
    const auto t = FaultPlan::Clock::now();
    std::string why;
    FaultPlan plan;
    plan.add(*sim::parseFaultRule("wrong-checksum", why));
    plan.add(*sim::parseFaultRule("stall:ms=500", why));
    // Both rules strike the first answer, so two faults are pending from here on.
    ASSERT_EQ(plan.onResponse(t).size(), 2u);
    // Here the test does what the link would do: it tells the plan when the lasting fault ends.
    // Until then clean answers do not count for the stall.
    plan.setEnd(FaultKind::Stall, t + milliseconds(500));
    plan.noteResponse(t, false);
    // Clean answers while the stall lasts recover the checksum, not the stall.
    plan.noteResponse(t + milliseconds(100), true);
    plan.noteResponse(t + milliseconds(200), true);
    EXPECT_EQ(plan.recovered(FaultKind::WrongChecksum), 1u);
    EXPECT_EQ(plan.recovered(FaultKind::Stall), 0u);
    EXPECT_EQ(plan.pending(), 1u);
    // A spoiled answer in between starts the count again.
    plan.noteResponse(t + milliseconds(600), true);
    // The clean answer at 600 ms was the first after the stall's end; this spoiled one cancels it,
    // so the answers at 800 and 900 ms are the two that count.
    plan.noteResponse(t + milliseconds(700), false);
    plan.noteResponse(t + milliseconds(800), true);
    EXPECT_EQ(plan.recovered(FaultKind::Stall), 0u);
    plan.noteResponse(t + milliseconds(900), true);
    EXPECT_EQ(plan.recovered(FaultKind::Stall), 1u);
    // Measured from the end of the stall, not from its strike: 900 - 500 = 400 ms. The checksum
    // fault has no set end, so its 200 ms run from the strike.
    EXPECT_EQ(plan.longestRecovery(FaultKind::Stall), milliseconds(400));
    EXPECT_EQ(plan.pending(), 0u);
    // The seven responses are the seven noteResponse calls; the single onResponse call adds none.
    // The last number for each kind is its longest recovery in milliseconds.
    EXPECT_EQ(plan.report(), "responses=7 faults=2 recovered=2 pending=0 wrong-checksum=1/1/200 "
                             "stall=1/1/400");
}

// Every row has a link of its own with a one-time fault. The first poll must meet it, so
// connecting may not use up an answer, and the two good polls that follow complete the recovery.
TEST(SimLinkFaultPlan, ResponseKindsSpoilTheAnswerAsTheirNameSays)
{
    const struct {
        const char *text;
        Verdict verdict;
    } cases[] = {
        {"no-answer", Verdict::LostSync},
        {"broken-sync", Verdict::LostSync},
        {"wrong-length", Verdict::BadLengthCheck},
        {"wrong-checksum", Verdict::BadChecksum},
        {"truncated", Verdict::Short},
        {"wrong-type", Verdict::BadType},
    };
    for (const auto &c : cases) {
        SimLink link("LINEAR_1", InstantWith({c.text}));
        ConnectLikeTheTerminal(link);
        EXPECT_EQ(PollOnce(link).verdict, c.verdict) << c.text;
        EXPECT_EQ(PollOnce(link).verdict, Verdict::Good) << c.text;
        EXPECT_EQ(PollOnce(link).verdict, Verdict::Good) << c.text;
        // The expected text stops before the recovery time, which depends on real time here and
        // differs between runs.
        const std::string counted =
            "responses=3 faults=1 recovered=1 pending=0 " + std::string(c.text) + "=1/1/";
        EXPECT_EQ(link.faultReport().rfind(counted, 0), 0u) << link.faultReport();
    }
}

TEST(SimLinkFaultPlan, GarbageFollowsTheAnswerAndNoiseReplacesIt)
{
    SimLink link("LINEAR_1", InstantWith({"garbage:bytes=40"}));
    ConnectLikeTheTerminal(link);
    // The answer itself is sound; the garbage waits behind it for the next reader.
    EXPECT_EQ(PollOnce(link).verdict, Verdict::Good);
    // The query is written directly because a poll purges first and would throw away the 40 bytes.
    // The one-time rule is spent by now, so the second answer brings no garbage of its own: 371 +
    // 40 = 411 bytes.
    Write(link, QueryFrame());
    EXPECT_EQ(ReadAll(link, 1000).size(), 371u + 40u) << "no purge: the garbage is still there";

    // Noise lasts for a time and not for one answer, so a single strike spoils all three polls
    // below.
    SimLink noisy("LINEAR_1", InstantWith({"noise:ms=1000"}));
    ConnectLikeTheTerminal(noisy);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(PollOnce(noisy).verdict, Verdict::Good) << i;
    // Long enough for a slow sanitizer build to make its three polls inside the noise.
    std::this_thread::sleep_for(1100ms);
    // Two good polls are needed, since one clean answer does not yet count as a recovery.
    EXPECT_EQ(PollOnce(noisy).verdict, Verdict::Good);
    EXPECT_EQ(PollOnce(noisy).verdict, Verdict::Good);
    EXPECT_EQ(noisy.faultsRecovered(FaultKind::Noise), 1u);
}

// The key log is the only witness here: during the stall no screen can show whether the key
// arrived.
TEST(SimLinkFaultPlan, AStalledAmplifierAnswersNothingButHearsKeys)
{
    TempFolder keys;
    SimLinkOptions options = InstantWith({"stall:ms=1000"});
    options.keyLogFolder = keys.path();
    SimLink link("LINEAR_1", options);
    ConnectLikeTheTerminal(link);
    EXPECT_EQ(PollOnce(link).verdict, Verdict::LostSync);
    EXPECT_EQ(SendKey(link, 12), FT_OK);
    // A second silent poll shows that the key did not end the stall.
    EXPECT_EQ(PollOnce(link).verdict, Verdict::LostSync);
    std::this_thread::sleep_for(1100ms);
    EXPECT_EQ(PollOnce(link).verdict, Verdict::Good);
    // A missing log gives an empty string and fails the comparison instead of dereferencing
    // nothing.
    EXPECT_EQ(readWholeFile(keys.file("QSIMLINEAR1.keys")).value_or(""), "12\n");
}

// The fault strikes when an answer is due, so the device is still present while connecting and
// disappears with the first query.
TEST(SimLinkFaultPlan, AVanishedDeviceFailsEveryCallAndIsNotListedUntilItIsBack)
{
    SimLink link("LINEAR_1", InstantWith({"vanish:s=1"}));
    ConnectLikeTheTerminal(link);
    Write(link, QueryFrame());
    std::uint8_t byte = 0;
    std::uint32_t got = 0;
    EXPECT_EQ(link.read(&byte, 1, got), FT_IO_ERROR);
    EXPECT_EQ(link.purge(FT_PURGE_RX), FT_IO_ERROR);
    // Starts at 9 so that the 0 below must have been written by the call. Listing devices succeeds
    // even now; it just finds none.
    std::uint32_t count = 9;
    EXPECT_EQ(link.createDeviceInfoList(count), FT_OK);
    EXPECT_EQ(count, 0u);
    // Closing still works on a vanished device, and the link has to be closed before it can be
    // opened again below.
    EXPECT_EQ(link.close(), FT_OK);
    EXPECT_EQ(link.openBySerialNumber("QSIMLINEAR1"), FT_DEVICE_NOT_FOUND);

    std::this_thread::sleep_for(1100ms);
    EXPECT_EQ(link.createDeviceInfoList(count), FT_OK);
    EXPECT_EQ(count, 1u);
    // The device coming back does not restore the old connection; it must be opened and set up
    // anew.
    ConnectLikeTheTerminal(link);
    EXPECT_EQ(PollOnce(link).verdict, Verdict::Good);
    EXPECT_EQ(PollOnce(link).verdict, Verdict::Good);
    EXPECT_EQ(link.faultsRecovered(FaultKind::Vanish), 1u);
}

// Semicolons and blanks both separate faults, and "; " leaves no empty entry between them. One
// unreadable fault costs only itself: its reason goes to the warnings and the two others stay in
// their order.
TEST(SimLinkFaultPlan, TheEnvironmentOrdersFaultsAndNotesTheOnesItCannotRead)
{
    ::setenv("QUORVEL_SIM_FAULTS", "wrong-type:every=2; stall:ms=0 noise:ms=100", 1);
    std::string warnings;
    // The variable is read during this call, so it can be removed before the first assertion that
    // might leave the test.
    const SimLinkOptions options = simLinkOptionsFromEnvironment(&warnings);
    ::unsetenv("QUORVEL_SIM_FAULTS");
    ASSERT_EQ(options.faults.size(), 2u);
    EXPECT_EQ(sim::faultRuleText(options.faults[0]), "wrong-type:every=2");
    EXPECT_EQ(sim::faultRuleText(options.faults[1]), "noise:ms=100");
    EXPECT_EQ(warnings,
              "QUORVEL_SIM_FAULTS: ms=0: not a whole number from 1 to 600000; left out\n");
}
