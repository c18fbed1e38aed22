// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// A 40 x 8 screen in the amplifier's own character codes, with its inverse
// mask: the 360 bytes that a screen response carries.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

// Graphic codes of the amplifier's font that the screens use.
namespace glyph {
// Bar graph: a cap at each end, segments between them. A segment carries a
// scale tick above the bar (short, or long for a major division) and is
// empty, filled in its left half, or filled.
constexpr std::uint8_t BarStart = 129;
constexpr std::uint8_t BarStartFilled = 133;
constexpr std::uint8_t BarEmpty = 130;
constexpr std::uint8_t BarEmptyMajor = 131;
constexpr std::uint8_t BarHalf = 134;
constexpr std::uint8_t BarHalfMajor = 137;
constexpr std::uint8_t BarFull = 136;
constexpr std::uint8_t BarFullMajor = 139;
constexpr std::uint8_t BarEnd = 132;
constexpr std::uint8_t BarEndFilled = 140;
// Frame lines along the cell edges.
constexpr std::uint8_t FrameTopLeft = 165;
constexpr std::uint8_t FrameTop = 159;
constexpr std::uint8_t FrameTopRight = 162;
constexpr std::uint8_t FrameLeft = 164;
constexpr std::uint8_t FrameRight = 161;
constexpr std::uint8_t FrameBottomLeft = 166;
constexpr std::uint8_t FrameBottom = 160;
constexpr std::uint8_t FrameBottomRight = 163;
constexpr std::uint8_t Rule = 141; // horizontal line through the middle of the cell
constexpr std::uint8_t Degree = 170;
constexpr std::uint8_t ArrowLeft = 157;
constexpr std::uint8_t ArrowRight = 158;
} // namespace glyph

// Printable ASCII to the amplifier's code (code = ASCII - 0x20); anything
// else becomes a blank.
std::uint8_t charCode(char c);

class ScreenBuffer
{
public:
    static constexpr int kColumns = 40;
    static constexpr int kRows = 8;
    static constexpr std::size_t kFrameSize = kColumns * kRows + kColumns; // 360

    void clear();

    // Text in ASCII; whatever falls outside the screen is dropped.
    void text(int column, int row, std::string_view letters);
    // Text that ends at `lastColumn`.
    void textRight(int lastColumn, int row, std::string_view letters);
    void textCentred(int row, std::string_view letters);
    void glyph(int column, int row, std::uint8_t code);
    void invert(int column, int row, int width);
    void invertRow(int row) { invert(0, row, kColumns); }

    // A frame whose outer cells hold the lines.
    void box(int column, int row, int width, int height);
    // A bar graph: start cap at `column`, `segments` segments, end cap.
    // `halves` is the filled length in half segments (0 .. 2 * segments);
    // every `majorEvery`-th segment carries a long scale tick.
    void bar(int column, int row, int segments, int halves, int majorEvery);

    std::uint8_t cell(int column, int row) const;
    bool inverted(int column, int row) const;

    // 320 character codes row by row, then one mask byte per column.
    std::array<std::uint8_t, kFrameSize> displayFrame() const;

private:
    static bool inside(int column, int row);
    std::array<std::uint8_t, kColumns * kRows> m_cells{};
    std::array<std::uint8_t, kColumns> m_mask{};
};

// Helpers for the readings.
std::string fixed(double value, int decimals);
std::string padRight(std::string text, std::size_t width);

} // namespace sim
