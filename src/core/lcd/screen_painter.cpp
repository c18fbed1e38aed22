// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/lcd/screen_painter.h"

bool paintScreen(const ReceivedScreen &screen, LcdBitmap &bitmap, const RenderHooks &hooks)
{
    const std::uint8_t status = screen.statusFlags;
    if (hooks.updateLamps)
        hooks.updateLamps(std::uint8_t(~status)); // a 0 status bit is a lit lamp
    if (hooks.setFirmwareUpdateEnabled)
        hooks.setFirmwareUpdateEnabled(offersFirmwareUpdate(status));

    const bool changed = bitmap.drawDisplayFrame(screen.displayFrame);
    if (changed && hooks.repaint)
        hooks.repaint();
    return changed;
}
