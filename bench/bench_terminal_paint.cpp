// One paint of the main window's display at the largest preset (1424 x 488 outer):
// the 244 x 68 image stretched over the whole drawing rectangle, plus the status
// bar bookkeeping that every paint does. A live terminal paints once for every
// changed frame, so this bounds what a busy screen costs the UI thread.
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

#include <chrono>

namespace {

void BM_PaintPreset5(benchmark::State &st)
{
    MainWindow form(QStringLiteral("LINEAR_1"));
    form.show();
    windowAction(form, "actPreset5").trigger();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(form.windowHandle() && form.windowHandle()->isExposed())
           && std::chrono::steady_clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QApplication::processEvents(); // the resize and its first paint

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
