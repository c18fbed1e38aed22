// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// One paint of the main window's display at the largest preset (1424 x 488 outer, or
// what the screen allows): the 244 x 68 image over the whole drawing rectangle, plus the
// status bar bookkeeping that every paint does; and the paint of a changed frame, which
// covers only the changed part. A live terminal paints once for every changed frame, so
// these bound what a busy screen costs the UI thread.
//
//   ./build/bench/bench_terminal_paint
// Offscreen unless QT_QPA_PLATFORM says otherwise.
#include "core/lcd/lcd_bitmap.h"
#include "paint_counter.h"
#include "sim/sim_amplifier.h"
#include "terminal/main_window/connection_presenter.h"
#include "terminal/main_window/main_window.h"
#include "window_action.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>

namespace {

void ShowAtPreset5(MainWindow &form)
{
    form.show();
    windowAction(form, "actPreset5").trigger();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(form.windowHandle() && form.windowHandle()->isExposed())
           && std::chrono::steady_clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QApplication::processEvents(); // the resize and its first paint
}

void BM_PaintPreset5(benchmark::State &st)
{
    MainWindow form(QStringLiteral("LINEAR_1"));
    ShowAtPreset5(form);

    // An amplifier's main screen in the online colours, as a live terminal shows it.
    const auto now = sim::Clock::now();
    sim::SimAmplifier amplifier(sim::SimOptions{}, now);
    form.presenter().onOnline();
    form.lcd()->drawDisplayFrame(amplifier.displayFrame(now));

    PaintCounter counter;
    form.displayView()->installEventFilter(&counter);
    for (auto _ : st)
        form.paintNow();
    form.displayView()->removeEventFilter(&counter);

    if (counter.paints != long(st.iterations()))
        st.SkipWithError("paintNow() did not paint every time: the window is not exposed");
    const QSize view = form.displayView()->size();
    const QSize outer = form.outerSize();
    st.SetLabel(QStringLiteral("outer %1x%2, view %3x%4")
                    .arg(outer.width())
                    .arg(outer.height())
                    .arg(view.width())
                    .arg(view.height())
                    .toStdString());
}
// Qt's raster engine may hand parts of a large fill to its thread pool: the CPU
// column counts the whole process, the time column the wait on the UI thread.
BENCHMARK(BM_PaintPreset5)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

// What a live screen costs: each iteration draws the next of two frames that differ in a
// bar graph (20 cells of one row and the inverse bits of the next) and paints at once.
void BM_PaintPreset5Changed(benchmark::State &st)
{
    MainWindow form(QStringLiteral("LINEAR_1"));
    ShowAtPreset5(form);
    const auto now = sim::Clock::now();
    sim::SimAmplifier amplifier(sim::SimOptions{}, now);
    form.presenter().onOnline();
    std::array<std::array<std::uint8_t, LcdBitmap::DisplayFrameSize>, 2> frames{};
    for (auto &frame : frames) {
        const auto shown = amplifier.displayFrame(now);
        std::copy(shown.begin(), shown.end(), frame.begin());
    }
    for (int column = 10; column < 30; ++column) {
        frames[1][std::size_t(5 * 40 + column)] = std::uint8_t(128 + column % 8);
        frames[1][std::size_t(320 + column)] ^= 1u << 6;
    }

    PaintCounter counter;
    form.displayView()->installEventFilter(&counter);
    std::size_t next = 0;
    for (auto _ : st) {
        if (!form.lcd()->drawDisplayFrame(frames[next]))
            st.SkipWithError("the frame did not change the image");
        next ^= 1;
        form.paintNow();
    }
    form.displayView()->removeEventFilter(&counter);
    if (counter.paints != long(st.iterations()))
        st.SkipWithError("paintNow() did not paint every time: the window is not exposed");
}
BENCHMARK(BM_PaintPreset5Changed)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Preset 5 at its factory size, whatever the user's own settings hold.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
