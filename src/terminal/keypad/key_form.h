// TKeyForm: the full keypad, a tool window with the whole front panel: eighteen
// key buttons in two panels, the six lamps, the four latching modifiers
// (POWER, CAT, DISPLAY, OPERATE as the down flags of their buttons) and the
// wheel over the BAND, L, C and arrow pairs.
//
// The window lives as long as the terminal and is only shown and hidden. Its
// position is the outer frame's top-left, as move() and pos() see it.
#pragma once

#include "front_panel.h"
#include "key_stroke.h"
#include "keypad_tables.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>

class QFrame;
class QLabel;
class FrontPanelActions;
class KeypadHost;
class SpeedButton;

class TKeyForm : public QWidget, public keys::ModifierLatches
{
    Q_OBJECT

public:
    // Parented to the host window; registers itself as the actions' latch source.
    TKeyForm(FrontPanelActions &actions, KeypadHost &host);
    ~TKeyForm() override;

    // LampMask: the complement of StatusFlags, a 1 bit lights a lamp.
    void UpdateLamps(std::uint8_t lampMask);

    // Also called by the main window, visible or not. Only Ctrl is looked at.
    void FormKeyDown(int vk, Qt::KeyboardModifiers shift);
    void FormKeyUp(int vk, Qt::KeyboardModifiers shift);

    SpeedButton *button(keys::FrontPanelKey key) const;
    // The control the wheel acts for: the window, a panel or a pair button; null
    // until the mouse has moved over the window.
    QObject *hoverControl() const { return m_hoverControl; }

    bool IsLatched(keys::Modifier modifier) const override;
    void ReleaseLatch(keys::Modifier modifier) override;

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void sb_PowerMouseUp(Qt::MouseButton button);
    void sb_CATMouseUp(Qt::MouseButton button);
    void sb_DisplayMouseUp(Qt::MouseButton button);
    void sb_OperateMouseUp(Qt::MouseButton button);
    void ModifierMouseUp(SpeedButton *button, Qt::MouseButton mouseButton);
    void FormMouseMove(QObject *sender);
    void FormMouseWheelDown();
    void FormMouseWheelUp();
    void WheelNotch(keys::WheelDirection direction);
    SpeedButton *modifierButton(keys::Modifier modifier) const;

    FrontPanelActions &m_actions;
    KeypadHost &m_host;
    QFrame *m_pnlLeft = nullptr;
    QFrame *m_pnlRight = nullptr;
    std::array<SpeedButton *, keys::kFrontPanelKeyCount> m_buttons{};
    QList<SpeedButton *> m_buttonList;
    std::array<QLabel *, 6> m_lamps{};
    QPointer<QObject> m_hoverControl;
    keys::WheelAccumulator m_wheel;
    KeyStrokeMapper m_keys;
};
