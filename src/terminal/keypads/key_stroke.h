// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Qt key events as the keypads see them: a virtual-key code (the letters 65..90,
// + 187 or 107 on the number pad, - 189 or 109), the held modifiers and the
// character the key types.
#pragma once

#include <QChar>
#include <QHash>
#include <Qt>

class QKeyEvent;

struct KeyStroke {
    int vk = 0; // 0: a key the keypads do not know
    Qt::KeyboardModifiers modifiers;
    // What the key types; with Ctrl held a control character (Ctrl+L is 0x0C);
    // null for keys that type nothing. Alt does not change it.
    QChar character;
    // Release only: the key's press reached this window's key handler. A press that a
    // shortcut or a menu took never does, and its release must not act either.
    bool pressSeen = false;
};

// One per window that reads keys. A key is released under the code it was
// pressed with, even when a modifier let go in between changes what Qt calls
// it (Shift released before the '+' key reports '='), and a release tells
// whether its press was seen here at all.
class KeyStrokeMapper
{
public:
    KeyStroke press(const QKeyEvent &event);
    KeyStroke release(const QKeyEvent &event);

private:
    // Keyed by the scan code where the platform gives one, by the virtual key otherwise.
    static quint64 physicalKey(const QKeyEvent &event, int vk);
    QHash<quint64, int> m_pressed;
};

// Without memory of earlier presses.
KeyStroke keyStrokeFromEvent(const QKeyEvent &event);
