// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The amplifier display as text: what a screen reader speaks, a script reads over the
// bus and "Copy screen text" puts on the clipboard. One character a cell, so a column
// of the display is a column of the text.
#pragma once

#include "core/lcd/lcd_bitmap.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// What the glyph of an amplifier character code shows, as one Unicode character. The
// codes index the font directly (0x21 is 'A'); text-mode bytes land on the same glyphs
// shifted by 32, so a glyph index is looked up the same way. Bar-graph and frame pieces
// become the nearest block or box-drawing character, blank glyphs and pieces that
// nothing resembles a space.
char32_t characterOfCode(std::uint8_t code);

// A run of inverted cells within one row, columns first..last inclusive.
struct InverseRange {
    int row = 0;
    int firstColumn = 0;
    int lastColumn = 0;
    bool operator==(const InverseRange &) const = default;
};

struct ScreenText {
    std::array<std::u32string, LcdBitmap::Rows> rows; // 40 characters each
    std::vector<InverseRange> inverse;                // row by row, left to right

    bool operator==(const ScreenText &) const = default;

    // A row as UTF-8; rows outside 0..7 are empty.
    std::string rowUtf8(int row) const;
    // The eight rows, each ended by a line feed.
    std::string toUtf8() const;
};

// From what the image's cells show now (a cleared image reads as blanks).
ScreenText screenTextOf(const LcdBitmap::Cells &cells);
// From a DisplayFrame as received: 320 codes, then 40 mask bytes whose bit `row`
// inverts the cell of that row.
ScreenText screenTextOfFrame(std::span<const std::uint8_t, LcdBitmap::DisplayFrameSize> frame);

// UTF-8 of one character; invalid code points become U+FFFD.
void appendUtf8(std::string &out, char32_t c);
