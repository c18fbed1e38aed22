// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// A firmware package made by the real package tool, written into the simulated amplifier
// through the real main window with the product's waits and wire pacing: afterwards the
// amplifier runs the new firmware and says so on its screen, as the terminal mirrors it.
#include "core/lcd/lcd_bitmap.h"
#include "sim/sim_link.h"
#include "support/sim_tap.h"
#include "support/tap_link.h"
#include "support/ui_test_support.h"
#include "support/window_parts.h"
#include "terminal/main_window/main_window.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The mirrored display read back as text: each cell matched against the glyphs of the
// amplifier's printable codes; anything else (graphics, inverted cells) reads as '?'.
std::string DisplayText(const LcdBitmap &lcd)
{
    LcdBitmap glyphs;
    glyphs.setCurrentColours(lcd.currentBackColour(), lcd.currentInkColour());
    std::string text;
    for (int row = 0; row < LcdBitmap::Rows; ++row) {
        for (int column = 0; column < LcdBitmap::Columns; ++column) {
            char found = '?';
            for (int code = 0; code < 95 && found == '?'; ++code) {
                glyphs.drawLcdGlyph(0, 0, std::uint8_t(code), 0);
                bool same = true;
                for (int y = 0; y < 8 && same; ++y)
                    for (int x = 0; x < 6 && same; ++x)
                        same = lcd.pixelAt(2 + 6 * column + x, 2 + 8 * row + y)
                               == glyphs.pixelAt(2 + x, 2 + y);
                if (same)
                    found = char(code + 0x20);
            }
            text.push_back(found);
        }
        text.push_back('\n');
    }
    return text;
}

int RunTool(const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess tool;
    tool.start(QStringLiteral(QUORVEL_PK1_BINARY), arguments);
    if (!tool.waitForFinished(30000))
        return -1;
    if (output)
        *output = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

} // namespace

TEST(FirmwareEndToEnd, PackageFromTheToolRunsOnTheAmplifierAfterTheUpdate)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString version = QStringLiteral("ALTORA-2.31");
    QByteArray image(2 * 4096 - 900, '\x5A');
    image.replace(0, version.size() + 1, version.toLatin1() + '\0');
    const QString imagePath = folder.filePath("firmware.bin");
    const QString packagePath = folder.filePath("firmware.pk1");
    {
        QFile file(imagePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(image);
    }
    ASSERT_EQ(RunTool({"make", imagePath, "-o", packagePath, "--tag", "0x41"}), 0);
    QByteArray verified;
    ASSERT_EQ(RunTool({"verify", packagePath}, &verified), 0) << verified.constData();

    SimLinkOptions options; // wire pacing
    options.traffic = false;
    auto tapped = std::make_unique<SimTap>(std::make_unique<SimLink>("LINEAR_1", options));
    SimTap *tap = tapped.get();
    MainWindow form(QStringLiteral("LINEAR_1"));
    QStringList errors;
    DialogHooks hooks;
    hooks.packageFileName = [&] { return packagePath; };
    hooks.errorBox = [&](const QString &text) { errors << text; };
    form.setDialogHooks(hooks);
    form.setLink(std::move(tapped)); // the product's waits throughout
    form.show();
    findAction(form, "actOpen")->trigger();
    ASSERT_TRUE(waitFor([&] { return findAction(form, "actLoadUpdate")->isEnabled(); },
                        std::chrono::seconds(20)));
    ASSERT_EQ(DisplayText(*form.lcd()).find("FW " + version.toStdString()), std::string::npos);

    for (QAction *action : findMenu(form, "MainMenuFile")->actions()) {
        if (action == findAction(form, "actLoadUpdate"))
            action->trigger();
    }
    ASSERT_TRUE(waitFor([&] { return !UpdateHoldsTheLink(form); }, std::chrono::seconds(60)));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // Both blocks went out with the tool's tag.
    const auto frames = tap->frames();
    EXPECT_EQ(std::count_if(frames.begin(), frames.end(),
                            [](const auto &f) {
                                return f.payload == std::vector<std::uint8_t>{0xC0, 0x41};
                            }),
              2);
    EXPECT_EQ(tap->codes(), (std::vector<int>{101, 100, 102, 207, 103}));

    // Restarted, switched on again and polled: the new version on its screen.
    std::string screen;
    EXPECT_TRUE(waitFor(
        [&] {
            screen = DisplayText(*form.lcd());
            return screen.find(version.toStdString()) != std::string::npos;
        },
        std::chrono::seconds(20)))
        << screen;
    EXPECT_TRUE(findAction(form, "actClose")->isEnabled());
    findAction(form, "actClose")->trigger();
}
