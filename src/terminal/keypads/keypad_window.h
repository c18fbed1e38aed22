// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// What the two keypad windows share: a tool window of speed buttons linked to the
// front-panel actions, shown and hidden but never destroyed while the terminal runs,
// placed at the saved keypad position when created, and the keyboard routing of a
// focused keypad: key down and up to the window's key table, the typed letter (with or
// without Alt) to the button whose accelerator it is, a release only when its press was
// seen here.
//
// Its position is the outer frame's top-left, as move() and pos() see it.
#pragma once

#include "core/keys/front_panel.h"
#include "terminal/keypads/key_stroke.h"

#include <QList>
#include <QWidget>

#include <array>
#include <cstdint>

class FrontPanelActions;
class KeypadHost;
class QAction;
class SpeedButton;

class KeypadWindow : public QWidget
{
    Q_OBJECT

public:
    // The button for `key`; null for keys this keypad does not have.
    SpeedButton *button(keys::FrontPanelKey key) const;

    // LampMask: the complement of StatusFlags, a 1 bit lights a lamp.
    virtual void updateLamps(std::uint8_t lampMask) = 0;

    // The window's key tables; also called by the main window, visible or not.
    // Only Ctrl is looked at.
    virtual void keyDown(int vk, Qt::KeyboardModifiers modifiers) = 0;
    virtual void keyUp(int vk, Qt::KeyboardModifiers modifiers) = 0;

protected:
    // `visibility` is the check mark that mirrors this window being shown.
    KeypadWindow(FrontPanelActions &actions, KeypadHost &host, QAction *visibility);

    // Made by the derived window, in the order its accelerators are tried.
    void addButton(SpeedButton *button, keys::FrontPanelKey key);
    // At the saved keypad position, shown exactly when its check mark is set.
    void placeAtSavedPosition();

    FrontPanelActions &actions() const { return m_actions; }
    KeypadHost &host() const { return m_host; }

    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    FrontPanelActions &m_actions;
    KeypadHost &m_host;
    QAction *m_visibility;
    std::array<SpeedButton *, keys::kFrontPanelKeyCount> m_buttons{};
    QList<SpeedButton *> m_buttonList;
    KeyStrokeMapper m_keys;
};
