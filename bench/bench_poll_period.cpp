// Poll period of the live terminal against the simulated amplifier at wire pacing.
//
// The line sets the limit: each cycle is the 80 ms pause plus the wire time of a
// 6-byte query and a 371-byte answer (10 bit times a byte at 115200 baud, 32.7 ms).
// Anything the cycle spends beyond that (thread wake-ups, the two hand-overs, the
// image) is what this program shows. It runs the real AmplifierConnection, worker and
// hand-over queue; the main thread serves the hand-overs as the UI thread does, but
// without Qt, so only the terminal's own overhead is measured.
//
//   ./build/bench/bench_poll_period [--benchmark_repetitions=3]
#include "core/lcd/lcd_bitmap.h"
#include "core/lcd/screen_painter.h"
#include "core/session/amplifier_connection.h"
#include "sim/sim_link.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCyclesMeasured = 100;
constexpr int kCyclesWarmUp = 3; // the first frames come right after connecting
constexpr double kByteSeconds = 10.0 / SimLink::kAmplifierBaud;
constexpr double kWireSeconds = (6 + 371) * kByteSeconds;

// The window's part of the connection, reduced to what a cycle costs: every new
// frame goes into a real image, and its arrival time is noted.
class ImageOnlyView : public ConnectionView
{
public:
    void onConnecting() override {}
    void onAttempt() override {}
    void onAttemptsOver() override {}
    void onOnline() override { m_lcd.setCurrentColours(OnlineBackColour, InkColour); }
    void onConnectFailed() override { failed = true; }
    void onScreen(const ReceivedScreen &screen) override
    {
        paintScreen(screen, m_lcd, m_hooks);
        lastFrameAt = Clock::now();
        ++frames;
    }
    void onLostSync() override
    {
        ++lostSync;
        m_lcd.clearLcd();
    }
    void onOffline() override {}
    void showLinkError(const std::string &message) override
    {
        error = message;
        failed = true;
    }

    // Read and written on the serving (main) thread only, inside hand-overs.
    long frames = 0;
    long lostSync = 0;
    Clock::time_point lastFrameAt;
    bool failed = false;
    std::string error;

private:
    LcdBitmap m_lcd;
    const RenderHooks m_hooks; // no window to repaint
};

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What the table does not show: the period beside the line limit. Filled by the
// last run that completed, printed by main().
struct Summary {
    long cycles = 0;
    double seconds = 0;    // from the first frame to the last
    double cpuSeconds = 0; // the whole process over the same stretch
};
Summary g_summary;

// One iteration is one poll cycle, timed from frame to frame.
void BM_PollPeriod(benchmark::State &st)
{
    HandOverQueue handOver; // this thread serves, as the UI thread would
    SimLinkOptions options;
    options.pacing = SimPacing::Wire;
    options.traffic = false;
    SimLink link("LINEAR_1", options);
    TerminalState shared;
    ImageOnlyView view;
    AmplifierConnection connection(link, view, handOver, shared, ConnectionTiming{});

    connection.connect();
    handOver.serveUntil([&] { return connection.isOnline() || view.failed; });
    handOver.serveUntil([&] { return view.frames >= kCyclesWarmUp || view.failed; });

    const long firstFrame = view.frames;
    const Clock::time_point firstFrameAt = view.lastFrameAt;
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : st) {
        const long seen = view.frames;
        const Clock::time_point previous = view.lastFrameAt;
        handOver.serveUntil([&] { return view.frames > seen || view.failed; });
        if (view.failed)
            break;
        st.SetIterationTime(std::chrono::duration<double>(view.lastFrameAt - previous).count());
    }
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    connection.disconnect();

    if (view.failed) {
        st.SkipWithError(("the link failed: " + view.error).c_str());
        return;
    }
    if (view.lostSync != 0) {
        st.SkipWithError("the amplifier went silent; the periods include time-outs");
        return;
    }
    g_summary.cycles = view.frames - firstFrame;
    g_summary.seconds = std::chrono::duration<double>(view.lastFrameAt - firstFrameAt).count();
    g_summary.cpuSeconds = cpu;
}
BENCHMARK(BM_PollPeriod)
    ->Iterations(kCyclesMeasured)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_summary.cycles == 0)
        return 1;

    const double period = g_summary.seconds / double(g_summary.cycles);
    const double limit = 0.080 + kWireSeconds;
    std::printf("mean period %.2f ms over %ld cycles, %.2f updates/s\n"
                "line limit  %.2f ms (80 ms pause + %.2f ms on the wire), %.2f updates/s\n"
                "off by %+.2f %%; process CPU %.3f ms a cycle, %.3f %% of one core\n",
                period * 1e3, g_summary.cycles, 1.0 / period, limit * 1e3, kWireSeconds * 1e3,
                1.0 / limit, (period / limit - 1.0) * 100.0,
                g_summary.cpuSeconds / double(g_summary.cycles) * 1e3,
                100.0 * g_summary.cpuSeconds / g_summary.seconds);
    return 0;
}
