// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The image of the amplifier display: 40 x 8 character cells of 6 x 8 pixels inside a
// 2-pixel margin, 244 x 68 pixels, 3 bytes a pixel in blue, green, red order.
#pragma once

#include "core/lcd/cell_rows.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Colours are 0x00BBGGRR: red in the lowest byte, blue in bits 16..23.
inline constexpr std::uint32_t OfflineBackColour = 0x00B4CDBB; // grey green
inline constexpr std::uint32_t OnlineBackColour = 0x00FFFF9D;  // pale cyan
inline constexpr std::uint32_t InkColour = 0x00000000;         // black

class LcdBitmap
{
public:
    static constexpr int Width = 244;
    static constexpr int Height = 68;
    static constexpr int BytesPerPixel = 3;
    static constexpr int Stride = Width * BytesPerPixel; // 732, a multiple of 4: no row padding
    static constexpr int Columns = 40;
    static constexpr int Rows = 8;
    static constexpr int CellWidth = 6;
    static constexpr int CellHeight = 8;
    static constexpr int Margin = 2;
    static constexpr std::size_t DisplayFrameSize = 360; // 320 codes + 40 inverse-mask bytes
    static constexpr int TextAttribute = 128;            // text mode, not inverted

    // Starts with the offline colour pair and a cleared image.
    LcdBitmap();
    // The row table points into this object's own buffer.
    LcdBitmap(const LcdBitmap &) = delete;
    LcdBitmap &operator=(const LcdBitmap &) = delete;

    std::uint32_t currentBackColour() const { return m_backColour; }
    std::uint32_t currentInkColour() const { return m_inkColour; }
    // Sets the pair every drawing operation uses; pixels already drawn keep their colours.
    void setCurrentColours(std::uint32_t backColour, std::uint32_t inkColour);

    // Every pixel, margins included, becomes CurrentBackColour.
    void clearLcd();
    // Ignored outside 0 <= x < 244, 0 <= y < 68.
    void putLcdPixel(int x, int y, std::uint32_t colour);
    // attribute >= 128: text mode, glyph (code - 32) mod 256, else glyph = code.
    // (attribute & 0x7F) != 0: inverted. Writes an 8 x 8 strip whose last two columns
    // are background; what falls outside the image is dropped.
    void drawLcdGlyph(int column, int row, std::uint8_t code, int attribute);
    // Cell by cell up to the first zero byte; a line feed goes to column 0 of the next
    // row. No wrap, no scrolling.
    void drawLcdText(int column, int row, const char *text, int attribute);
    void drawLcdText(int column, int row, std::string_view text, int attribute);
    // Blanks rows 2..6 (text mode); rows 0, 1 and 7 keep what they show.
    void blankMessageRows();

    // Draws the 320 cells of a DisplayFrame in code mode, bit `row` of mask byte
    // 320 + column inverting a cell. Returns false, drawing nothing, when the frame
    // equals the one this call drew last and no other drawing or colour change came
    // in between: then the image already shows it.
    bool drawDisplayFrame(std::span<const std::uint8_t, DisplayFrameSize> frame);

    // What a cell of the 40 x 8 grid shows: the glyph drawn into it last (text mode
    // already shifted onto the font) and whether inverted. A cleared image is all blank.
    // The screen is read as text from these, not from the pixels.
    struct Cell {
        std::uint8_t glyph = 0;
        bool inverted = false;
        bool operator==(const Cell &) const = default;
    };
    using Cells = std::array<Cell, std::size_t(Columns) * Rows>;
    const Cells &cells() const { return m_cells; }

    // The colour stored at (x, y) as 0x00BBGGRR; 0 outside the image.
    std::uint32_t pixelAt(int x, int y) const;

    // The raw image for the view (QImage Format_BGR888 over it, no copy) and the file
    // writer. Row y starts at data() + y * stride().
    const std::uint8_t *data() const { return m_pixels.data(); }
    std::size_t sizeInBytes() const { return m_pixels.size(); }
    int width() const { return Width; }
    int height() const { return Height; }
    int stride() const { return Stride; }

private:
    void writePixel(std::int64_t x, std::int64_t y, const std::uint8_t *bgr);
    void drawCell(std::int64_t column, std::int64_t row, std::uint8_t glyph, bool inverted);

    std::vector<std::uint8_t> m_pixels;
    std::array<std::uint8_t *, Height> m_rows{}; // taken once; every pixel write goes through it

    std::uint32_t m_backColour = OfflineBackColour;
    std::uint32_t m_inkColour = InkColour;
    std::array<std::uint8_t, 3> m_back{};
    std::array<std::uint8_t, 3> m_ink{};
    // The glyph rows and colour runs of the current pair.
    lcdcells::ColourTables m_tables;

    // The last frame DrawDisplayFrame drew; any other drawing clears m_frameDrawn.
    std::array<std::uint8_t, DisplayFrameSize> m_lastFrame{};
    Cells m_cells{};
    bool m_frameDrawn = false;
};
