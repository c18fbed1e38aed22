// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Building blocks shared by the two keypad windows.
#pragma once

#include "core/keys/front_panel.h"
#include "core/keys/keypad_key_map.h"
#include "terminal/keypads/speed_button.h"

#include <QColor>
#include <QList>
#include <QRect>

#include <cstdint>

class QFrame;
class QLabel;
class LampLabel;
class QWidget;
class FrontPanelActions;

// 0x00BBGGRR to QColor.
QColor colourFromBgr(std::uint32_t bgr);

// The tool window frame both keypads use: caption bar with a close button only,
// fixed client size.
void setUpKeypadWindow(QWidget &window, const QString &title, QSize clientSize);

// Panel with a lowered outer and a raised inner bevel.
QFrame *makeKeypadPanel(QWidget *window, const char *name, const QRect &geometry);

// A status text with a single-line border; the look is set by setLampLook. `caption`
// names it for assistive technology, `text` is what it shows.
LampLabel *makeLamp(QWidget *panel, const QString &name, const QString &caption,
                    const QString &text, const QRect &geometry);
void setLampLook(QLabel *lamp, std::uint32_t back, std::uint32_t text);

struct KeyButtonLayout {
    const char *name;
    keys::FrontPanelKey key;
    QRect geometry;              // in the panel
    std::uint32_t captionColour; // 0x00BBGGRR
    SpeedButton::Glyph glyph = SpeedButton::Glyph::None;
    int spacing = 0;
};

SpeedButton *makeKeyButton(QWidget *panel, const KeyButtonLayout &layout,
                           FrontPanelActions &actions);

// Press: group index 1, then down. Release: group index 0, then up.
// Toggle: group index 1, then down flipped.
void pressButton(SpeedButton *button);
void releaseButton(SpeedButton *button);
void toggleButton(SpeedButton *button);
// Runs a key-table step on `button`; PressAndExecute also triggers its action.
void applyButtonStep(keys::ButtonOp op, SpeedButton *button);

// For a keypad window's event(): a key the keypad reads (letters, + and -, with or
// without Alt, not with Ctrl) is claimed before the shortcuts see it, so the main
// window's menu letters (Alt+F is its File menu) do not steal the keypad's accelerators.
// Ctrl combinations stay the terminal's shortcuts. True when the event was claimed.
bool claimKeypadKey(QEvent *event);

// The letter typed while the window has the focus clicks the first enabled
// button whose accelerator it is. True when one did.
bool clickAccelerator(const QList<SpeedButton *> &buttons, QChar typed);
