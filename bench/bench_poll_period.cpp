// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Poll period of the live terminal against the simulated amplifier at wire pacing: in
// process, and remote (altora-sim on a pseudo-terminal, served by the real ser2net on
// loopback, reached through the RFC 2217 back end).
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
#include "core/link/rfc2217/rfc2217_link.h"
#include "core/session/amplifier_connection.h"
#include "sim/sim_link.h"
#include "support/ser2net_rig.h"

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
Summary g_inProcess;
Summary g_remote;
Summary g_remoteNoDelay;

// One iteration is one poll cycle, timed from frame to frame.
void MeasurePollPeriod(benchmark::State &st, Link &link, Summary &summary)
{
    HandOverQueue handOver; // this thread serves, as the UI thread would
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
    summary.cycles = view.frames - firstFrame;
    summary.seconds = std::chrono::duration<double>(view.lastFrameAt - firstFrameAt).count();
    summary.cpuSeconds = cpu;
}

void BM_PollPeriod(benchmark::State &st)
{
    SimLinkOptions options;
    options.pacing = SimPacing::Wire;
    options.traffic = false;
    SimLink link("LINEAR_1", options);
    MeasurePollPeriod(st, link, g_inProcess);
}
BENCHMARK(BM_PollPeriod)
    ->Iterations(kCyclesMeasured)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The process CPU here is the terminal's side only; ser2net and altora-sim run apart.
// ser2net as installed, and with its character delay off: by default it holds what the
// port receives for a moment, to send it in fewer packets.
void PollPeriodThroughSer2net(benchmark::State &st, const std::vector<std::string> &options,
                              Summary &summary)
{
    if (std::string(QUORVEL_SER2NET).empty()) {
        st.SkipWithError("ser2net is not installed");
        return;
    }
    Ser2netRig rig(QUORVEL_ALTORA_SIM, QUORVEL_SER2NET, {"--pacing", "wire", "--traffic", "off"},
                   options);
    Rfc2217Link link(Rfc2217Address{"127.0.0.1", rig.port(), false});
    MeasurePollPeriod(st, link, summary);
}

void BM_PollPeriodThroughSer2net(benchmark::State &st)
{
    PollPeriodThroughSer2net(st, {}, g_remote);
}
BENCHMARK(BM_PollPeriodThroughSer2net)
    ->Iterations(kCyclesMeasured)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_PollPeriodThroughSer2netNoCharDelay(benchmark::State &st)
{
    PollPeriodThroughSer2net(st, {"chardelay: false"}, g_remoteNoDelay);
}
BENCHMARK(BM_PollPeriodThroughSer2netNoCharDelay)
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
    if (g_inProcess.cycles == 0 && g_remote.cycles == 0 && g_remoteNoDelay.cycles == 0)
        return 1;

    const double limit = 0.080 + kWireSeconds;
    std::printf("line limit  %.2f ms (80 ms pause + %.2f ms on the wire), %.2f updates/s\n",
                limit * 1e3, kWireSeconds * 1e3, 1.0 / limit);
    for (const auto &[name, summary] :
         {std::pair{"in process", g_inProcess}, std::pair{"through ser2net", g_remote},
          std::pair{"through ser2net, chardelay off", g_remoteNoDelay}}) {
        if (summary.cycles == 0)
            continue;
        const double period = summary.seconds / double(summary.cycles);
        std::printf("%s:\n  mean period %.2f ms over %ld cycles, %.2f updates/s, off by %+.2f %%;"
                    " process CPU %.3f ms a cycle, %.3f %% of one core\n",
                    name, period * 1e3, summary.cycles, 1.0 / period,
                    (period / limit - 1.0) * 100.0,
                    summary.cpuSeconds / double(summary.cycles) * 1e3,
                    100.0 * summary.cpuSeconds / summary.seconds);
    }
    return 0;
}
