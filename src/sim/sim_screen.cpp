// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "sim/sim_screen.h"

#include <algorithm>
#include <cstdio>

namespace sim {

// Fills and reads a grid of character codes and a parallel inverse mask, both held in a
// ScreenBuffer. Drawing calls reduce to glyph or invert, which drop cells outside the grid, so
// callers may pass positions that overhang it. Later writes replace earlier codes, while inversion
// is kept apart from them. displayFrame joins both arrays into one block of bytes.
std::uint8_t charCode(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x20 && u <= 0x7E) ? static_cast<std::uint8_t>(u - 0x20) : 0;
}

bool ScreenBuffer::inside(int column, int row)
{
    return column >= 0 && column < kColumns && row >= 0 && row < kRows;
}

void ScreenBuffer::clear()
{
    m_cells.fill(0);
    m_mask.fill(0);
}

void ScreenBuffer::glyph(int column, int row, std::uint8_t code)
{
    if (inside(column, row))
        m_cells[static_cast<std::size_t>(row * kColumns + column)] = code;
}

// The column advances even for dropped letters, so text starting at column -2 shows from its third
// letter.
void ScreenBuffer::text(int column, int row, std::string_view letters)
{
    for (char c : letters)
        glyph(column++, row, charCode(c));
}

// The size is cast to int so that an overlong text gets a negative start and loses its first
// letters. "1000W" ending at 39 starts at 35.
void ScreenBuffer::textRight(int lastColumn, int row, std::string_view letters)
{
    text(lastColumn + 1 - static_cast<int>(letters.size()), row, letters);
}

void ScreenBuffer::textCentred(int row, std::string_view letters)
{
    text((kColumns - static_cast<int>(letters.size())) / 2, row, letters);
}

// Row 0 is the lowest bit of a column's byte. Bits are ORed in, so inverting a cell twice leaves
// it inverted.
void ScreenBuffer::invert(int column, int row, int width)
{
    for (int c = column; c < column + width; ++c) {
        if (inside(c, row))
            m_mask[static_cast<std::size_t>(c)] |= static_cast<std::uint8_t>(1u << row);
    }
}

void ScreenBuffer::box(int column, int row, int width, int height)
{
    const int right = column + width - 1;
    const int bottom = row + height - 1;
    for (int c = column + 1; c < right; ++c) {
        glyph(c, row, glyph::FrameTop);
        glyph(c, bottom, glyph::FrameBottom);
    }
    for (int r = row + 1; r < bottom; ++r) {
        glyph(column, r, glyph::FrameLeft);
        glyph(right, r, glyph::FrameRight);
    }
    glyph(column, row, glyph::FrameTopLeft);
    glyph(right, row, glyph::FrameTopRight);
    glyph(column, bottom, glyph::FrameBottomLeft);
    glyph(right, bottom, glyph::FrameBottomRight);
}

// Takes segments + 2 cells. With halves = 5, segments 0 and 1 are full, segment 2 is half filled
// and the rest are empty.
void ScreenBuffer::bar(int column, int row, int segments, int halves, int majorEvery)
{
    halves = std::clamp(halves, 0, 2 * segments);
    glyph(column, row, halves > 0 ? glyph::BarStartFilled : glyph::BarStart);
    for (int i = 0; i < segments; ++i) {
        // The first test keeps a majorEvery of 0 from dividing by zero; such a bar has no long
        // ticks.
        const bool major = majorEvery > 0 && (i + 1) % majorEvery == 0;
        std::uint8_t code;
        if (halves >= 2 * (i + 1))
            code = major ? glyph::BarFullMajor : glyph::BarFull;
        else if (halves == 2 * i + 1)
            code = major ? glyph::BarHalfMajor : glyph::BarHalf;
        else
            code = major ? glyph::BarEmptyMajor : glyph::BarEmpty;
        glyph(column + 1 + i, row, code);
    }
    const bool full = halves >= 2 * segments;
    glyph(column + 1 + segments, row, full ? glyph::BarEndFilled : glyph::BarEnd);
}

std::uint8_t ScreenBuffer::cell(int column, int row) const
{
    return inside(column, row) ? m_cells[static_cast<std::size_t>(row * kColumns + column)] : 0;
}

bool ScreenBuffer::inverted(int column, int row) const
{
    return inside(column, row) && (m_mask[static_cast<std::size_t>(column)] >> row) & 1u;
}

std::array<std::uint8_t, ScreenBuffer::kFrameSize> ScreenBuffer::displayFrame() const
{
    std::array<std::uint8_t, kFrameSize> out{};
    std::copy(m_cells.begin(), m_cells.end(), out.begin());
    // The mask starts at byte 320, right after the cells.
    std::copy(m_mask.begin(), m_mask.end(), out.begin() + static_cast<long>(m_cells.size()));
    return out;
}

std::string fixed(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Text already longer than the width is returned uncut.
std::string padRight(std::string text, std::size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

} // namespace sim
