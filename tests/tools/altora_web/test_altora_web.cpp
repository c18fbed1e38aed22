// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The browser panel in a real headless Chromium: its canvas equals the terminal's own still
// image pixel for pixel, a click and a typed key reach the simulated amplifier, a lamp
// change shows, and terminals that end and start leave and join the page.
#include "support/headless_browser.h"
#include "web_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kLinear1 = QStringLiteral("section[data-instance=\"LINEAR_1\"]");
const QString kLinear2 = QStringLiteral("section[data-instance=\"LINEAR_2\"]");

class AltoraWebTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(world.isValid());
        ASSERT_TRUE(EndToEndWorld::hasPrivateBus());
        if (HeadlessBrowser::program().isEmpty())
            GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
    }

    // altora-web on a free loopback port, and the browser on its page.
    void openPanel(const QStringList &arguments = {})
    {
        web =
            std::make_unique<WebProcess>(world, arguments + QStringList{"--listen", "127.0.0.1:0"});
        port = web->waitForPort();
        ASSERT_NE(port, 0) << web->log().toStdString();
        ASSERT_TRUE(browser.start()) << browser.error().toStdString();
        ASSERT_TRUE(browser.navigate(QStringLiteral("http://127.0.0.1:%1/").arg(port)))
            << browser.error().toStdString();
    }

    // The page's canvas for `section` once it equals `expected`; what it last showed.
    QByteArray canvasOnceEqual(const QString &section, const QByteArray &expected)
    {
        QByteArray shown;
        waitUntil(
            [&] {
                shown = browser.canvasPixels(section + QStringLiteral(" canvas"));
                return shown == expected;
            },
            std::chrono::seconds(10));
        return shown;
    }

    EndToEndWorld world;
    std::unique_ptr<WebProcess> web;
    quint16 port = 0;
    HeadlessBrowser browser;
};

// Where two images differ first, for the failure message.
std::string firstDifference(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            const qsizetype pixel = i / 4;
            return "pixel (" + std::to_string(pixel % 244) + ", " + std::to_string(pixel / 244)
                   + ")";
        }
    }
    return "none";
}

TEST_F(AltoraWebTest, CanvasEqualsTheTerminalsStillImage)
{
    InProcessTerminal terminal;
    ASSERT_TRUE(terminal.started) << terminal.bus.error().toStdString();
    openPanel();
    // Offline first: a plain field of the offline background.
    ASSERT_TRUE(browser.waitFor(
        QStringLiteral("document.querySelector('%1 canvas[data-drawn]')").arg(kLinear1)));
    ASSERT_TRUE(terminal.connect());

    struct Screen {
        const char *name;
        const char *key; // pressed before it, through the terminal's own action
        bool graphics;   // uses the custom glyphs 128..223
        bool inverted;   // has inverted cells
    };
    const Screen screens[] = {
        {"main", nullptr, true, false},
        {"meters", "Display", true, false},
        {"menu", "Set", true, true},
    };
    for (const Screen &screen : screens) {
        if (screen.key) {
            const QByteArray before = terminal.form.displayBytes();
            ASSERT_EQ(terminal.form.pressKeyByName(QString::fromLatin1(screen.key)), true);
            ASSERT_TRUE(waitUntil([&] { return terminal.form.displayBytes() != before; }));
        }
        // Frozen, the terminal keeps this screen while the panel catches up and the still
        // image is saved.
        terminal.action("actFreeze")->trigger();
        const QByteArray raw = terminal.form.displayBytes();
        ASSERT_EQ(raw.size(), 361) << screen.name;
        const bool graphics = std::any_of(raw.begin(), raw.begin() + 320, [](char c) {
            return quint8(c) >= 128 && quint8(c) <= 223;
        });
        const bool inverted =
            std::any_of(raw.begin() + 320, raw.begin() + 360, [](char c) { return c != 0; });
        EXPECT_EQ(graphics, screen.graphics) << screen.name;
        EXPECT_EQ(inverted, screen.inverted) << screen.name;

        const QByteArray still = terminal.stillImageRgba();
        ASSERT_EQ(still.size(), 244 * 68 * 4) << screen.name;
        const QByteArray shown = canvasOnceEqual(kLinear1, still);
        EXPECT_TRUE(shown == still)
            << screen.name << ": first difference at " << firstDifference(shown, still);
        terminal.action("actFreeze")->trigger();
    }
    EXPECT_TRUE(terminal.boxes.isEmpty()) << terminal.boxes.join('\n').toStdString();
}

TEST_F(AltoraWebTest, KeysLampsAndTerminalsComingAndGoing)
{
    QProcess &first = world.start(QStringLiteral(QUORVEL_TERMINAL_BINARY), {"LINEAR_1"});
    ASSERT_TRUE(first.waitForStarted(10000));
    openPanel();
    ASSERT_TRUE(browser.waitFor(
        QStringLiteral("document.querySelector('%1[data-online=\"true\"]')").arg(kLinear1)));
    const QString opLamp = kLinear1 + QStringLiteral(" .lamp[data-lamp=\"OP\"]");
    ASSERT_TRUE(browser.waitFor(QStringLiteral("document.querySelector('%1').dataset.lit === "
                                               "'false'")
                                    .arg(opLamp)));

    // A click on OPERATE: the amplifier hears 13 and the OP lamp lights on the page.
    ASSERT_TRUE(browser.click(kLinear1 + QStringLiteral(" button[data-key=\"Operate\"]")));
    EXPECT_TRUE(waitUntil([&] { return world.keys("QSIMLINEAR1").contains(13); }));
    EXPECT_TRUE(browser.waitFor(
        QStringLiteral("document.querySelector('%1').dataset.lit === 'true'").arg(opLamp)));

    // The letter O typed on the page: OPERATE again, and the lamp goes out.
    browser.typeKey(QStringLiteral("o"), QStringLiteral("KeyO"), 79);
    EXPECT_TRUE(waitUntil([&] { return world.keys("QSIMLINEAR1").count(13) == 2; }));
    EXPECT_TRUE(browser.waitFor(
        QStringLiteral("document.querySelector('%1').dataset.lit === 'false'").arg(opLamp)));
    // ON and OFF stay greyed without --allow-power, and the keys the page offers are the
    // full keypad's.
    EXPECT_EQ(
        browser
            .evaluate(QStringLiteral("document.querySelectorAll('%1 button').length").arg(kLinear1))
            .toInt(),
        18);
    EXPECT_TRUE(browser
                    .evaluate(QStringLiteral("document.querySelector('%1 button[data-key="
                                             "\"Off\"]').disabled")
                                  .arg(kLinear1))
                    .toBool());

    // A terminal that starts appears; one that ends disappears.
    QProcess &second = world.start(QStringLiteral(QUORVEL_TERMINAL_BINARY), {"LINEAR_2"});
    ASSERT_TRUE(second.waitForStarted(10000));
    EXPECT_TRUE(browser.waitFor(QStringLiteral("document.querySelector('%1')").arg(kLinear2)));
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_TRUE(browser.waitFor(QStringLiteral("!document.querySelector('%1')").arg(kLinear1)));
    EXPECT_TRUE(browser.waitFor(QStringLiteral("document.querySelector('%1')").arg(kLinear2)));
    // The log names each browser connection with its address.
    EXPECT_TRUE(web->log().contains(QStringLiteral("127.0.0.1:"))) << web->log().toStdString();
    EXPECT_TRUE(web->log().contains(QStringLiteral("opened the panel")));
}

} // namespace

namespace {

TEST_F(AltoraWebTest, ViewOnlyShowsTheTerminalAndOffersNoKey)
{
    QProcess &terminal = world.start(QStringLiteral(QUORVEL_TERMINAL_BINARY), {"LINEAR_1"});
    ASSERT_TRUE(terminal.waitForStarted(10000));
    openPanel({"--view-only"});
    ASSERT_TRUE(browser.waitFor(
        QStringLiteral("document.querySelector('%1[data-online=\"true\"]')").arg(kLinear1)));
    EXPECT_EQ(
        browser.evaluate(QStringLiteral("document.querySelectorAll('button').length")).toInt(), 0);
    browser.typeKey(QStringLiteral("o"), QStringLiteral("KeyO"), 79);
    QTest::qWait(500);
    QList<int> heard = world.keys(QStringLiteral("QSIMLINEAR1"));
    heard.removeIf([](int code) { return code < 1 || code > 31; });
    EXPECT_TRUE(heard.isEmpty());
}

} // namespace
