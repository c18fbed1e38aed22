// TJKeypad: the basic keypad, a narrow tool window with eight keys (ON, OFF,
// OPERATE, POWER, INPUT, ANT, TUNE, DISPLAY) and four lamp strips. No latches,
// no minus keys, no wheel. Lives as long as the terminal; only shown and hidden.
// Its position is the outer frame's top-left, as move() and pos() see it.
#pragma once

#include "front_panel.h"
#include "key_stroke.h"

#include <QWidget>

#include <array>
#include <cstdint>

class QLabel;
class FrontPanelActions;
class KeypadHost;
class SpeedButton;

class TJKeypad : public QWidget
{
    Q_OBJECT

public:
    // Parented to the host window.
    TJKeypad(FrontPanelActions &actions, KeypadHost &host);

    // LampMask: the complement of StatusFlags; SET is not shown here.
    void UpdateLamps(std::uint8_t lampMask);

    // Also called by the main window after the full keypad's. Shows buttons
    // pressed and released only; nothing is sent from here.
    void FormKeyDown(int vk, Qt::KeyboardModifiers shift);
    void FormKeyUp(int vk, Qt::KeyboardModifiers shift);

    // Null for keys this keypad does not have.
    SpeedButton *button(keys::FrontPanelKey key) const;

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void FormCreate();

    FrontPanelActions &m_actions;
    KeypadHost &m_host;
    std::array<SpeedButton *, keys::kFrontPanelKeyCount> m_buttons{};
    QList<SpeedButton *> m_buttonList;
    std::array<QLabel *, 4> m_strips{};
    KeyStrokeMapper m_keys;
};
