// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// A recording stand-in for the main window and helpers that deliver real
// mouse, wheel and key events the way the window system does.
#pragma once

#include "terminal/keypads/basic_keypad_window.h"
#include "terminal/keypads/front_panel_actions.h"
#include "terminal/keypads/full_keypad_window.h"
#include "terminal/keypads/keypad_host.h"
#include "terminal/keypads/speed_button.h"
#include "terminal/main_window/keypad_controller.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

#include <cstdint>
#include <functional>
#include <vector>

class FakeKeypadHost : public QWidget, public KeypadHost
{
public:
    std::vector<int> sent;
    int powerOns = 0;
    bool online = false;
    int savedTop = 40;
    int savedLeft = 30;
    KeypadController *keyboard = nullptr;
    std::vector<QKeyCombination> keysReached; // key presses that got past the shortcuts
    std::function<void(std::uint8_t)> onSend;

    void sendKeyCode(std::uint8_t keyCode) override
    {
        if (onSend)
            onSend(keyCode);
        sent.push_back(keyCode);
    }
    void powerOn() override { ++powerOns; }
    bool isOnline() const override { return online; }
    int keyTop() const override { return savedTop; }
    int keyLeft() const override { return savedLeft; }
    QWidget *hostWindow() override { return this; }

    // Everything sent so far, and forget it.
    std::vector<int> take()
    {
        std::vector<int> taken;
        taken.swap(sent);
        return taken;
    }

protected:
    // What the main window's two one-line forwards do.
    void keyPressEvent(QKeyEvent *event) override
    {
        keysReached.push_back(event->keyCombination());
        if (keyboard)
            keyboard->handleKeyPress(event);
    }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        if (keyboard)
            keyboard->handleKeyRelease(event);
    }
};

// The main window with both keypads and their actions, in start-up order.
struct Terminal {
    FakeKeypadHost host;
    FrontPanelActions actions{host};
    FullKeypadWindow keyForm{actions, host};
    BasicKeypadWindow jKeypad{actions, host};
    KeypadController keyboard{actions, keyForm, jKeypad, host};

    Terminal() { host.keyboard = &keyboard; }

    // As after the connection is established.
    void GoOnline()
    {
        host.online = true;
        actions.enableKeyActions();
    }

    QAction *Action(keys::FrontPanelKey key) { return actions.action(key); }
    SpeedButton *Full(keys::FrontPanelKey key) { return keyForm.button(key); }
    SpeedButton *Basic(keys::FrontPanelKey key) { return jKeypad.button(key); }
    bool Latched(keys::Modifier modifier) { return keyForm.isLatched(modifier); }
};

inline void SendSpontaneous(QWidget *receiver, QEvent *event)
{
    QSpontaneKeyEvent::setSpontaneous(event);
    qApp->notify(receiver, event);
}

// A mouse move with no button held, as the window system delivers it.
inline void HoverOver(QWidget *widget, QPoint pos = QPoint(5, 5))
{
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    SendSpontaneous(widget, &move);
}

// angleDelta y: positive away from the user (up), negative towards (down).
inline void Wheel(QWidget *widget, int angleDeltaY)
{
    const QPointF pos(5, 5);
    QWheelEvent wheel(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, angleDeltaY), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    SendSpontaneous(widget, &wheel);
}

inline void Click(QWidget *widget, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(widget, button);
}

inline void KeyDown(QWidget *window, Qt::Key key, Qt::KeyboardModifiers mods = {})
{
    QTest::keyPress(window, key, mods);
}

inline void KeyUp(QWidget *window, Qt::Key key, Qt::KeyboardModifiers mods = {})
{
    QTest::keyRelease(window, key, mods);
}

inline void Type(QWidget *window, char character, Qt::KeyboardModifiers mods = {})
{
    QTest::keyClick(window, character, mods);
}

inline QColor LampBack(QWidget *window, const char *name)
{
    return window->findChild<QLabel *>(QLatin1String(name))->palette().color(QPalette::Window);
}

inline QColor LampText(QWidget *window, const char *name)
{
    return window->findChild<QLabel *>(QLatin1String(name))->palette().color(QPalette::WindowText);
}
