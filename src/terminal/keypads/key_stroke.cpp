// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "terminal/keypads/key_stroke.h"

#include "core/keys/keypad_key_map.h"

#include <QKeyEvent>

namespace {

int virtualKey(const QKeyEvent &event)
{
    const int key = event.key();
    const bool numberPad = event.modifiers().testFlag(Qt::KeypadModifier);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return '0' + (key - Qt::Key_0);
    // '=' is the unshifted + key of the main block: the same key, the same code.
    if (key == Qt::Key_Plus || key == Qt::Key_Equal)
        return numberPad ? keys::VkAdd : keys::VkOemPlus;
    if (key == Qt::Key_Minus)
        return numberPad ? keys::VkSubtract : keys::VkOemMinus;
    return 0;
}

QChar typedCharacter(const QKeyEvent &event, int vk)
{
    if (event.modifiers().testFlag(Qt::ControlModifier)) {
        // Ctrl turns a letter into its control character; other keys type nothing.
        return vk >= 'A' && vk <= 'Z' ? QChar(vk - 'A' + 1) : QChar();
    }
    const QString text = event.text();
    if (!text.isEmpty() && text[0].isPrint())
        return text[0];
    // Alt may swallow the text on some platforms; the key still names the character.
    if (vk >= 'A' && vk <= 'Z')
        return QChar(event.modifiers().testFlag(Qt::ShiftModifier) ? vk : vk - 'A' + 'a');
    if (vk == keys::VkAdd || vk == keys::VkOemPlus)
        return QLatin1Char('+');
    if (vk == keys::VkSubtract || vk == keys::VkOemMinus)
        return QLatin1Char('-');
    return QChar();
}

} // namespace

KeyStroke keyStrokeFromEvent(const QKeyEvent &event)
{
    KeyStroke stroke;
    stroke.vk = virtualKey(event);
    stroke.modifiers = event.modifiers();
    stroke.character = typedCharacter(event, stroke.vk);
    return stroke;
}

quint64 KeyStrokeMapper::physicalKey(const QKeyEvent &event, int vk)
{
    if (event.nativeScanCode() != 0)
        return event.nativeScanCode();
    return (quint64(1) << 32) | quint32(vk);
}

KeyStroke KeyStrokeMapper::press(const QKeyEvent &event)
{
    KeyStroke stroke = keyStrokeFromEvent(event);
    if (stroke.vk != 0)
        m_pressed.insert(physicalKey(event, stroke.vk), stroke.vk);
    return stroke;
}

KeyStroke KeyStrokeMapper::release(const QKeyEvent &event)
{
    KeyStroke stroke = keyStrokeFromEvent(event);
    const auto pressed = m_pressed.constFind(physicalKey(event, stroke.vk));
    if (pressed != m_pressed.constEnd()) {
        stroke.vk = pressed.value();
        stroke.pressSeen = true;
        m_pressed.erase(pressed);
    }
    return stroke;
}
