// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The two keypad windows as the main window sees them, and the main window's keyboard
// model:
//
// Letters A B C D I L N O P S T U and + - execute their actions on the key press (and
// show the buttons pressed on the keypads while held); F executes OFF on release while
// online; Ctrl+B, Ctrl+C, Ctrl+L execute the minus keys on key down; Ctrl+D, O, P, T
// toggle the latches on release; K brings the visible keypad to the front. A release
// whose press a shortcut or a menu took does nothing.
#pragma once

#include "terminal/keypads/key_stroke.h"

#include <QObject>

#include <cstdint>

class QKeyEvent;
class BasicKeypadWindow;
class FrontPanelActions;
class FullKeypadWindow;
class KeypadHost;

class KeypadController : public QObject
{
    Q_OBJECT

public:
    // Connects actKeypad and actJKeypad to the switching handlers below. The keypads
    // stay children of their host window, which deletes them.
    KeypadController(FrontPanelActions &actions, FullKeypadWindow &fullKeypad,
                     BasicKeypadWindow &basicKeypad, KeypadHost &host, QObject *parent = nullptr);

    FullKeypadWindow &fullKeypad() const { return m_fullKeypad; }
    BasicKeypadWindow &basicKeypad() const { return m_basicKeypad; }

    // The lamps of both keypads (LampMask: 1 = lit).
    void updateLamps(std::uint8_t lampMask);

    // vk: virtual-key code (see KeyStroke); modifiers: the held ones.
    void keyDown(int vk, Qt::KeyboardModifiers modifiers);
    // The character typed; upper-cased before the table is looked at.
    void keyPress(QChar key);
    void keyUp(int vk, Qt::KeyboardModifiers modifiers);

    // For the main window's keyPressEvent and keyReleaseEvent, one line each.
    // A held key repeats key down and key press, and comes up once.
    void handleKeyPress(QKeyEvent *event);
    void handleKeyRelease(QKeyEvent *event);

    // Show one keypad in the place of the other, or hide the shown one.
    void toggleFullKeypad();
    void toggleBasicKeypad();

private:
    FrontPanelActions &m_actions;
    FullKeypadWindow &m_fullKeypad;
    BasicKeypadWindow &m_basicKeypad;
    KeypadHost &m_host;
    KeyStrokeMapper m_keys;
    int m_lampMask = -1; // what the lamps show; -1 before the first mask
};
