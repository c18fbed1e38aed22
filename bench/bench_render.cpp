// Cost of drawing one full DisplayFrame (320 cells, 20,480 pixel writes) into the image.
#include "core/lcd/screen_painter.h"
#include "core/session/poll_cycle.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

void BM_RenderDisplayFrame(benchmark::State &st)
{
    // Two different frames in turn, so the equal-frame shortcut never skips the work.
    std::array<PollState, 2> states;
    for (std::size_t f = 0; f < states.size(); ++f) {
        for (std::size_t i = 0; i < 320; ++i)
            states[f].receiveArea[i] = std::uint8_t(i * 7 + 3 + f);
        for (std::size_t column = 0; column < 40; ++column)
            states[f].receiveArea[320 + column] = std::uint8_t(column * 53 + 11 * f);
        states[f].statusFlags = 0xF8;
    }
    LcdBitmap bitmap;
    bitmap.setCurrentColours(OnlineBackColour, InkColour);
    bitmap.clearLcd();
    const RenderHooks hooks; // no window: only the image work is measured

    std::size_t next = 0;
    std::int64_t drawn = 0;
    for (auto _ : st) {
        PollState &state = states[next];
        next ^= 1;
        state.frameReady = true;
        drawn += paintReadyFrame(state, bitmap, hooks);
        benchmark::DoNotOptimize(bitmap.data());
        benchmark::ClobberMemory();
    }
    if (drawn != std::int64_t(st.iterations()))
        st.SkipWithError("a frame was skipped; the benchmark would measure nothing");
    st.SetItemsProcessed(st.iterations() * 320);
}

} // namespace

BENCHMARK(BM_RenderDisplayFrame);

BENCHMARK_MAIN();
