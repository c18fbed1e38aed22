// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Helpers for driving the simulated amplifier through the Link interface
// exactly as the terminal does, with a clock the test moves by hand.
#pragma once

#include "core/protocol/frames.h"
#include "sim/sim_link.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simtest {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// The amplifier's time, moved only by the test; safe to read from any thread.
class ManualClock
{
public:
    std::chrono::steady_clock::time_point Now() const
    {
        return m_base + std::chrono::nanoseconds(m_offsetNs.load());
    }
    void advance(std::chrono::milliseconds d)
    {
        m_offsetNs += std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    }

private:
    const std::chrono::steady_clock::time_point m_base = std::chrono::steady_clock::now();
    std::atomic<std::int64_t> m_offsetNs{0};
};

// One decoded screen response.
struct Screen {
    std::uint8_t status = 0;
    std::array<std::uint8_t, frame::kDisplayFrameSize> frame{};

    std::uint8_t cell(int column, int row) const { return frame[row * 40 + column]; }
    bool inverted(int column, int row) const { return (frame[320 + column] >> row) & 1u; }
    std::uint8_t MaskByte(int column) const { return frame[320 + column]; }
    // Printable codes back to ASCII; graphic codes become '\x7f'.
    std::string Row(int row) const;
    std::string text() const;
    bool Contains(std::string_view wanted) const
    {
        return text().find(wanted) != std::string::npos;
    }
};

enum class Verdict { Good, LostSync, BadLengthCheck, BadType, Short, BadChecksum };

struct PollResult {
    Verdict verdict = Verdict::LostSync;
    Screen screen;
    std::size_t bytesRead = 0;
};

// One poll exchange done by hand: purge what was received, write the query,
// read the response in pieces and check it with the frame functions.
PollResult PollOnce(Link &link);
// The screen of a good response; fails the test otherwise.
Screen MustPoll(Link &link);

// Reads until `count` bytes have arrived or a read brings none.
Bytes ReadAll(Link &link, std::size_t count);
FT_STATUS Write(Link &link, const Bytes &bytes);
FT_STATUS SendKey(Link &link, std::uint8_t code);

// Opens and configures the link as the connect procedure does, with a short
// read time-out so that silence costs little.
void ConnectLikeTheTerminal(Link &link, std::uint32_t readTimeoutMs = 60);

struct SimFixtureOptions {
    bool poweredOn = true;
    bool traffic = false;
    std::chrono::milliseconds minPowerPulse{500};
};

// An instant-paced simulated amplifier on a hand-moved clock, connected.
struct SimBench {
    explicit SimBench(SimFixtureOptions o = {}, const std::string &name = "LINEAR_1");
    ManualClock clock;
    std::unique_ptr<SimLink> link;
};

} // namespace simtest
