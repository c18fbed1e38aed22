// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/settings/window_fit.h"

#include <algorithm>
#include <cstdint>

// Fits a stored window size and position to the screens the caller passes in, keeping no state
// between calls. The size is limited by the box around all screens, while the position is accepted
// as soon as the window overlaps one of them. The overlap test uses the extent it is given, so
// that should be the size the window will really have.
WindowExtent fitExtent(WindowExtent wanted, const std::vector<ScreenArea> &screens)
{
    std::int64_t largestWidth = kLargestExtentWithoutScreen;
    std::int64_t largestHeight = kLargestExtentWithoutScreen;
    if (!screens.empty()) {
        std::int64_t left = screens.front().left;
        std::int64_t top = screens.front().top;
        std::int64_t right = left;
        std::int64_t bottom = top;
        for (const ScreenArea &screen : screens) {
            left = std::min<std::int64_t>(left, screen.left);
            top = std::min<std::int64_t>(top, screen.top);
            right = std::max(right, std::int64_t(screen.left) + std::max(screen.width, 0));
            bottom = std::max(bottom, std::int64_t(screen.top) + std::max(screen.height, 0));
        }
        // Screens at left 0 and 1920, both 1920 wide, give 3840. The cap of 65536 keeps the result
        // within int for the casts below.
        largestWidth = std::min<std::int64_t>(right - left, kLargestExtentWithoutScreen * 4);
        largestHeight = std::min<std::int64_t>(bottom - top, kLargestExtentWithoutScreen * 4);
    }
    return {int(std::clamp<std::int64_t>(wanted.width, 0, largestWidth)),
            int(std::clamp<std::int64_t>(wanted.height, 0, largestHeight))};
}

WindowPlace fitPlace(WindowPlace wanted, WindowExtent extent,
                     const std::vector<ScreenArea> &screens)
{
    if (screens.empty()) {
        return {std::clamp(wanted.left, -kLargestExtentWithoutScreen, kLargestExtentWithoutScreen),
                std::clamp(wanted.top, -kLargestExtentWithoutScreen, kLargestExtentWithoutScreen)};
    }
    // At least one pixel, so a window of no size still has a place to be on.
    const std::int64_t left = wanted.left;
    const std::int64_t top = wanted.top;
    const std::int64_t right = left + std::max(extent.width, 1);
    const std::int64_t bottom = top + std::max(extent.height, 1);
    for (const ScreenArea &screen : screens) {
        const std::int64_t screenRight = std::int64_t(screen.left) + screen.width;
        const std::int64_t screenBottom = std::int64_t(screen.top) + screen.height;
        // The comparisons are strict, so touching edges do not count: a window at left 1920 beside
        // a screen covering 0 to 1920 is moved, while one shared pixel keeps it.
        if (left < screenRight && right > screen.left && top < screenBottom && bottom > screen.top)
            return wanted;
    }
    return {screens.front().left, screens.front().top};
}
