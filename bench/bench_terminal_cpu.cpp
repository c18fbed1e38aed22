// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// CPU the terminal takes while it is online and polling, at preset 3: the whole
// process (UI thread, poll worker, Qt), user + system time from getrusage over a
// stretch of wall time, as a share of one core.
//
// The window is set up as the program sets it up, with the full keypad that comes up
// with it (its lamps follow every frame). Two runs: traffic off, where the amplifier's screen
// barely changes and the renderer should skip nearly every frame (the idle cost of
// polling), and traffic on with the amplifier operating, where the bar graphs move
// and frames are drawn and repainted.
//
//   ./build/bench/bench_terminal_cpu [--seconds=30] [--traffic=both|off|on]
// Offscreen unless QT_QPA_PLATFORM says otherwise (xcb shows what a real display
// server adds).
#include "paint_counter.h"
#include "sim/sim_link.h"
#include "terminal/dialogs/connect_progress_window.h"
#include "terminal/keypads/basic_keypad_window.h"
#include "terminal/keypads/front_panel_actions.h"
#include "terminal/keypads/full_keypad_window.h"
#include "terminal/main_window/main_window.h"
#include "window_action.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSettleMs = 2000; // the first frames and the layout settle first

void RunEventsFor(int ms)
{
    QEventLoop loop;
    // A coarse timer may end a 30 s stretch over a second early.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool MeasureOnline(bool traffic, int seconds)
{
    MainWindow form(QStringLiteral("LINEAR_1"));
    form.setProgressWindow(new ConnectProgressWindow(&form));
    form.setKeypads(new FullKeypadWindow(*form.frontPanel(), form),
                    new BasicKeypadWindow(*form.frontPanel(), form)); // the window deletes them
    SimLinkOptions options;
    options.pacing = SimPacing::Wire;
    options.traffic = traffic;
    form.setLink(std::make_unique<SimLink>("LINEAR_1", options)); // real timing
    form.show();
    windowAction(form, "actPreset3").trigger();
    windowAction(form, "actOpen").trigger();

    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!form.state().online && Clock::now() < deadline)
        RunEventsFor(10);
    if (!form.state().online) {
        std::fprintf(stderr, "the terminal did not get online\n");
        return false;
    }
    if (traffic)
        // The amplifier transmits only while operating.
        form.frontPanel()->action(keys::FrontPanelKey::Operate)->trigger();
    RunEventsFor(kSettleMs);

    PaintCounter counter;
    form.displayView()->installEventFilter(&counter);
    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = Clock::now();
    RunEventsFor(seconds * 1000);
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    form.displayView()->removeEventFilter(&counter);
    const bool stillOnline = form.state().online;
    const bool keypadShown = form.fullKeypad()->isVisible();
    windowAction(form, "actClose").trigger();

    const QSize view = form.displayView()->size();
    std::printf("traffic %-3s  CPU %.3f %% of one core (%.3f s over %.1f s), "
                "%.2f repaints/s, view %dx%d, keypad %s%s\n",
                traffic ? "on" : "off", 100.0 * cpu / wall, cpu, wall, counter.paints / wall,
                view.width(), view.height(), keypadShown ? "shown" : "hidden",
                stillOnline ? "" : ", went OFFLINE");
    std::fflush(stdout);
    return stillOnline;
}

} // namespace

int main(int argc, char **argv)
{
    int seconds = 30;
    std::string traffic = "both";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            seconds = std::atoi(argv[i] + 10);
        else if (std::strncmp(argv[i], "--traffic=", 10) == 0)
            traffic = argv[i] + 10;
    }
    if (seconds <= 0 || (traffic != "both" && traffic != "off" && traffic != "on")) {
        std::fprintf(stderr, "usage: %s [--seconds=30] [--traffic=both|off|on]\n", argv[0]);
        return 2;
    }

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's own settings neither shape the measurement nor get overwritten.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    bool ok = true;
    if (traffic != "on")
        ok = MeasureOnline(false, seconds) && ok;
    if (traffic != "off")
        ok = MeasureOnline(true, seconds) && ok;
    return ok ? 0 : 1;
}
