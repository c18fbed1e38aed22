// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// From the amplifier's new frame to its pixels in a browser's canvas, through altora-web:
// a terminal in this process on the simulated amplifier (instant answers, a poll every
// 10 ms), altora-web as a process, a headless Chromium showing its page. DISPLAY is pressed
// frame after frame; each new screen is stamped when the terminal has painted it (the
// moment the terminal announces it), and again when the page has put it into its canvas
// (a DevTools binding, called right after putImageData). The two are matched by a
// checksum of the image, so a screen the browser skipped is not matched with another.
// Prints the median and the 99th percentile of the time above the terminal's own paint.
//
//   dbus-run-session -- ./build/bench/bench_web_latency [--frames=1000]
#include "support/end_to_end_world.h"
#include "support/headless_browser.h"
#include "support/web_process.h"

#include "control/control_bus.h"
#include "core/lcd/lcd_bitmap.h"
#include "sim/sim_link.h"
#include "terminal/app/terminal_startup.h"
#include "terminal/main_window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The same sum the page computes over its RGBA image: every pixel's red, green and blue.
quint32 checksum(const LcdBitmap &lcd)
{
    quint32 sum = 0;
    for (int y = 0; y < LcdBitmap::Height; ++y) {
        const std::uint8_t *row = lcd.data() + y * lcd.stride();
        for (int x = 0; x < LcdBitmap::Width; ++x) {
            const std::uint8_t *bgr = row + 3 * x;
            sum = sum * 31u + bgr[2] * 3u + bgr[1] * 5u + bgr[0] * 7u;
        }
    }
    return sum;
}

const char *const kHook = R"(
(() => {
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (image, x, y) {
        put.call(this, image, x, y);
        const d = image.data;
        let sum = 0;
        for (let i = 0; i < d.length; i += 4)
            sum = (Math.imul(sum, 31) + d[i] * 3 + d[i + 1] * 5 + d[i + 2] * 7) >>> 0;
        canvasDrawn(String(sum));
    };
    return true;
})())";

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, std::size_t(p * double(values.size())));
    return values[at];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int frames = 1000;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--frames=", 9) == 0)
            frames = std::max(10, std::atoi(argv[i] + 9));
    }
    if (qgetenv("DBUS_SESSION_BUS_ADDRESS").isEmpty() || HeadlessBrowser::program().isEmpty()) {
        std::fprintf(stderr, "needs a session bus of its own (dbus-run-session) and chromium\n");
        return 2;
    }

    SimLinkOptions options;
    options.pacing = SimPacing::Instant;
    options.traffic = false;
    MainWindow form(QStringLiteral("LINEAR_1"));
    ConnectionTiming timing;
    timing.pollPause = std::chrono::milliseconds(10);
    form.setLink(std::make_unique<SimLink>("LINEAR_1", options), timing);
    ControlBus bus(QStringLiteral("Quorvel_2_USB"));
    offerTerminalOnBus(form, bus, QStringLiteral("LINEAR_1"));
    if (!bus.start()) {
        std::fprintf(stderr, "no bus: %s\n", qPrintable(bus.error()));
        return 1;
    }
    form.show();

    EndToEndWorld world;
    WebProcess web(world, {"--listen", "127.0.0.1:0"});
    const quint16 port = web.waitForPort();
    HeadlessBrowser browser;
    if (port == 0 || !browser.start()
        || !browser.navigate(QStringLiteral("http://127.0.0.1:%1/").arg(port))) {
        std::fprintf(stderr, "no panel: %s %s\n", qPrintable(web.log()),
                     qPrintable(browser.error()));
        return 1;
    }
    for (QAction *action : form.findChildren<QAction *>()) {
        if (action->objectName() == QLatin1String("actOpen"))
            action->trigger();
    }
    waitUntil([&] { return form.displayBytes().size() == 361; });
    browser.waitFor(QStringLiteral("document.querySelector('section[data-online=\"true\"]')"));
    browser.call(QStringLiteral("Runtime.addBinding"), {{"name", "canvasDrawn"}});
    browser.evaluate(QString::fromLatin1(kHook));

    std::map<quint32, Clock::time_point> painted; // by checksum, the last time
    std::vector<double> above;
    int unmatched = 0;
    QObject::connect(&form, &MainWindow::displayBytesChanged, [&] {
        if (form.lcd())
            painted[checksum(*form.lcd())] = Clock::now();
    });
    browser.onEvent([&](const QJsonObject &event) {
        if (event.value(QLatin1String("method")).toString()
            != QLatin1String("Runtime.bindingCalled"))
            return;
        const auto now = Clock::now();
        const quint32 sum = event.value(QLatin1String("params"))
                                .toObject()
                                .value(QLatin1String("payload"))
                                .toString()
                                .toUInt();
        const auto found = painted.find(sum);
        if (found == painted.end()) {
            ++unmatched;
            return;
        }
        above.push_back(std::chrono::duration<double, std::milli>(now - found->second).count());
        painted.erase(found);
    });

    for (int i = 0; i < frames; ++i) {
        const std::size_t before = above.size();
        form.pressKeyByName(QStringLiteral("Display"));
        if (!waitUntil([&] { return above.size() > before; }, std::chrono::seconds(5)))
            ++unmatched;
    }
    if (above.empty()) {
        std::fprintf(stderr, "no frame reached the canvas\n");
        return 1;
    }
    double total = 0;
    for (double value : above)
        total += value;
    std::printf("frames drawn in the canvas: %zu (unmatched draws or waits: %d)\n", above.size(),
                unmatched);
    std::printf("above the terminal's own paint: median %.2f ms, p99 %.2f ms, mean %.2f ms, "
                "max %.2f ms\n",
                percentile(above, 0.5), percentile(above, 0.99), total / double(above.size()),
                percentile(above, 1.0));
    return 0;
}
