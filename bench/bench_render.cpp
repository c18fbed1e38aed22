// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Cost of drawing one new screen into the image, next to the cost of copying the whole
// image once, so that the two figures come from the same run:
//
//   ./build/bench/bench_protocol --benchmark_filter='Render|Memcpy' --benchmark_repetitions=5
#include "core/lcd/screen_painter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using Frame = std::array<std::uint8_t, LcdBitmap::DisplayFrameSize>;

// Two screens that differ in every one of the 320 cells, in every inverse-mask byte and
// in the status byte, so that nothing of the last frame can be reused.
std::array<Frame, 2> TwoDifferentFrames()
{
    std::array<Frame, 2> frames{};
    for (std::size_t f = 0; f < frames.size(); ++f) {
        for (std::size_t i = 0; i < 320; ++i)
            frames[f][i] = std::uint8_t(i * 7 + 3 + f);
        for (std::size_t column = 0; column < 40; ++column)
            frames[f][320 + column] = std::uint8_t(column * 53 + 11 + 0x5A * f);
    }
    return frames;
}

void BM_RenderDisplayFrame(benchmark::State &st)
{
    const std::array<Frame, 2> frames = TwoDifferentFrames();
    const std::array<ReceivedScreen, 2> screens = {ReceivedScreen{frames[0], 0xF8},
                                                   ReceivedScreen{frames[1], 0xFA}};
    LcdBitmap bitmap;
    bitmap.setCurrentColours(OnlineBackColour, InkColour);
    bitmap.clearLcd();
    const RenderHooks hooks; // no window: only the image work is measured

    std::size_t next = 0;
    std::int64_t drawn = 0;
    for (auto _ : st) {
        drawn += paintScreen(screens[next], bitmap, hooks);
        next ^= 1;
        benchmark::DoNotOptimize(bitmap.data());
        benchmark::ClobberMemory();
    }
    if (drawn != std::int64_t(st.iterations()))
        st.SkipWithError("a frame was skipped; the benchmark would measure nothing");
    st.SetItemsProcessed(st.iterations() * 320);
    st.SetBytesProcessed(st.iterations() * std::int64_t(bitmap.sizeInBytes()));
}
BENCHMARK(BM_RenderDisplayFrame);

// The yardstick: one copy of an image of the same size.
void BM_MemcpyImage(benchmark::State &st)
{
    const LcdBitmap bitmap;
    std::vector<std::uint8_t> copy(bitmap.sizeInBytes());
    for (auto _ : st) {
        std::memcpy(copy.data(), bitmap.data(), bitmap.sizeInBytes());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(st.iterations() * std::int64_t(bitmap.sizeInBytes()));
}
BENCHMARK(BM_MemcpyImage);

} // namespace

BENCHMARK_MAIN();
