// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Turns one received screen into lamp states, the firmware command's enabled state and
// the pixels of the LcdBitmap. Takes the screen as a value: it knows nothing of the
// worker that received it.
#pragma once

#include "core/lcd/lcd_bitmap.h"
#include "core/protocol/status_flags.h"

#include <cstdint>
#include <functional>
#include <span>

// What the renderer drives outside the image. An empty hook does nothing.
struct RenderHooks {
    std::function<void(std::uint8_t lampMask)> updateLamps; // 1 bits light lamps
    std::function<void(bool enabled)> setFirmwareUpdateEnabled;
    std::function<void()> repaint; // must paint at once, not defer
};

// A screen as the amplifier sent it: the DisplayFrame (320 cells, 40 inverse-mask bytes)
// and the status byte.
struct ReceivedScreen {
    std::span<const std::uint8_t, LcdBitmap::DisplayFrameSize> displayFrame;
    std::uint8_t statusFlags = 0;
};

// Sets the lamps from ~StatusFlags, enables the firmware update iff
// (StatusFlags & 0xF9) == 0xF8, draws the 320 cells with their inverse bits and
// repaints. A frame equal to the one drawn last, with no other drawing since, is neither
// drawn nor repainted. Returns whether the image changed.
bool paintScreen(const ReceivedScreen &screen, LcdBitmap &bitmap, const RenderHooks &hooks);
