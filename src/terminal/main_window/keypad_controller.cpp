// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "terminal/main_window/keypad_controller.h"

#include "core/keys/front_panel.h"
#include "terminal/keypads/basic_keypad_window.h"
#include "terminal/keypads/front_panel_actions.h"
#include "terminal/keypads/full_keypad_window.h"
#include "terminal/keypads/keypad_host.h"

#include <QAction>
#include <QKeyEvent>

namespace {

constexpr int kVkF = 'F';
constexpr int kVkK = 'K';

void switchKeypad(QWidget &shown, QAction *shownAction, QWidget &other, QAction *otherAction)
{
    if (shown.isVisible()) {
        shown.hide();
        shownAction->setChecked(false);
        return;
    }
    // The other window's place, also when it is hidden: its last place.
    shown.move(other.pos());
    shown.show();
    other.hide();
    shownAction->setChecked(true);
    otherAction->setChecked(false);
}

} // namespace

KeypadController::KeypadController(FrontPanelActions &actions, FullKeypadWindow &fullKeypad,
                                   BasicKeypadWindow &basicKeypad, KeypadHost &host,
                                   QObject *parent)
    : QObject(parent)
    , m_actions(actions)
    , m_fullKeypad(fullKeypad)
    , m_basicKeypad(basicKeypad)
    , m_host(host)
{
    connect(m_actions.actKeypad(), &QAction::triggered, this, &KeypadController::toggleFullKeypad);
    connect(m_actions.actJKeypad(), &QAction::triggered, this,
            &KeypadController::toggleBasicKeypad);
}

void KeypadController::updateLamps(std::uint8_t lampMask)
{
    // Every polled frame brings the mask; the lamps change only with it, and restyling
    // them costs each keypad a palette per lamp.
    if (m_lampMask == lampMask)
        return;
    m_lampMask = lampMask;
    m_fullKeypad.updateLamps(lampMask);
    m_basicKeypad.updateLamps(lampMask);
}

void KeypadController::keyDown(int vk, Qt::KeyboardModifiers modifiers)
{
    if (vk == kVkK) {
        if (m_fullKeypad.isVisible())
            m_fullKeypad.raise();
        else if (m_basicKeypad.isVisible())
            m_basicKeypad.raise();
        return;
    }
    m_fullKeypad.keyDown(vk, modifiers);
    m_basicKeypad.keyDown(vk, modifiers);
}

void KeypadController::keyPress(QChar key)
{
    const std::optional<keys::FrontPanelKey> action = keys::keyPressAction(key.unicode());
    if (action)
        m_actions.action(*action)->trigger();
}

void KeypadController::keyUp(int vk, Qt::KeyboardModifiers modifiers)
{
    if (vk == kVkF) {
        // OFF on the release only, so a held F cannot switch off twice.
        if (m_host.isOnline())
            m_actions.action(keys::FrontPanelKey::Off)->trigger();
        return;
    }
    m_fullKeypad.keyUp(vk, modifiers);
    m_basicKeypad.keyUp(vk, modifiers);
}

void KeypadController::handleKeyPress(QKeyEvent *event)
{
    const KeyStroke stroke = m_keys.press(*event);
    keyDown(stroke.vk, stroke.modifiers);
    // Alt+letter belongs to the menus: it types no character here.
    if (!stroke.character.isNull() && !stroke.modifiers.testFlag(Qt::AltModifier))
        keyPress(stroke.character);
    event->accept();
}

void KeypadController::handleKeyRelease(QKeyEvent *event)
{
    event->accept();
    if (event->isAutoRepeat())
        return;
    const KeyStroke stroke = m_keys.release(*event);
    // The press went to a shortcut or a menu (Ctrl+F is Freeze, not OFF).
    if (!stroke.pressSeen)
        return;
    keyUp(stroke.vk, stroke.modifiers);
}

void KeypadController::toggleFullKeypad()
{
    switchKeypad(m_fullKeypad, m_actions.actKeypad(), m_basicKeypad, m_actions.actJKeypad());
}

void KeypadController::toggleBasicKeypad()
{
    switchKeypad(m_basicKeypad, m_actions.actJKeypad(), m_fullKeypad, m_actions.actKeypad());
}
