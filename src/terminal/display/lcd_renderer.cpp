/*
 * Passes a ready frame on in a fixed order: lamps and firmware command from the status byte, then
 * the pixels, then a repaint if they changed, with the ready flag cleared last.
 */
#include "lcd_renderer.h"

#include <span>

static_assert(frame::kDisplayFrameSize == LcdBitmap::DisplayFrameSize);
static_assert(frame::kReceiveAreaSize >= LcdBitmap::DisplayFrameSize);

namespace {

// Bits 3..7 set and bit 0 clear; bits 1 and 2 do not matter.
constexpr std::uint8_t kFirmwareStateMask = 0xF9;
constexpr std::uint8_t kFirmwareStateReady = 0xF8;

} // namespace

bool RenderDisplayFrame(PollState &state, LcdBitmap &bitmap, const RenderHooks &hooks)
{
    if (!state.frameReady)
        return false;

    const std::uint8_t status = state.statusFlags;
    if (hooks.updateLamps)
        hooks.updateLamps(std::uint8_t(~status)); // a 0 status bit is a lit lamp
    // Status 0xFA masks to 0xF8 and enables the command; 0xF9 keeps bit 0 and disables it.
    if (hooks.setFirmwareUpdateEnabled)
        hooks.setFirmwareUpdateEnabled((status & kFirmwareStateMask) == kFirmwareStateReady);

    const std::span<const std::uint8_t, LcdBitmap::DisplayFrameSize> frame(
        state.receiveArea.data(), LcdBitmap::DisplayFrameSize);
    const bool changed = bitmap.DrawDisplayFrame(frame);
    if (changed && hooks.repaint)
        hooks.repaint();

    // Cleared for an unchanged frame too, so one frame is handled once.
    state.frameReady = false;
    return changed;
}
