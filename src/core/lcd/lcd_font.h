// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The terminal's own 6 x 8 pixel font. The amplifier's character codes index it directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kLcdGlyphCount = 256;
inline constexpr std::size_t kLcdGlyphBytes = 8; // one byte a pixel row, top row first

// Glyph g is bytes 8g .. 8g+7. In each byte bit 5 is the leftmost of the six pixel
// columns and bit 0 the rightmost; bits 6 and 7 are always clear.
// Glyphs 0..94 are ASCII 0x20..0x7E (glyph = ASCII - 32), 128..223 graphic symbols;
// all others are blank.
extern const std::array<std::uint8_t, kLcdGlyphCount * kLcdGlyphBytes> LcdFont;

inline const std::uint8_t *lcdGlyph(std::uint8_t glyph)
{
    return LcdFont.data() + std::size_t(glyph) * kLcdGlyphBytes;
}
