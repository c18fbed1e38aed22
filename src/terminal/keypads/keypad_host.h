// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// What the keypads and the front-panel actions need from the main window.
// The main window implements it; tests implement it with a recording fake.
#pragma once

#include <cstdint>

class QAction;
class QWidget;

class KeypadHost
{
public:
    virtual ~KeypadHost() = default;

    // Writes one CommandFrame; the result is not examined (a failed key press is silent).
    virtual void sendKeyCode(std::uint8_t keyCode) = 0;
    // The ON key: stops polling and runs the power-on line sequence.
    virtual void powerOn() = 0;
    // The link is open and polling.
    virtual bool isOnline() const = 0;
    // Saved keypad position, read by both keypads when they are created.
    virtual int keyTop() const = 0;
    virtual int keyLeft() const = 0;
    // The window that owns the keypads (the main window).
    virtual QWidget *hostWindow() = 0;
};
