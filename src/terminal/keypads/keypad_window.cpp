// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "terminal/keypads/keypad_window.h"

#include "terminal/keypads/keypad_host.h"
#include "terminal/keypads/keypad_widgets.h"
#include "terminal/keypads/speed_button.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>

KeypadWindow::KeypadWindow(FrontPanelActions &actions, KeypadHost &host, QAction *visibility)
    : QWidget(host.hostWindow())
    , m_actions(actions)
    , m_host(host)
    , m_visibility(visibility)
{
}

SpeedButton *KeypadWindow::button(keys::FrontPanelKey key) const
{
    return m_buttons[static_cast<std::size_t>(key)];
}

void KeypadWindow::addButton(SpeedButton *button, keys::FrontPanelKey key)
{
    m_buttons[static_cast<std::size_t>(key)] = button;
    m_buttonList.append(button);
}

void KeypadWindow::placeAtSavedPosition()
{
    move(m_host.keyLeft(), m_host.keyTop());
    setVisible(m_visibility->isChecked());
}

bool KeypadWindow::event(QEvent *event)
{
    if (claimKeypadKey(event))
        return true;
    return QWidget::event(event);
}

void KeypadWindow::keyPressEvent(QKeyEvent *event)
{
    const KeyStroke stroke = m_keys.press(*event);
    keyDown(stroke.vk, stroke.modifiers);
    clickAccelerator(m_buttonList, stroke.character);
    event->accept();
}

void KeypadWindow::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
    if (event->isAutoRepeat())
        return; // a held key is released once, when it comes up
    const KeyStroke stroke = m_keys.release(*event);
    // The press went to a shortcut or a menu.
    if (!stroke.pressSeen)
        return;
    keyUp(stroke.vk, stroke.modifiers);
}

void KeypadWindow::closeEvent(QCloseEvent *event)
{
    // Hidden, never destroyed: the full keypad's latches live on in its buttons.
    m_visibility->setChecked(false);
    event->accept();
}
