// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The picture of the browser panel beside the terminal's window for the README: a terminal
// in this process on the simulated amplifier (operating, with traffic), altora-web, and a
// headless Chromium showing the panel; the window grabbed as Qt draws it, the page as
// Chromium renders it, side by side in one PNG.
//
//   dbus-run-session -- ./build/tests/tools/altora_web/panel_screenshot doc/altora-web-panel.png
#include "support/headless_browser.h"
#include "web_test_support.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: panel_screenshot OUTPUT.png\n");
        return 2;
    }
    InProcessTerminal terminal;
    terminal.form.resize(720, 300);
    if (!terminal.started || !terminal.connect()) {
        std::fprintf(stderr, "the terminal did not come online\n");
        return 1;
    }
    terminal.form.pressKeyByName(QStringLiteral("Operate"));
    EndToEndWorld world;
    WebProcess web(world, {"--listen", "127.0.0.1:0"});
    const quint16 port = web.waitForPort();
    HeadlessBrowser browser;
    const bool started = port != 0 && browser.start(760, 640);
    if (started)
        browser.call(
            QStringLiteral("Emulation.setDeviceMetricsOverride"),
            {{"width", 760}, {"height", 640}, {"deviceScaleFactor", 1}, {"mobile", false}});
    if (!started || !browser.navigate(QStringLiteral("http://127.0.0.1:%1/").arg(port))
        || !browser.waitFor(QStringLiteral("document.querySelector('.lamp[data-lit=\"true\"]')"))) {
        std::fprintf(stderr, "no panel: %s\n", qPrintable(browser.error()));
        return 1;
    }
    QTest::qWait(1000);
    const QByteArray png = QByteArray::fromBase64(
        browser.call(QStringLiteral("Page.captureScreenshot"), {{"format", "png"}})
            .value(QLatin1String("data"))
            .toString()
            .toLatin1());
    const QImage page = QImage::fromData(png, "PNG");
    const QImage window = terminal.form.grab().toImage();
    if (page.isNull() || window.isNull()) {
        std::fprintf(stderr, "no picture\n");
        return 1;
    }
    const int gap = 16;
    QImage both(window.width() + gap + page.width(), std::max(window.height(), page.height()),
                QImage::Format_RGB32);
    both.fill(QColor(0x60, 0x60, 0x60));
    QPainter painter(&both);
    painter.drawImage(0, 0, window);
    painter.drawImage(window.width() + gap, 0, page);
    painter.end();
    terminal.action("actClose")->trigger();
    return both.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
