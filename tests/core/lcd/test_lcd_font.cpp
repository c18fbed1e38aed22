// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/lcd/lcd_font.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using Glyph = std::array<std::uint8_t, 8>;

Glyph GlyphAt(int g)
{
    Glyph out{};
    for (int r = 0; r < 8; ++r)
        out[r] = lcdGlyph(std::uint8_t(g))[r];
    return out;
}

std::uint32_t Crc32(const std::uint8_t *data, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace

TEST(LcdFont, SampleGlyphsByteForByte)
{
    struct Case {
        int glyph;
        Glyph bytes;
    };
    const Case cases[] = {
        {0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},   // blank
        {16, {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E, 0x00}},  // '0'
        {32, {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E, 0x00}},  // '@'
        {33, {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x00}},  // 'A'
        {58, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F, 0x00}},  // 'Z'
        {89, {0x00, 0x00, 0x11, 0x11, 0x13, 0x0D, 0x01, 0x0E}},  // 'y', descender in row 7
        {94, {0x08, 0x15, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00}},  // '~'
        {128, {0x00, 0x12, 0x12, 0x12, 0x12, 0x1D, 0x10, 0x10}}, // first graphic
        {130, {0x00, 0x00, 0x08, 0x3F, 0x00, 0x00, 0x3F, 0x00}},
        {150, {0x12, 0x07, 0x05, 0x3D, 0x05, 0x3D, 0x05, 0x07}},
        {172, {0x1C, 0x04, 0x04, 0x04, 0x05, 0x05, 0x1D, 0x01}},
        {195, {0x02, 0x02, 0x04, 0x04, 0x09, 0x09, 0x12, 0x12}},
        {208, {0x01, 0x01, 0x02, 0x3E, 0x00, 0x00, 0x38, 0x08}},
        {223, {0x02, 0x02, 0x04, 0x3C, 0x00, 0x00, 0x00, 0x3F}}, // last graphic
    };
    for (const auto &c : cases)
        EXPECT_EQ(GlyphAt(c.glyph), c.bytes) << "glyph " << c.glyph;
}

TEST(LcdFont, BlankRangesAndUnusedBits)
{
    const Glyph blank{};
    for (int g : {95, 175, 194})
        EXPECT_EQ(GlyphAt(g), blank) << "glyph " << g;
    for (int g = 96; g < 128; ++g)
        EXPECT_EQ(GlyphAt(g), blank) << "glyph " << g;
    for (int g = 224; g < 256; ++g)
        EXPECT_EQ(GlyphAt(g), blank) << "glyph " << g;

    for (std::size_t i = 0; i < LcdFont.size(); ++i)
        EXPECT_EQ(LcdFont[i] & 0xC0, 0) << "byte " << i;
    // The ASCII glyphs leave the leftmost pixel column free as spacing.
    for (std::size_t i = 0; i < 95 * kLcdGlyphBytes; ++i)
        EXPECT_EQ(LcdFont[i] & 0x20, 0) << "byte " << i;
}

TEST(LcdFont, WholeTableChecksum)
{
    // Byte sum and CRC-32 of all 2048 bytes, computed once by a separate script that
    // parsed the font table text; any mistyped byte changes both.
    ASSERT_EQ(LcdFont.size(), 2048u);
    std::uint32_t sum = 0;
    for (std::uint8_t b : LcdFont)
        sum += b;
    EXPECT_EQ(sum, 19265u);
    EXPECT_EQ(Crc32(LcdFont.data(), LcdFont.size()), 0xF2AE7A6Eu);
}
