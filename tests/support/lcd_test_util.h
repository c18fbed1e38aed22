// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Helpers for pixel checks of the LCD image.
#pragma once

#include "core/lcd/lcd_bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lcdtest {

// A colour no drawing operation uses by itself: a pixel that still has it was not written.
inline constexpr std::uint32_t Untouched = 0x00123456;

// Fills the whole image with Untouched and leaves the pair (back, ink) in force.
inline void FillUntouched(LcdBitmap &bm, std::uint32_t back, std::uint32_t ink = InkColour)
{
    bm.setCurrentColours(Untouched, ink);
    bm.clearLcd();
    bm.setCurrentColours(back, ink);
}

// The 8 x 8 pixels from (x0, y0) as text: '#' ink, '.' background, 'u' Untouched,
// '?' anything else.
inline std::vector<std::string> Art(const LcdBitmap &bm, int x0, int y0, int w = 8, int h = 8)
{
    std::vector<std::string> rows;
    for (int y = y0; y < y0 + h; ++y) {
        std::string line;
        for (int x = x0; x < x0 + w; ++x) {
            const std::uint32_t c = bm.pixelAt(x, y);
            line += c == bm.currentInkColour()    ? '#'
                    : c == bm.currentBackColour() ? '.'
                    : c == Untouched              ? 'u'
                                                  : '?';
        }
        rows.push_back(line);
    }
    return rows;
}

// The 8 x 8 strip a glyph at (column, row) writes.
inline std::vector<std::string> CellArt(const LcdBitmap &bm, int column, int row)
{
    return Art(bm, 2 + 6 * column, 2 + 8 * row);
}

inline std::vector<std::uint8_t> Snapshot(const LcdBitmap &bm)
{
    return std::vector<std::uint8_t>(bm.data(), bm.data() + bm.sizeInBytes());
}

} // namespace lcdtest
