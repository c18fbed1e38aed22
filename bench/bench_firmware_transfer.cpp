// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// A 64-block firmware package written into the simulated amplifier at wire pacing.
//
// The line sets the limit: a block is a 7-byte header, its 6-byte acknowledgement, the
// 4101-byte data frame and its 9-byte sum reply, 4123 bytes or 357.9 ms at 115200 baud
// (10 bit times a byte). The update's block phase (from its start text to its success
// text: the update request, the 64 blocks and the package total) is timed against the
// wire time of the same bytes; what lies beyond that is the terminal's own cost. Also
// reported: the CPU time of the whole process per block, and the whole update with its
// fixed waits (the first drain, one 3 s time-out, and the 1 s power-on pulse).
//
// It runs the real AmplifierConnection, one-shot worker, hand-over queue and package
// reader, with the product's time-outs; the main thread serves the hand-overs as the UI
// thread does, without Qt.
//
//   ./build/bench/bench_firmware_transfer
#include "core/firmware/firmware_update.h"
#include "core/firmware/package_writer.h"
#include "sim/sim_link.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBlocks = 64;
constexpr double kByteSeconds = 10.0 / SimLink::kAmplifierBaud;
constexpr double kBlockWireBytes = 7 + 6 + 4101 + 9;
// Update request and its acknowledgement; end of package and its sum reply.
constexpr double kFrameWireBytes = 6 + 6 + 6 + 9;

// Every thread of the process: the worker, the serving thread and the amplifier's side.
double processCpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

class QuietConnectionView : public ConnectionView
{
public:
    void onConnecting() override {}
    void onAttempt() override {}
    void onAttemptsOver() override {}
    void onOnline() override {}
    void onConnectFailed() override { failed = true; }
    void onScreen(const ReceivedScreen &) override { ++screens; }
    void onLostSync() override {}
    void onOffline() override {}
    void showLinkError(const std::string &message) override
    {
        error = message;
        failed = true;
    }
    long screens = 0;
    bool failed = false;
    std::string error;
};

// Notes when the block phase starts and ends; served on the main thread.
class TimingView : public FirmwareUpdateView
{
public:
    void showStartError(const std::string &message) override { error = message; }
    void showUpdateStatus(const std::string &text) override
    {
        if (text == firmware_text::Starting) {
            blocksFrom = Clock::now();
            cpuFrom = processCpuSeconds();
        } else if (text == firmware_text::Updated) {
            blocksTo = Clock::now();
            cpuTo = processCpuSeconds();
            succeeded = true;
        }
    }
    void showBlockProgress(std::uint32_t, std::uint32_t) override {}
    void showUpdateError(const std::string &message) override { error = message; }
    void onUpdateFinished() override { finished = true; }

    Clock::time_point blocksFrom, blocksTo;
    double cpuFrom = 0, cpuTo = 0;
    bool succeeded = false;
    bool finished = false;
    std::string error;
};

void BM_FirmwareTransfer64Blocks(benchmark::State &state)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench-" + std::to_string(getpid()) + ".pk1"))
            .string();
    std::vector<std::uint8_t> image(std::size_t(kBlocks) * 4096);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 31 + i / 4096);
    writePackageFile(path, buildPackage(image));

    for (auto _ : state) {
        SimLinkOptions options; // wire pacing
        options.traffic = false;
        SimLink link("LINEAR_1", options);
        HandOverQueue handOver;
        TerminalState shared;
        QuietConnectionView connectionView;
        TimingView view;
        AmplifierConnection connection(link, connectionView, handOver, shared);
        FirmwareUpdate update(connection, view);

        connection.connect();
        handOver.serveUntil([&] { return connectionView.screens > 0 || connectionView.failed; });
        if (connectionView.failed) {
            state.SkipWithError(("no connection: " + connectionView.error).c_str());
            break;
        }
        const auto start = Clock::now();
        update.start(path);
        handOver.serveUntil([&] { return view.finished; });
        const auto end = Clock::now();
        connection.shutdown();
        if (!view.succeeded) {
            state.SkipWithError(("update failed: " + view.error).c_str());
            break;
        }

        const double blockPhase =
            std::chrono::duration<double>(view.blocksTo - view.blocksFrom).count();
        const double wire = (kBlocks * kBlockWireBytes + kFrameWireBytes) * kByteSeconds;
        state.SetIterationTime(blockPhase);
        state.counters["ms_per_block"] = blockPhase * 1000 / kBlocks;
        state.counters["wire_ms_per_block"] = kBlockWireBytes * kByteSeconds * 1000;
        state.counters["pct_of_wire_rate"] = 100 * wire / blockPhase;
        state.counters["cpu_ms_per_block"] = (view.cpuTo - view.cpuFrom) * 1000 / kBlocks;
        state.counters["whole_update_s"] = std::chrono::duration<double>(end - start).count();
    }
    std::filesystem::remove(path);
}

BENCHMARK(BM_FirmwareTransfer64Blocks)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
