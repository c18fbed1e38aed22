// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Stored window places and sizes made to fit the screens there are now. A file written by
// hand, or on another desktop, may hold any 32-bit number: a window as large as that would
// ask the display server for gigabytes, and one far off every screen cannot be reached.
// Everything here is computed in 64 bits, so no stored value can overflow.
#pragma once

#include <vector>

// A screen's area available to windows, in desktop pixels.
struct ScreenArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct WindowPlace {
    int left = 0;
    int top = 0;
    friend bool operator==(const WindowPlace &, const WindowPlace &) = default;
};

struct WindowExtent {
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowExtent &, const WindowExtent &) = default;
};

// The largest side of a window when no screen is known.
inline constexpr int kLargestExtentWithoutScreen = 16384;

// At most the size of the virtual desktop (the box around every screen's available area),
// or 16384 on each side without screens; a negative side becomes 0 (the window's minimum
// size applies after this).
WindowExtent fitExtent(WindowExtent wanted, const std::vector<ScreenArea> &screens);

// The place as it is when a window of that size there overlaps a screen; otherwise the
// top-left corner of the first screen (the primary one). Without screens, each edge is
// kept within 16384 pixels of 0.
WindowPlace fitPlace(WindowPlace wanted, WindowExtent extent,
                     const std::vector<ScreenArea> &screens);
