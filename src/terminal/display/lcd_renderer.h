// Turns a newly received DisplayFrame into lamp states, the firmware command's enabled
// state and the pixels of the LcdBitmap. Runs on the UI thread inside the poll worker's
// hand-over, while the worker waits, so PollState is not written meanwhile.
#pragma once

#include "lcd_bitmap.h"
#include "poll_exchange.h"

#include <cstdint>
#include <functional>

// What the renderer drives outside the image. An empty hook does nothing.
struct RenderHooks {
    std::function<void(std::uint8_t lampMask)> updateLamps; // 1 bits light lamps
    std::function<void(bool enabled)> setFirmwareUpdateEnabled;
    std::function<void()> repaint; // must paint at once, not defer
};

// Does nothing at all unless state.frameReady is set. Otherwise sets the lamps from
// ~StatusFlags, enables the firmware update iff (StatusFlags & 0xF9) == 0xF8, draws the
// 320 cells with their inverse bits, repaints and clears frameReady. A frame equal to
// the one drawn last, with no other drawing since, is neither drawn nor repainted.
// Returns whether the image changed.
bool RenderDisplayFrame(PollState &state, LcdBitmap &bitmap, const RenderHooks &hooks);
