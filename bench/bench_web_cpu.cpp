// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// altora-web's CPU while two terminals poll their simulated amplifiers at the wire's pace
// with traffic on (the screens move), first with no browser, then with a headless Chromium
// showing the panel: the process's user and system time from /proc over a stretch of wall
// time, as a share of one core.
//
//   dbus-run-session -- ./build/bench/bench_web_cpu [--seconds=30]
#include "support/end_to_end_world.h"
#include "support/headless_browser.h"
#include "support/web_process.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// utime + stime of a process, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // After the name: state is field 3, utime 14, stime 15 (1-based in proc(5)).
    const double ticks = double(fields.value(11).toLongLong() + fields.value(12).toLongLong());
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

double measure(qint64 pid, int seconds)
{
    const double before = cpuSeconds(pid);
    const auto start = std::chrono::steady_clock::now();
    QTest::qWait(seconds * 1000);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 100.0 * (cpuSeconds(pid) - before) / wall;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 30;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            seconds = std::max(2, std::atoi(argv[i] + 10));
    }
    if (qgetenv("DBUS_SESSION_BUS_ADDRESS").isEmpty()) {
        std::fprintf(stderr, "needs a session bus of its own (dbus-run-session)\n");
        return 2;
    }
    EndToEndWorld world;
    world.environment().insert("QUORVEL_SIM_PACING", "wire");
    world.environment().insert("QUORVEL_SIM_TRAFFIC", "on");
    world.start(QStringLiteral(QUORVEL_TERMINAL_BINARY), {"LINEAR_1"});
    world.start(QStringLiteral(QUORVEL_TERMINAL_BINARY), {"LINEAR_2"});
    WebProcess web(world, {"--listen", "127.0.0.1:0"});
    const quint16 port = web.waitForPort();
    if (port == 0) {
        std::fprintf(stderr, "altora-web did not start: %s\n", qPrintable(web.log()));
        return 1;
    }
    QTest::qWait(3000); // both terminals online and polling
    // Both amplifiers to OPERATE: with traffic their bar graphs move, and every moving
    // screen is a change altora-web passes on.
    const QStringList names =
        QDBusConnection::sessionBus().interface()->registeredServiceNames().value();
    for (const QString &name : names) {
        if (!name.startsWith(EndToEndWorld::kTerminals))
            continue;
        QDBusMessage press = QDBusMessage::createMethodCall(
            name, QStringLiteral("/ControlMessages"), QStringLiteral("com.norvane.Terminal"),
            QStringLiteral("PressKey"));
        press << QStringLiteral("Operate");
        QDBusConnection::sessionBus().call(press);
    }
    QTest::qWait(2000);
    std::printf("altora-web, two terminals polling, no browser: %.3f %% of one core over %d s\n",
                measure(web.process().processId(), seconds), seconds);
    std::fflush(stdout);
    HeadlessBrowser browser;
    if (!HeadlessBrowser::program().isEmpty() && browser.start()
        && browser.navigate(QStringLiteral("http://127.0.0.1:%1/").arg(port))) {
        QTest::qWait(2000);
        std::printf("altora-web, two terminals polling, one panel open: %.3f %% of one core "
                    "over %d s\n",
                    measure(web.process().processId(), seconds), seconds);
        const int drawn =
            browser
                .evaluate(QStringLiteral("[...document.querySelectorAll('canvas')].reduce((n, c) "
                                         "=> n + Number(c.dataset.drawn || 0), 0)"))
                .toInt();
        std::printf("(the page drew %d screens meanwhile)\n", drawn);
    }
    {
        // How many screens altora-web had to pass on: the terminals' own change signals.
        std::printf("altora-web's log:\n%s", qPrintable(web.log()));
    }
    return 0;
}
