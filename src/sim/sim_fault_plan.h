// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Faults ordered by text, for people and scripts rather than tests: `KIND[:option=value,...]`
// strikes once (the next response), every N responses, or with a probability at every
// response. The plan also watches what follows each fault and counts the recoveries: a fault
// is recovered from once, after it has ended, two clean responses in a row have gone out
// (the second query shows that the terminal took the first answer and polled again).
//
// Kinds and their own options:
//   no-answer, broken-sync, wrong-length, wrong-checksum, truncated, wrong-type
//                 the response is spoiled that way (sim_faults.h)
//   garbage       bytes=N  random bytes after the response, between frames (default 32)
//   noise         ms=M     for M ms every answer is random bytes (default 2000)
//   stall         ms=M     for M ms the amplifier answers nothing; keys still arrive
//                          (default 3000)
//   vanish        s=M      the device is gone for M s and comes back (default 5)
// Every kind takes every=N (1 to 1000000) or chance=P (above 0, at most 1); neither is once.
#pragma once

#include "sim/sim_faults.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class FaultKind {
    NoAnswer,
    BrokenSync,
    WrongLengthCheck,
    WrongChecksum,
    Truncated,
    WrongType,
    Garbage,
    Noise,
    Stall,
    Vanish,
    Count
};
inline constexpr std::size_t kFaultKindCount = static_cast<std::size_t>(FaultKind::Count);

// The name used in fault texts and reports ("wrong-checksum").
std::string_view faultKindName(FaultKind kind);
// The response fault a kind stands for, if it is one.
std::optional<ResponseFault> responseFaultOf(FaultKind kind);

struct FaultRule {
    enum class When { Once, Every, Chance };
    FaultKind kind = FaultKind::NoAnswer;
    When when = When::Once;
    std::uint32_t every = 0;  // When::Every
    double chance = 0;        // When::Chance
    std::uint32_t amount = 0; // garbage: bytes; noise, stall: ms; vanish: s; else 0
};

// Reads a fault text. Nothing when it is not one; then `error` says why, in a sentence.
std::optional<FaultRule> parseFaultRule(std::string_view text, std::string &error);
// The text that parses back to `rule`, with every option spelt out.
std::string faultRuleText(const FaultRule &rule);
// One line a kind, for help texts.
std::string faultKindsHelp();

// What strikes one response.
struct FaultAction {
    FaultKind kind;
    std::uint32_t amount;
};

class FaultPlan
{
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    explicit FaultPlan(std::uint64_t seed = 1);

    void add(const FaultRule &rule);
    void clear();

    // Called for each screen response about to go out at `now`: the faults that strike it,
    // in the order of the plan. Once-faults are used up.
    std::vector<FaultAction> onResponse(TimePoint now);
    // A fault whose effect lasts (noise, stall, vanish) ends at `end`; recovery is counted
    // from there. Instant faults end when they strike.
    void setEnd(FaultKind kind, TimePoint end);
    // Each response that went out, and whether it was clean (no fault struck it, no noise
    // or stall was in force).
    void noteResponse(TimePoint now, bool clean);

    std::uint64_t responses() const { return m_responses; }
    std::uint64_t struck(FaultKind kind) const { return m_struck[index(kind)]; }
    std::uint64_t recovered(FaultKind kind) const { return m_recovered[index(kind)]; }
    std::uint64_t pending() const { return m_pending.size(); }
    std::uint64_t struckTotal() const;
    std::uint64_t recoveredTotal() const;
    // The longest time from a fault's end to its recovery, per kind.
    std::chrono::milliseconds longestRecovery(FaultKind kind) const
    {
        return m_longest[index(kind)];
    }
    // "responses=N faults=N recovered=N pending=N" and, per kind that struck,
    // " KIND=struck/recovered/longest-ms".
    std::string report() const;

    // Random bytes for garbage and noise, from the plan's own generator.
    std::vector<std::uint8_t> randomBytes(std::size_t count);

private:
    static std::size_t index(FaultKind kind) { return static_cast<std::size_t>(kind); }
    struct Entry {
        FaultRule rule;
        std::uint64_t seen = 0; // responses since the entry was added
    };
    struct Pending {
        FaultKind kind;
        TimePoint end;
        int cleanAfterEnd; // clean responses in a row since the end
    };

    std::vector<Entry> m_entries;
    std::vector<Pending> m_pending;
    std::mt19937_64 m_random;
    std::uint64_t m_responses = 0;
    std::array<std::uint64_t, kFaultKindCount> m_struck{};
    std::array<std::uint64_t, kFaultKindCount> m_recovered{};
    std::array<std::chrono::milliseconds, kFaultKindCount> m_longest{};
};

} // namespace sim
