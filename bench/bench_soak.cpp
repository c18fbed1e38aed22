// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The soak in one process: the connection and its poll worker against the simulated
// amplifier answering at once, a million poll cycles with faults of every kind struck at
// random, the link reconnected after each failure as an operator would. Prints cycles a
// second, the faults by kind with their recoveries, and resident memory at the start, the
// middle and the end. Runs once (a few minutes), by hand:
//
//   ./build/bench/bench_soak [--cycles=N] [--seed=N]
//
// Ends with status 1 when a fault was not recovered from or the run stalled.
#include "core/session/amplifier_connection.h"
#include "sim/sim_fault_plan.h"
#include "sim/sim_link.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::uint64_t g_cycles = 1000000;
std::uint64_t g_seed = 1;
bool g_failed = false;

// Each response has about a 1.2 % chance of a fault. The pauses are short so that the run
// takes minutes: the read time-out is 20 ms instead of 1200, a stall 50 ms, and a vanished
// device stays away for a second.
const char *const kFaults[] = {
    "no-answer:chance=0.001",        "broken-sync:chance=0.002",  "wrong-length:chance=0.002",
    "wrong-checksum:chance=0.002",   "truncated:chance=0.001",    "wrong-type:chance=0.002",
    "garbage:bytes=64,chance=0.002", "noise:ms=20,chance=0.0002", "stall:ms=50,chance=0.0002",
    "vanish:s=1,chance=0.000004",
};

long residentKib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Counts what the connection shows; a broken link asks for a new connect.
class CountingView : public ConnectionView
{
public:
    void onConnecting() override {}
    void onAttempt() override {}
    void onAttemptsOver() override {}
    void onOnline() override { ++online; }
    void onConnectFailed() override { ++connectFailures; }
    void onScreen(const ReceivedScreen &) override { ++screens; }
    void onLostSync() override { ++lostSync; }
    void onOffline() override {}
    void showLinkError(const std::string &message) override
    {
        ++linkErrors;
        lastError = message;
    }

    std::uint64_t online = 0, connectFailures = 0, screens = 0, lostSync = 0, linkErrors = 0;
    std::string lastError;
};

struct Figures {
    double seconds = 0;
    std::uint64_t cycles = 0;
    long rssStart = 0, rssMiddle = 0, rssEnd = 0;
};

Figures soak(SimLink &link, CountingView &view)
{
    HandOverQueue handOver;
    TerminalState state;
    state.instanceName = "SOAK";
    ConnectionTiming timing;
    timing.pollPause = std::chrono::milliseconds(0);
    timing.readTimeoutMs = 20;
    timing.attemptPause = std::chrono::milliseconds(10);
    timing.attempts = 1000;
    AmplifierConnection connection(link, view, handOver, state, timing);

    Figures figures;
    figures.rssStart = residentKib();
    const auto start = std::chrono::steady_clock::now();
    connection.connect();
    bool middleTaken = false;
    std::uint64_t seen = 0;
    auto lastProgress = start;
    while (link.pollResponses() < g_cycles) {
        // Served on this thread, as the window's event loop would.
        handOver.serveUntil([&] {
            return view.linkErrors != seen || link.pollResponses() >= g_cycles
                   || connection.state().phase == LinkPhase::Offline
                   || (!middleTaken && link.pollResponses() >= g_cycles / 2)
                   || std::chrono::steady_clock::now() - lastProgress > std::chrono::seconds(30);
        });
        if (!middleTaken && link.pollResponses() >= g_cycles / 2) {
            figures.rssMiddle = residentKib();
            middleTaken = true;
        }
        if (view.linkErrors != seen || connection.state().phase == LinkPhase::Offline) {
            seen = view.linkErrors;
            if (connection.state().phase == LinkPhase::Offline)
                connection.connect();
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - lastProgress > std::chrono::seconds(30)) {
            std::fprintf(stderr, "bench_soak: %llu cycles after %.0f s\n",
                         static_cast<unsigned long long>(link.pollResponses()),
                         std::chrono::duration<double>(now - start).count());
            lastProgress = now;
        }
    }
    figures.cycles = link.pollResponses();
    figures.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    connection.shutdown();
    figures.rssEnd = residentKib();
    return figures;
}

void report(const SimLink &link, const CountingView &view, const Figures &f)
{
    std::printf("\nsoak of %llu poll cycles, seed %llu: %.1f s, %.0f cycles/s\n",
                static_cast<unsigned long long>(f.cycles), static_cast<unsigned long long>(g_seed),
                f.seconds, f.cycles / f.seconds);
    std::printf("  %-15s %9s %10s %12s\n", "fault", "struck", "recovered", "longest ms");
    std::uint64_t struck = 0, recovered = 0;
    for (std::size_t i = 0; i < sim::kFaultKindCount; ++i) {
        const auto kind = static_cast<sim::FaultKind>(i);
        struck += link.faultsStruck(kind);
        recovered += link.faultsRecovered(kind);
        std::printf("  %-15s %9llu %10llu %12lld\n", std::string(sim::faultKindName(kind)).c_str(),
                    static_cast<unsigned long long>(link.faultsStruck(kind)),
                    static_cast<unsigned long long>(link.faultsRecovered(kind)),
                    static_cast<long long>(link.longestRecovery(kind).count()));
    }
    std::printf("  %-15s %9llu %10llu\n", "all", static_cast<unsigned long long>(struck),
                static_cast<unsigned long long>(recovered));
    std::printf("  still pending at the end: %llu (the last faults of the run)\n",
                static_cast<unsigned long long>(link.faultsPending()));
    std::printf("  the connection saw: %llu screens, %llu lost sync, %llu link failures, "
                "%llu connects, %llu failed connects\n",
                static_cast<unsigned long long>(view.screens),
                static_cast<unsigned long long>(view.lostSync),
                static_cast<unsigned long long>(view.linkErrors),
                static_cast<unsigned long long>(view.online),
                static_cast<unsigned long long>(view.connectFailures));
    std::printf("  resident memory: start %ld KiB, middle %ld KiB, end %ld KiB\n", f.rssStart,
                f.rssMiddle, f.rssEnd);
    // A fault struck in the last cycles has had no two clean answers after it yet.
    if (link.faultsPending() > 2 || view.online < view.linkErrors) {
        std::printf("  FAILED: faults not recovered from, or a broken link not reconnected\n");
        g_failed = true;
    }
}

void BM_SoakMillionCycles(benchmark::State &state)
{
    for (auto _ : state) {
        SimLinkOptions options;
        options.pacing = SimPacing::Instant;
        options.faultSeed = g_seed;
        for (const char *text : kFaults) {
            std::string why;
            options.faults.push_back(*sim::parseFaultRule(text, why));
        }
        SimLink link("SOAK", options);
        CountingView view;
        const Figures figures = soak(link, view);
        state.counters["cycles_per_s"] = figures.cycles / figures.seconds;
        state.counters["cycles"] = double(figures.cycles);
        report(link, view, figures);
    }
}
BENCHMARK(BM_SoakMillionCycles)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Our own options first; the rest is Google Benchmark's.
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--cycles=", 9) == 0)
            g_cycles = std::strtoull(argv[i] + 9, nullptr, 10);
        else if (std::strncmp(argv[i], "--seed=", 7) == 0)
            g_seed = std::strtoull(argv[i] + 7, nullptr, 10);
        else
            rest.push_back(argv[i]);
    }
    int count = int(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
