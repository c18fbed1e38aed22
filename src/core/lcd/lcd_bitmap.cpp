// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/lcd/lcd_bitmap.h"

#include "core/lcd/lcd_font.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace {

// Puts the colour into the byte order of the pixels, highest byte first: 0xFF0000 gives FF 00 00,
// which is blue.
std::array<std::uint8_t, 3> colourBytes(std::uint32_t colour)
{
    return {std::uint8_t((colour >> 16) & 0xFF), std::uint8_t((colour >> 8) & 0xFF),
            std::uint8_t(colour & 0xFF)};
}

// In text mode 'A' (65) becomes glyph 33 and a line feed (10) wraps to 234. Below TextAttribute
// the code is the glyph number itself.
std::uint8_t glyphIndex(std::uint8_t code, int attribute)
{
    // Text mode shifts ASCII onto the font; bytes below 0x20 wrap onto the blank tail.
    return attribute >= LcdBitmap::TextAttribute ? std::uint8_t(code - 32) : code;
}

bool isInverted(int attribute)
{
    // Bit 7 alone does not invert: 0x80 is plain, 0x81 is inverted.
    return (attribute & 0x7F) != 0;
}

} // namespace

LcdBitmap::LcdBitmap()
    : m_pixels(std::size_t(Stride) * Height)
{
    // The row pointers must exist before clearLcd writes through them, and they stay valid only
    // while m_pixels keeps its storage. The colours come next because clearLcd fills with m_back.
    for (int y = 0; y < Height; ++y)
        m_rows[y] = m_pixels.data() + std::size_t(y) * Stride;
    setCurrentColours(OfflineBackColour, InkColour);
    clearLcd();
}

void LcdBitmap::setCurrentColours(std::uint32_t backColour, std::uint32_t inkColour)
{
    m_backColour = backColour;
    m_inkColour = inkColour;
    m_back = colourBytes(backColour);
    m_ink = colourBytes(inkColour);
    m_tables.prepare(m_back, m_ink);
    // Pixels already drawn keep their old colours. Dropping the flag makes the next
    // drawDisplayFrame repaint every cell, even for a frame equal to the last one.
    m_frameDrawn = false;
}

void LcdBitmap::clearLcd()
{
    // Otherwise the same frame sent again would count as already shown and the image would stay
    // blank.
    m_frameDrawn = false;
    m_cells.fill(Cell{});
    for (int y = 0; y < Height; ++y) {
        std::uint8_t *p = m_rows[y];
        for (int x = 0; x < Width; ++x, p += BytesPerPixel) {
            p[0] = m_back[0];
            p[1] = m_back[1];
            p[2] = m_back[2];
        }
    }
}

void LcdBitmap::writePixel(std::int64_t x, std::int64_t y, const std::uint8_t *bgr)
{
    if (x < 0 || x >= Width || y < 0 || y >= Height)
        return;
    std::uint8_t *p = m_rows[std::size_t(y)] + std::size_t(x) * BytesPerPixel;
    p[0] = bgr[0];
    p[1] = bgr[1];
    p[2] = bgr[2];
}

void LcdBitmap::putLcdPixel(int x, int y, std::uint32_t colour)
{
    // A single pixel is not recorded in m_cells or m_lastFrame, so a later frame could not tell
    // which cell it touched and has to redraw them all.
    m_frameDrawn = false;
    const auto bgr = colourBytes(colour);
    writePixel(x, y, bgr.data());
}

std::uint32_t LcdBitmap::pixelAt(int x, int y) const
{
    // Outside the image the result is 0, the same value as a black pixel.
    if (x < 0 || x >= Width || y < 0 || y >= Height)
        return 0;
    const std::uint8_t *p = m_rows[y] + std::size_t(x) * BytesPerPixel;
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

// Coordinates are 64-bit so that any int column or row, however far off the image,
// computes its pixel position without overflow and is simply clipped.
void LcdBitmap::drawCell(std::int64_t column, std::int64_t row, std::uint8_t glyph, bool inverted)
{
    const std::int64_t x0 = Margin + CellWidth * column;
    const std::int64_t y0 = Margin + CellHeight * row;
    const std::uint8_t *rows = lcdGlyph(glyph);
    const std::uint8_t flip = inverted ? 0x3F : 0x00; // pixels 6 and 7 never invert

    // Column 39 starts at x = 236 and its 8 pixels end exactly at the width of 244. Column 40
    // would start at 242 and fails the test, which also keeps the m_cells index inside the grid.
    if (x0 >= 0 && x0 + 8 <= Width && y0 >= 0 && y0 + CellHeight <= Height) {
        // Every cell of the 40 x 8 grid: one copy of a prepared 8-pixel row per glyph row.
        m_cells[std::size_t(row * Columns + column)] = Cell{glyph, inverted};
        const std::size_t offset = std::size_t(x0) * BytesPerPixel;
        // The pattern is two pixels wider than the cell, so the start of the right neighbour is
        // set to background too. Runs of text are therefore drawn left to right.
        for (int r = 0; r < CellHeight; ++r) {
            const auto &pattern = m_tables.patterns[(rows[r] ^ flip) & 0x3F];
            std::memcpy(m_rows[std::size_t(y0) + r] + offset, pattern.data(), pattern.size());
        }
        return;
    }
    if (x0 >= Width || x0 + 8 <= 0 || y0 >= Height || y0 + CellHeight <= 0)
        return;
    // A cell partly over the edge is clipped pixel by pixel and not recorded in m_cells. Column -1
    // starts at x = -4 and shows its last four pixels.
    for (int r = 0; r < CellHeight; ++r) {
        const auto &pattern = m_tables.patterns[(rows[r] ^ flip) & 0x3F];
        for (int k = 0; k < 8; ++k)
            writePixel(x0 + k, y0 + r, pattern.data() + k * BytesPerPixel);
    }
}

void LcdBitmap::drawLcdGlyph(int column, int row, std::uint8_t code, int attribute)
{
    m_frameDrawn = false;
    drawCell(column, row, glyphIndex(code, attribute), isInverted(attribute));
}

void LcdBitmap::drawLcdText(int column, int row, const char *text, int attribute)
{
    // Leaves before m_frameDrawn is dropped, since nothing is drawn, and before a string_view is
    // built, which must not be done from a null pointer.
    if (text == nullptr)
        return;
    drawLcdText(column, row, std::string_view(text), attribute);
}

void LcdBitmap::drawLcdText(int column, int row, std::string_view text, int attribute)
{
    m_frameDrawn = false;
    const bool inverted = isInverted(attribute);
    // Counted in 64 bits so that stepping on from the largest int cannot overflow.
    std::int64_t col = column;
    std::int64_t line = row;
    for (const char ch : text) {
        const auto byte = static_cast<std::uint8_t>(ch);
        if (byte == 0) // same end as the zero-terminated form
            break;
        // A new line starts at column 0, not at the column passed in: "A\nB" at column 5 puts B at
        // column 0 of the next row. There is no wrapping, so text past column 39 runs off the
        // image. The test comes before glyphIndex, so byte 10 is a line break in code mode as
        // well.
        if (byte == '\n') {
            col = 0;
            ++line;
            continue;
        }
        drawCell(col, line, glyphIndex(byte, attribute), inverted);
        ++col;
    }
}

void LcdBitmap::blankMessageRows()
{
    static constexpr std::string_view kBlankRow = "                                        ";
    static_assert(kBlankRow.size() == Columns);
    for (int row = 2; row <= 6; ++row)
        drawLcdText(0, row, kBlankRow, TextAttribute);
}

bool LcdBitmap::drawDisplayFrame(std::span<const std::uint8_t, DisplayFrameSize> frame)
{
    // The row kernels write m_cells as raw bytes, glyph first and inverted second, so the layout
    // of Cell must match theirs.
    static_assert(sizeof(Cell) == lcdcells::kCellRecordBytes && offsetof(Cell, glyph) == 0
                  && offsetof(Cell, inverted) == 1);
    static_assert(lcdcells::kColumns == Columns && lcdcells::kGlyphRows == CellHeight);
    // From this many changed cells on, a whole row costs less than the cells one by one.
    constexpr int kWholeRowFrom = 8;
    constexpr std::uint64_t kEveryColumn = (std::uint64_t(1) << Columns) - 1;

    // The image shows the last frame and nothing else: cells equal to it are already right.
    const bool onLastFrame = m_frameDrawn;
    // False tells the caller that the image is unchanged. After other drawing or a colour change
    // the flag is down and even an equal frame is drawn.
    if (onLastFrame && std::equal(frame.begin(), frame.end(), m_lastFrame.begin()))
        return false;
    const std::uint8_t *codes = frame.data();
    const std::uint8_t *mask = frame.data() + Columns * Rows;
    const lcdcells::Kernel kernel = lcdcells::bestKernel();
    auto *records = reinterpret_cast<std::uint8_t *>(m_cells.data());
    for (int row = 0; row < Rows; ++row) {
        // The eight pixel rows of this character row; row 3 starts at pixel row 2 + 8 * 3 = 26.
        std::uint8_t *const *pixelRows = m_rows.data() + Margin + CellHeight * row;
        std::uint64_t changed =
            onLastFrame ? lcdcells::changedCells(codes, m_lastFrame.data(), row) : kEveryColumn;
        if (changed == 0)
            continue;
        if (changed == kEveryColumn || std::popcount(changed) >= kWholeRowFrom) {
            lcdcells::drawCellRow(kernel, m_tables, pixelRows, codes + row * Columns, mask, row,
                                  records + std::size_t(row) * Columns * sizeof(Cell));
            continue;
        }
        // Each pass handles the lowest set bit and then clears it: with bits 2 and 4 set, column 2
        // is drawn, then column 4.
        for (; changed != 0; changed &= changed - 1) {
            const int column = std::countr_zero(changed);
            const std::uint8_t glyph = codes[row * Columns + column];
            const bool inverted = ((mask[column] >> row) & 1) != 0;
            lcdcells::drawCellOnly(m_tables, pixelRows, column, glyph, inverted);
            m_cells[std::size_t(row * Columns + column)] = Cell{glyph, inverted};
        }
    }
    // Saved only after the loop, because changedCells needs the previous frame for every row.
    std::copy(frame.begin(), frame.end(), m_lastFrame.begin());
    m_frameDrawn = true;
    return true;
}
