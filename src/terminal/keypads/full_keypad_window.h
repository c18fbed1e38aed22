// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The full keypad, a tool window with the whole front panel: eighteen key buttons in
// two panels, the six lamps, the four latching modifiers (POWER, CAT, DISPLAY, OPERATE
// as the down flags of their buttons) and the wheel over the BAND, L, C and arrow pairs.
#pragma once

#include "core/keys/front_panel.h"
#include "core/keys/keypad_key_map.h"
#include "terminal/keypads/keypad_window.h"

#include <QPointer>

#include <array>
#include <cstdint>

class QFrame;
class QLabel;
class LampLabel;

class FullKeypadWindow : public KeypadWindow, public keys::ModifierLatches
{
    Q_OBJECT

public:
    // Parented to the host window; registers itself as the actions' latch source.
    FullKeypadWindow(FrontPanelActions &actions, KeypadHost &host);
    ~FullKeypadWindow() override;

    void updateLamps(std::uint8_t lampMask) override;
    void keyDown(int vk, Qt::KeyboardModifiers modifiers) override;
    void keyUp(int vk, Qt::KeyboardModifiers modifiers) override;

    // The control the wheel acts for: the window, a panel or a pair button; null
    // until the mouse has moved over the window.
    QObject *hoverControl() const { return m_hoverControl; }

    bool isLatched(keys::Modifier modifier) const override;
    void releaseLatch(keys::Modifier modifier) override;

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A modifier button let go of by the mouse: a right click latches or unlatches.
    void modifierMouseUp(SpeedButton *button, Qt::MouseButton mouseButton);
    void setHoverControl(QObject *control);
    void wheelNotch(keys::WheelDirection direction);
    SpeedButton *modifierButton(keys::Modifier modifier) const;

    QFrame *m_pnlLeft = nullptr;
    QFrame *m_pnlRight = nullptr;
    std::array<LampLabel *, 6> m_lamps{};
    QPointer<QObject> m_hoverControl;
    keys::WheelAccumulator m_wheel;
};
