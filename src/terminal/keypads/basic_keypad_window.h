// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The basic keypad, a narrow tool window with eight keys (ON, OFF, OPERATE, POWER,
// INPUT, ANT, TUNE, DISPLAY) and four lamp strips. No latches, no minus keys, no wheel.
#pragma once

#include "terminal/keypads/keypad_window.h"

#include <array>
#include <cstdint>

class QLabel;
class LampLabel;

class BasicKeypadWindow : public KeypadWindow
{
    Q_OBJECT

public:
    // Parented to the host window.
    BasicKeypadWindow(FrontPanelActions &actions, KeypadHost &host);

    // SET is not shown here.
    void updateLamps(std::uint8_t lampMask) override;
    // Show buttons pressed and released only; nothing is sent from here.
    void keyDown(int vk, Qt::KeyboardModifiers modifiers) override;
    void keyUp(int vk, Qt::KeyboardModifiers modifiers) override;

private:
    std::array<LampLabel *, 4> m_strips{};
};
