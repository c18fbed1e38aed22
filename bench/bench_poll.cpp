// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// One complete good poll exchange over an in-memory link that answers at once.
#include "core/protocol/frames.h"
#include "core/session/poll_cycle.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Answers every query with the same screen; no locking, no waiting.
class InstantAmplifier : public Link
{
public:
    InstantAmplifier()
    {
        std::vector<std::uint8_t> screen(360);
        for (std::size_t i = 0; i < screen.size(); ++i)
            screen[i] = static_cast<std::uint8_t>(i % 96);
        // Built once, outside the timed loop, so the cost of framing the answer is not measured.
        m_answer = frame::responseFrame(0xF8, screen);
    }
    FT_STATUS open(int) override { return FT_OK; }
    FT_STATUS close() override { return FT_OK; }
    bool isOpen() const override { return true; }
    // Empties the unread range, so reads return zero bytes until the next write.
    FT_STATUS purge(std::uint32_t) override
    {
        m_at = m_end = 0;
        return FT_OK;
    }
    // The query's bytes are ignored: any write counts as fully sent and rewinds to the start of
    // the answer, dropping what was unread.
    FT_STATUS write(const std::uint8_t *, std::uint32_t count, std::uint32_t &written) override
    {
        written = count;
        m_at = 0;
        m_end = m_answer.size();
        return FT_OK;
    }
    FT_STATUS read(std::uint8_t *buffer, std::uint32_t count, std::uint32_t &got) override
    {
        // Never waits for the full count: with 10 bytes left, a request for 64 gets 10 and the
        // next gets 0, still with FT_OK.
        got = static_cast<std::uint32_t>(std::min<std::size_t>(count, m_end - m_at));
        std::memcpy(buffer, m_answer.data() + m_at, got);
        m_at += got;
        return FT_OK;
    }

private:
    std::vector<std::uint8_t> m_answer;
    // Unread bytes run from m_at up to m_end; m_at never passes m_end, so the unsigned subtraction
    // in read cannot wrap.
    std::size_t m_at = 0;
    std::size_t m_end = 0;
};

void BM_PollExchange(benchmark::State &state)
{
    InstantAmplifier link;
    for (auto _ : state) {
        const PollOutcome outcome = runPollCycle(link);
        // A failed exchange takes another path, so its time must not count as a good poll.
        if (outcome.kind != PollOutcome::Kind::Screen) {
            state.SkipWithError("exchange did not end with a good frame");
            break;
        }
        // Keeps the optimiser from discarding the otherwise unused result.
        benchmark::DoNotOptimize(outcome.screen.payload.data());
    }
}
BENCHMARK(BM_PollExchange);

} // namespace
