// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "sim/sim_fault_plan.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace sim {

namespace {

// Turns fault descriptions into rules, decides at each response which of them strike, and measures
// how soon clean traffic returns. One table of kinds drives the parser, the help text and the
// report. A parsed rule goes to FaultPlan::add; onResponse then returns the faults to carry out
// and opens a pending entry for each. The caller may move the end of a lasting fault with setEnd,
// and reports responses through noteResponse, which closes entries once traffic has recovered.
struct KindInfo {
    FaultKind kind;
    std::string_view name;
    std::string_view amountOption; // "" when the kind takes none
    std::uint32_t defaultAmount;
    std::uint32_t maxAmount;
    std::string_view help;
};

// The rows must stand in the order of the FaultKind values, because info uses the kind as an
// index. The static_assert below checks only the number of rows, so two swapped rows would still
// compile.
constexpr KindInfo kKinds[] = {
    {FaultKind::NoAnswer, "no-answer", "", 0, 0, "the query goes unanswered"},
    {FaultKind::BrokenSync, "broken-sync", "", 0, 0, "the first sync byte is wrong"},
    {FaultKind::WrongLengthCheck, "wrong-length", "", 0, 0,
     "the length check is not the length's complement"},
    {FaultKind::WrongChecksum, "wrong-checksum", "", 0, 0, "the checksum does not match"},
    {FaultKind::Truncated, "truncated", "", 0, 0, "the response stops half-way"},
    {FaultKind::WrongType, "wrong-type", "", 0, 0, "frame type 2 with a matching checksum"},
    {FaultKind::Garbage, "garbage", "bytes", 32, 4096,
     "bytes=N random bytes after the response (default 32)"},
    {FaultKind::Noise, "noise", "ms", 2000, 600000,
     "ms=M every answer is random bytes for M ms (default 2000)"},
    {FaultKind::Stall, "stall", "ms", 3000, 600000,
     "ms=M no answer at all for M ms, keys still arrive (default 3000)"},
    {FaultKind::Vanish, "vanish", "s", 5, 3600,
     "s=M the device is gone for M s, then back (default 5)"},
};
static_assert(std::size(kKinds) == kFaultKindCount);

constexpr std::uint32_t kMaxEvery = 1000000;

const KindInfo &info(FaultKind kind)
{
    return kKinds[static_cast<std::size_t>(kind)];
}

std::string kindList()
{
    std::string list;
    for (const KindInfo &k : kKinds)
        list += (list.empty() ? "" : ", ") + std::string(k.name);
    return list;
}

std::optional<std::uint32_t> wholeNumber(std::string_view text, std::uint32_t low,
                                         std::uint32_t high)
{
    // from_chars takes no sign or leading space for an unsigned type and reports overflow through
    // ec. Comparing end with the end of the text refuses trailing characters, as in 5x. Both
    // bounds are inclusive.
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low
        || value > high)
        return std::nullopt;
    return value;
}

std::optional<double> probability(std::string_view text)
{
    // from_chars for double is not in every standard library this builds with: digits, one
    // dot, digits, read by hand.
    double value = 0;
    // Zero until the dot is seen, then the place value of the last digit read. For 0.25 it goes 1,
    // 0.1, 0.01 and value becomes 0.2, then 0.25. A second dot finds it nonzero and is refused.
    double scale = 0;
    bool digits = false;
    for (char c : text) {
        if (c == '.' && scale == 0) {
            scale = 1;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (scale == 0) {
                value = value * 10 + (c - '0');
            } else {
                scale /= 10;
                value += (c - '0') * scale;
            }
        } else {
            return std::nullopt;
        }
    }
    // The digits flag refuses empty text and a lone dot, while .5 and 1. are accepted.
    if (!digits || value <= 0 || value > 1)
        return std::nullopt;
    return value;
}

} // namespace

std::string_view faultKindName(FaultKind kind)
{
    return info(kind).name;
}

std::optional<ResponseFault> responseFaultOf(FaultKind kind)
{
    switch (kind) {
    case FaultKind::NoAnswer:
        return ResponseFault::NoAnswer;
    case FaultKind::BrokenSync:
        return ResponseFault::BrokenSync;
    case FaultKind::WrongLengthCheck:
        return ResponseFault::WrongLengthCheck;
    case FaultKind::WrongChecksum:
        return ResponseFault::WrongChecksum;
    case FaultKind::Truncated:
        return ResponseFault::Truncated;
    case FaultKind::WrongType:
        return ResponseFault::WrongType;
    // Garbage, noise, stall and vanish are not damage done to a single response, so the caller has
    // to handle them by kind and amount.
    default:
        return std::nullopt;
    }
}

// Returns a rule only when the whole text is valid; otherwise error says why. For example,
// garbage:bytes=64,every=10 gives amount 64, every 10 and When::Every, while plain garbage gives
// the default 32 and When::Once.
std::optional<FaultRule> parseFaultRule(std::string_view text, std::string &error)
{
    const std::size_t colon = text.find(':');
    // Without a colon, find returns npos and substr takes the whole text as the name.
    const std::string_view name = text.substr(0, colon);
    if (name.empty()) {
        error = "a fault is KIND[:option=value,...]; known kinds: " + kindList();
        return std::nullopt;
    }
    const auto found = std::find_if(std::begin(kKinds), std::end(kKinds),
                                    [&](const KindInfo &k) { return k.name == name; });
    if (found == std::end(kKinds)) {
        error = "unknown fault kind '" + std::string(name) + "'; known kinds: " + kindList();
        return std::nullopt;
    }
    FaultRule rule;
    rule.kind = found->kind;
    rule.amount = found->defaultAmount;
    const std::string allowed =
        "every, chance"
        + (found->amountOption.empty() ? "" : ", " + std::string(found->amountOption));
    std::vector<std::string_view> seen;
    std::string_view rest =
        colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    if (colon != std::string_view::npos && rest.empty()) {
        error = "'" + std::string(text) + "' ends with ':' but gives no option";
        return std::nullopt;
    }
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        // A trailing comma leaves rest empty, which would end the loop as if the list were
        // complete, so it is caught here. An empty item between two commas fails the option=value
        // test instead.
        if (comma != std::string_view::npos && rest.empty()) {
            error = "'" + std::string(text) + "' ends with ','";
            return std::nullopt;
        }
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos || equals == 0) {
            error = "'" + std::string(item) + "' is not option=value";
            return std::nullopt;
        }
        const std::string_view option = item.substr(0, equals);
        const std::string_view value = item.substr(equals + 1);
        // Checked before the option is interpreted, so a repeated unknown option was already
        // refused the first time.
        if (std::find(seen.begin(), seen.end(), option) != seen.end()) {
            error = "option '" + std::string(option) + "' is given twice";
            return std::nullopt;
        }
        seen.push_back(option);
        if (option == "every") {
            const auto n = wholeNumber(value, 1, kMaxEvery);
            if (!n) {
                error = "every=" + std::string(value) + ": not a whole number from 1 to "
                        + std::to_string(kMaxEvery);
                return std::nullopt;
            }
            rule.every = *n;
        } else if (option == "chance") {
            const auto p = probability(value);
            if (!p) {
                error = "chance=" + std::string(value)
                        + ": not a probability above 0 and at most 1 (such as 0.05)";
                return std::nullopt;
            }
            rule.chance = *p;
        } else if (!found->amountOption.empty() && option == found->amountOption) {
            const auto n = wholeNumber(value, 1, found->maxAmount);
            if (!n) {
                error = std::string(option) + "=" + std::string(value)
                        + ": not a whole number from 1 to " + std::to_string(found->maxAmount);
                return std::nullopt;
            }
            rule.amount = *n;
        } else {
            error = std::string(name) + " takes no option '" + std::string(option) + "'; it takes "
                    + allowed;
            return std::nullopt;
        }
    }
    // Zero can stand for not given, because wholeNumber starts at 1 here and probability refuses
    // 0.
    if (rule.every != 0 && rule.chance != 0) {
        error = "every and chance exclude each other";
        return std::nullopt;
    }
    rule.when = rule.every != 0    ? FaultRule::When::Every
                : rule.chance != 0 ? FaultRule::When::Chance
                                   : FaultRule::When::Once;
    return rule;
}

// Writes a rule in the form parseFaultRule reads. The amount is written even when it is the
// default, so stall becomes stall:ms=3000; a rule that strikes once gets no timing option.
std::string faultRuleText(const FaultRule &rule)
{
    std::string text(faultKindName(rule.kind));
    std::vector<std::string> options;
    if (rule.when == FaultRule::When::Every)
        options.push_back("every=" + std::to_string(rule.every));
    if (rule.when == FaultRule::When::Chance) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.6g", rule.chance);
        options.push_back(std::string("chance=") + buffer);
    }
    if (!info(rule.kind).amountOption.empty())
        options.push_back(std::string(info(rule.kind).amountOption) + "="
                          + std::to_string(rule.amount));
    for (std::size_t i = 0; i < options.size(); ++i)
        text += (i == 0 ? ":" : ",") + options[i];
    return text;
}

std::string faultKindsHelp()
{
    std::string help;
    for (const KindInfo &k : kKinds) {
        std::string line = "    " + std::string(k.name);
        // Pads the names so the help texts line up. A name of more than 15 characters would be
        // cut, as four columns are the indent; the longest now has 14.
        line.resize(20, ' ');
        help += line + std::string(k.help) + "\n";
    }
    return help;
}

FaultPlan::FaultPlan(std::uint64_t seed)
    : m_random(seed)
{
}

void FaultPlan::add(const FaultRule &rule)
{
    m_entries.push_back({rule, 0});
}

void FaultPlan::clear()
{
    m_entries.clear();
}

// Rules are judged independently, so several can strike one response; their actions come back in
// the order the rules were added.
std::vector<FaultAction> FaultPlan::onResponse(TimePoint now)
{
    std::vector<FaultAction> actions;
    for (Entry &entry : m_entries) {
        ++entry.seen;
        bool strikes = false;
        switch (entry.rule.when) {
        case FaultRule::When::Once:
            strikes = true;
            break;
        case FaultRule::When::Every:
            // seen counts from when this rule was added, so every=3 strikes at its third and sixth
            // response. The divisor must not be zero, which parseFaultRule ensures.
            strikes = entry.seen % entry.rule.every == 0;
            break;
        case FaultRule::When::Chance:
            // The draw is below 1, so a chance of 1 strikes each time.
            strikes = std::uniform_real_distribution<double>(0, 1)(m_random) < entry.rule.chance;
            break;
        }
        if (!strikes)
            continue;
        actions.push_back({entry.rule.kind, entry.rule.amount});
        ++m_struck[index(entry.rule.kind)];
        // The end starts as the present moment; a lasting fault needs setEnd to move it later.
        m_pending.push_back({entry.rule.kind, now, 0});
    }
    // One-time rules have all struck by now. They are removed after the loop, since erasing inside
    // it would disturb the iteration.
    std::erase_if(m_entries, [](const Entry &e) { return e.rule.when == FaultRule::When::Once; });
    return actions;
}

void FaultPlan::setEnd(FaultKind kind, TimePoint end)
{
    // Searches from the newest entry, so an earlier fault of the same kind that is still pending
    // keeps its own end. Without a match nothing changes.
    for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it) {
        if (it->kind == kind) {
            it->end = end;
            return;
        }
    }
}

void FaultPlan::noteResponse(TimePoint now, bool clean)
{
    ++m_responses;
    // Recovery takes two clean responses at or after the end, with no bad one between; a bad
    // response sets the count of each pending fault back to zero. With the end at 5000 ms, a clean
    // response at 4900 does not count, 5100 is the first and 5300 the second, so the recovery time
    // is 300 ms.
    std::erase_if(m_pending, [&](Pending &p) {
        if (!clean) {
            p.cleanAfterEnd = 0;
            return false;
        }
        if (now < p.end || ++p.cleanAfterEnd < 2)
            return false;
        const std::size_t i = index(p.kind);
        ++m_recovered[i];
        m_longest[i] = std::max(m_longest[i],
                                std::chrono::duration_cast<std::chrono::milliseconds>(now - p.end));
        return true;
    });
}

std::uint64_t FaultPlan::struckTotal() const
{
    std::uint64_t total = 0;
    for (auto n : m_struck)
        total += n;
    return total;
}

std::uint64_t FaultPlan::recoveredTotal() const
{
    std::uint64_t total = 0;
    for (auto n : m_recovered)
        total += n;
    return total;
}

std::string FaultPlan::report() const
{
    std::string text = "responses=" + std::to_string(m_responses)
                       + " faults=" + std::to_string(struckTotal())
                       + " recovered=" + std::to_string(recoveredTotal())
                       + " pending=" + std::to_string(m_pending.size());
    // Each kind that has struck is listed as struck/recovered/longest recovery in milliseconds:
    // stall=2/1/300 means two stalls, one recovered, after 300 ms.
    for (const KindInfo &k : kKinds) {
        const std::size_t i = index(k.kind);
        if (m_struck[i] == 0)
            continue;
        text += " " + std::string(k.name) + "=" + std::to_string(m_struck[i]) + "/"
                + std::to_string(m_recovered[i]) + "/" + std::to_string(m_longest[i].count());
    }
    return text;
}

std::vector<std::uint8_t> FaultPlan::randomBytes(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    for (auto &b : bytes)
        b = static_cast<std::uint8_t>(m_random());
    return bytes;
}

} // namespace sim
