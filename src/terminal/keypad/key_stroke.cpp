/*
 * Turns Qt key events into strokes made of a virtual-key code, the modifiers and a typed
 * character. KeyStrokeFromEvent keeps no state: it works out the code first, because the character
 * is partly derived from it. KeyStrokeMapper adds a memory per scan code, so that a release can
 * report the code its press had even when the modifiers changed in between.
 */
#include "key_stroke.h"

#include "keypad_tables.h"

#include <QKeyEvent>

namespace {

int VirtualKey(const QKeyEvent &event)
{
    const int key = event.key();
    const bool numberPad = event.modifiers().testFlag(Qt::KeypadModifier);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return '0' + (key - Qt::Key_0);
    if (key == Qt::Key_Plus)
        return numberPad ? keys::VkAdd : keys::VkOemPlus;
    if (key == Qt::Key_Minus)
        return numberPad ? keys::VkSubtract : keys::VkOemMinus;
    // Zero means no keypad key: equals, for instance, ends here, even where it shares a key with
    // plus.
    return 0;
}

QChar TypedCharacter(const QKeyEvent &event, int vk)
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

KeyStroke KeyStrokeFromEvent(const QKeyEvent &event)
{
    KeyStroke stroke;
    stroke.vk = VirtualKey(event);
    stroke.modifiers = event.modifiers();
    stroke.character = TypedCharacter(event, stroke.vk);
    return stroke;
}

KeyStroke KeyStrokeMapper::Press(const QKeyEvent &event)
{
    KeyStroke stroke = KeyStrokeFromEvent(event);
    if (event.nativeScanCode() != 0)
        m_pressedByScanCode.insert(event.nativeScanCode(), stroke.vk);
    return stroke;
}

KeyStroke KeyStrokeMapper::Release(const QKeyEvent &event)
{
    // On a layout with plus on Shift and equals, letting Shift go first makes the release report
    // equals, code 0; the remembered VkOemPlus replaces it. Modifiers and character stay those of
    // the release.
    KeyStroke stroke = KeyStrokeFromEvent(event);
    if (event.nativeScanCode() != 0) {
        const auto pressed = m_pressedByScanCode.constFind(event.nativeScanCode());
        if (pressed != m_pressedByScanCode.constEnd()) {
            stroke.vk = pressed.value();
            m_pressedByScanCode.erase(pressed);
        }
    }
    return stroke;
}
