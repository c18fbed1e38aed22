// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The connect progress window on its own.
#include "terminal/dialogs/connect_progress_window.h"

#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

TEST(CompanionWindowsTest, ProgressWindowHidesOnAbortAndTellsWorkers)
{
    ConnectProgressWindow wait;
    EXPECT_EQ(wait.windowTitle(), "Quorvel_2_USB:Connection in progress..");
    EXPECT_TRUE(wait.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(wait.windowType(), Qt::Tool);
    EXPECT_EQ(wait.pbWait->geometry(), QRect(10, 8, 210, 17));
    EXPECT_EQ(wait.pbWait->maximum(), 300);
    EXPECT_EQ(wait.btnAbort->geometry(), QRect(56, 33, 118, 25));
    EXPECT_EQ(wait.btnAbort->text(), "Abort process");
    EXPECT_FALSE(wait.isStillVisible());

    QSignalSpy aborted(&wait, &ConnectProgressWindow::aborted);
    // The button and the window's own close are equal ways to abort, so both go through the same
    // checks.
    const std::function<void()> aborts[] = {
        [&] { QTest::mouseClick(wait.btnAbort, Qt::LeftButton); },
        [&] { wait.windowHandle()->close(); },
    };
    for (const auto &abort : aborts) {
        // Showing the window again in each round proves that an abort only hides it and that it
        // can serve the next connection.
        wait.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&wait));
        EXPECT_TRUE(wait.isStillVisible());
        // The frame size includes the border added by the window system, so it is read only once
        // the window is exposed.
        EXPECT_EQ(wait.frameGeometry().size(), QSize(245, 101));
        abort();
        EXPECT_FALSE(wait.isVisible());
        // isStillVisible is checked beside Qt's own isVisible because the two must agree as soon
        // as the abort returns.
        EXPECT_FALSE(wait.isStillVisible());
    }
    EXPECT_EQ(aborted.count(), 2); // the connection hears of each abort
}
