#include "core/lcd/screen_painter.h"

namespace {

// Bits 3..7 set and bit 0 clear; bits 1 and 2 do not matter.
constexpr std::uint8_t kFirmwareStateMask = 0xF9;
constexpr std::uint8_t kFirmwareStateReady = 0xF8;

} // namespace

bool paintScreen(const ReceivedScreen &screen, LcdBitmap &bitmap, const RenderHooks &hooks)
{
    const std::uint8_t status = screen.statusFlags;
    if (hooks.updateLamps)
        hooks.updateLamps(std::uint8_t(~status)); // a 0 status bit is a lit lamp
    if (hooks.setFirmwareUpdateEnabled)
        hooks.setFirmwareUpdateEnabled((status & kFirmwareStateMask) == kFirmwareStateReady);

    const bool changed = bitmap.drawDisplayFrame(screen.displayFrame);
    if (changed && hooks.repaint)
        hooks.repaint();
    return changed;
}
