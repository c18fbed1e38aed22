// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The terminal's start-up sequence as the program runs it: a window that cannot be
// created ends the start-up with one box that has no dangling parent, and a failure code.
#include "support/ui_test_support.h"
#include "terminal/app/terminal_startup.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

TEST(TerminalStartup, AWindowThatCannotBeCreatedFailsTheStartWithOneBox)
{
    qputenv("QUORVEL_LINK", "sim");
    // The six windows in creation order: main window, full keypad, progress window,
    // about box, connection settings, basic keypad.
    for (int failing = 0; failing < 6; ++failing) {
        ErrorBoxCatcher errors;
        int created = 0;
        StartupHooks hooks;
        hooks.windowCreated = [&](QWidget *) {
            if (created++ == failing)
                throw std::runtime_error("Cannot create the window.");
        };
        EXPECT_EQ(runTerminal(QStringLiteral("LINEAR_1"), hooks), 1) << failing;
        EXPECT_EQ(errors.texts, QStringList{"Cannot create the window."}) << failing;
        EXPECT_EQ(errors.captions, QStringList{"Quorvel_2_USB"}) << failing;
        EXPECT_EQ(errors.hadParent, QList<bool>{false}) << failing;
        EXPECT_EQ(runningMainWindow(), nullptr);
        // Nothing of the failed start is left on screen.
        for (QWidget *window : QApplication::topLevelWidgets())
            EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
    }
}

TEST(TerminalStartup, AFailureThatIsNoStandardExceptionStillEndsWithACode)
{
    ErrorBoxCatcher errors;
    StartupHooks hooks;
    hooks.windowCreated = [](QWidget *) { throw 7; };
    EXPECT_EQ(runTerminal(QStringLiteral("LINEAR_1"), hooks), 1);
    EXPECT_EQ(errors.texts, QStringList{"The terminal could not start."});
}
