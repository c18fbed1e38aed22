// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// One control message from the console to two terminals: a broadcast that returns when both
// have reacted. The receivers are two processes of the test peer (tests/control), so every
// call crosses the daemon twice, as between the real programs. Needs a session bus of its
// own (it refuses to run beside real receivers):
//
//   dbus-run-session -- ./build/bench/bench_broadcast
#include "control/control_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

QStringList controlReceivers()
{
    QStringList found;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.interface())
        return found;
    for (const QString &service : bus.interface()->registeredServiceNames().value()) {
        if (service.startsWith(QLatin1String(ControlBus::kServicePrefix)))
            found.append(service);
    }
    return found;
}

// Starts `count` receivers and waits until their names are on the bus.
std::vector<std::unique_ptr<QProcess>> startReceivers(int count)
{
    std::vector<std::unique_ptr<QProcess>> receivers;
    for (int i = 0; i < count; ++i) {
        auto &process = receivers.emplace_back(std::make_unique<QProcess>());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(QStringLiteral(QUORVEL_CONTROL_BUS_PEER), {});
        process->waitForStarted(5000);
    }
    const QDeadlineTimer deadline(10000);
    while (controlReceivers().size() < count && !deadline.hasExpired())
        QThread::msleep(5);
    return receivers;
}

// range(0): 1 when the sender also receives, as the console does (it owns a name for the
// second start's message), so its own call is part of every broadcast.
void BM_BroadcastToTwoReceivers(benchmark::State &state)
{
    if (!QDBusConnection::sessionBus().isConnected() || !controlReceivers().isEmpty()) {
        state.SkipWithError("needs a session bus without control receivers: dbus-run-session");
        return;
    }
    const bool senderReceives = state.range(0) != 0;
    auto receivers = startReceivers(2);
    const auto stopReceivers = qScopeGuard([&] {
        for (auto &process : receivers) {
            process->kill();
            process->waitForFinished(5000);
        }
        // The next run starts from an empty bus.
        const QDeadlineTimer deadline(5000);
        while (controlReceivers().size() > 0 && !deadline.hasExpired())
            QThread::msleep(5);
    });
    ControlBus sender(QStringLiteral("Maldrin_USB"));
    sender.setReaction([](const QString &) { return false; });
    if (senderReceives && !sender.start()) {
        state.SkipWithError(qPrintable(sender.error()));
        return;
    }
    const int expected = senderReceives ? 3 : 2;
    if (controlReceivers().size() != expected) {
        state.SkipWithError("the receivers did not appear on the bus");
        return;
    }

    for (auto _ : state) {
        if (sender.broadcast(QStringLiteral("Bench_Ping")) != expected) {
            state.SkipWithError("a receiver did not answer");
            break;
        }
    }
    state.SetLabel(senderReceives ? "2 peers + the sender" : "2 peers");
}
BENCHMARK(BM_BroadcastToTwoReceivers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The bus needs an application object; the benchmark's own options are gone from argv.
    QCoreApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
