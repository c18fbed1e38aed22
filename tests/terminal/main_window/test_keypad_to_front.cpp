// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// K on the main window brings the visible keypad to the front. Stacking exists only on a
// real window system, so this runs under an X server (Xvfb) with the xcb platform, and
// reads the screen itself: which window shows where the two overlap.
#include "support/ui_test_support.h"
#include "support/window_parts.h"
#include "terminal/keypads/basic_keypad_window.h"
#include "terminal/keypads/front_panel_actions.h"
#include "terminal/keypads/full_keypad_window.h"
#include "terminal/main_window/main_window.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QColor ScreenAt(QPoint global)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, global.x(), global.y(), 1, 1)
        .toImage()
        .pixelColor(0, 0);
}

QColor WindowAt(QWidget *window, QPoint global)
{
    return window->grab().toImage().pixelColor(window->mapFromGlobal(global));
}

} // namespace

TEST(KeypadToFront, KRaisesTheVisibleKeypadOverTheMainWindow)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server; ctest runs this on an Xvfb of its own";
    MainWindow form(QStringLiteral("LINEAR_1"));
    auto *keyForm = new FullKeypadWindow(*form.frontPanel(), form);
    auto *jKeypad = new BasicKeypadWindow(*form.frontPanel(), form);
    form.setKeypads(keyForm, jKeypad);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    for (QWidget *keypad : {static_cast<QWidget *>(keyForm), static_cast<QWidget *>(jKeypad)}) {
        if (!keypad->isVisible())
            findAction(form, keypad == keyForm ? "actKeypad" : "actJKeypad")->trigger();
        ASSERT_TRUE(keypad->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(keypad));
        // Over the middle of the display, then covered by the main window.
        keypad->move(form.geometry().center() - QPoint(20, 20));
        form.raise();
        const QPoint spot = keypad->mapToGlobal(QPoint(3, 3));
        ASSERT_TRUE(waitFor([&] { return ScreenAt(spot) == WindowAt(&form, spot); }))
            << keypad->objectName().toStdString();
        ASSERT_NE(WindowAt(&form, spot), WindowAt(keypad, spot));

        QTest::keyClick(&form, Qt::Key_K);
        EXPECT_TRUE(waitFor([&] { return ScreenAt(spot) == WindowAt(keypad, spot); }))
            << keypad->objectName().toStdString();
    }
}
