// One complete good poll exchange over an in-memory link that answers at once.
#include "frame.h"
#include "poll_exchange.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Answers every query with the same screen; no locking, no waiting.
class InstantAmplifier : public Link {
public:
    InstantAmplifier()
    {
        std::vector<std::uint8_t> screen(360);
        for (std::size_t i = 0; i < screen.size(); ++i)
            screen[i] = static_cast<std::uint8_t>(i % 96);
        m_answer = frame::ResponseFrame(0xF8, screen);
    }
    FT_STATUS FT_CreateDeviceInfoList(std::uint32_t &count) override { count = 1; return FT_OK; }
    FT_STATUS FT_GetDeviceInfoDetail(std::uint32_t, FtDeviceInfo &) override { return FT_OK; }
    FT_STATUS FT_Open(int) override { return FT_OK; }
    FT_STATUS FT_OpenEx(const std::string &) override { return FT_OK; }
    FT_STATUS FT_Close() override { return FT_OK; }
    bool IsOpen() const override { return true; }
    FT_STATUS OperationA(std::uint32_t) override { return FT_OK; }
    FT_STATUS FT_ResetDevice() override { return FT_OK; }
    FT_STATUS FT_SetBaudRate(std::uint32_t) override { return FT_OK; }
    FT_STATUS FT_SetDataCharacteristics(std::uint8_t, std::uint8_t, std::uint8_t) override { return FT_OK; }
    FT_STATUS FT_SetFlowControl(std::uint16_t, std::uint8_t, std::uint8_t) override { return FT_OK; }
    FT_STATUS FT_SetTimeouts(std::uint32_t, std::uint32_t) override { return FT_OK; }
    FT_STATUS FT_SetDtr() override { return FT_OK; }
    FT_STATUS FT_ClrDtr() override { return FT_OK; }
    FT_STATUS FT_SetRts() override { return FT_OK; }
    FT_STATUS FT_ClrRts() override { return FT_OK; }
    FT_STATUS FT_Purge(std::uint32_t) override { m_at = m_end = 0; return FT_OK; }
    FT_STATUS FT_Write(const std::uint8_t *, std::uint32_t count, std::uint32_t &written) override
    {
        written = count;
        m_at = 0;
        m_end = m_answer.size();
        return FT_OK;
    }
    FT_STATUS FT_Read(std::uint8_t *buffer, std::uint32_t count, std::uint32_t &got) override
    {
        got = static_cast<std::uint32_t>(std::min<std::size_t>(count, m_end - m_at));
        std::memcpy(buffer, m_answer.data() + m_at, got);
        m_at += got;
        return FT_OK;
    }
    FT_STATUS OperationB() override { return FT_OK; }
    void InterruptReads(bool) override {}

private:
    std::vector<std::uint8_t> m_answer;
    std::size_t m_at = 0;
    std::size_t m_end = 0;
};

void BM_PollExchange(benchmark::State &state)
{
    InstantAmplifier link;
    PollState poll;
    std::string error;
    for (auto _ : state) {
        tmrQueryTimer(link, poll, error);
        if (!poll.frameReady) {
            state.SkipWithError("exchange did not end with a good frame");
            break;
        }
        poll.frameReady = false;
        benchmark::DoNotOptimize(poll.receiveArea.data());
    }
}
BENCHMARK(BM_PollExchange);

} // namespace
