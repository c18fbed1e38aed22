// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The eighteen front-panel actions of the main window, made from the one table,
// and the three keypad view actions. Executing a front-panel action sends its
// KeyCode through the host, chosen from the latches of the full keypad.
#pragma once

#include "core/keys/front_panel.h"

#include <QObject>

#include <array>

class QAction;
class KeypadHost;

class FrontPanelActions : public QObject
{
    Q_OBJECT

public:
    // The actions start disabled, as at terminal start; they are parented to
    // this object. The main window adds them to itself and to its menus.
    explicit FrontPanelActions(KeypadHost &host, QObject *parent = nullptr);
    ~FrontPanelActions() override;

    QAction *action(keys::FrontPanelKey key) const;
    // The eighteen in table order.
    QList<QAction *> frontPanelActions() const;

    // "&Full keypad On/Off", Ctrl+K, checkable; mirrors the full keypad's visibility.
    QAction *actKeypad() const { return m_actKeypad; }
    // "&Basic keypad On/Off", Ctrl+J, checkable; mirrors the basic keypad's visibility.
    QAction *actJKeypad() const { return m_actJKeypad; }
    // No caption, Ctrl+Alt+K, kept disabled: its shortcut must not swallow the key,
    // which reaches the main window's key handler and brings the keypad to the front.
    QAction *actRecallKeypad() const { return m_actRecallKeypad; }

    // The latches are the full keypad's modifier buttons; without a source none is set.
    void setLatches(keys::ModifierLatches *latches) { m_latches = latches; }
    keys::ModifierLatches *latches() const { return m_latches; }

    void disableKeyActions();
    void enableKeyActions();
    // The seventeen keys that send a KeyCode, and ON, each as the state allows.
    void setKeysEnabled(bool sendKeys, bool on);

    // The execute handler behind every front-panel action. Does nothing while
    // the action is disabled, however it is reached.
    void execute(keys::FrontPanelKey key);

private:
    class HostSink;

    KeypadHost &m_host;
    std::array<QAction *, keys::kFrontPanelKeyCount> m_actions{};
    QAction *m_actKeypad = nullptr;
    QAction *m_actJKeypad = nullptr;
    QAction *m_actRecallKeypad = nullptr;
    keys::ModifierLatches *m_latches = nullptr;
};
