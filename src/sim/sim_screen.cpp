#include "sim_screen.h"

#include <algorithm>
#include <cstdio>

namespace sim {

std::uint8_t CharCode(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x20 && u <= 0x7E) ? static_cast<std::uint8_t>(u - 0x20) : 0;
}

bool ScreenBuffer::Inside(int column, int row)
{
    return column >= 0 && column < kColumns && row >= 0 && row < kRows;
}

void ScreenBuffer::Clear()
{
    m_cells.fill(0);
    m_mask.fill(0);
}

void ScreenBuffer::Glyph(int column, int row, std::uint8_t code)
{
    if (Inside(column, row))
        m_cells[static_cast<std::size_t>(row * kColumns + column)] = code;
}

void ScreenBuffer::Text(int column, int row, std::string_view text)
{
    for (char c : text)
        Glyph(column++, row, CharCode(c));
}

void ScreenBuffer::TextRight(int lastColumn, int row, std::string_view text)
{
    Text(lastColumn + 1 - static_cast<int>(text.size()), row, text);
}

void ScreenBuffer::TextCentred(int row, std::string_view text)
{
    Text((kColumns - static_cast<int>(text.size())) / 2, row, text);
}

void ScreenBuffer::Invert(int column, int row, int width)
{
    for (int c = column; c < column + width; ++c) {
        if (Inside(c, row))
            m_mask[static_cast<std::size_t>(c)] |= static_cast<std::uint8_t>(1u << row);
    }
}

void ScreenBuffer::Box(int column, int row, int width, int height)
{
    const int right = column + width - 1;
    const int bottom = row + height - 1;
    for (int c = column + 1; c < right; ++c) {
        Glyph(c, row, glyph::FrameTop);
        Glyph(c, bottom, glyph::FrameBottom);
    }
    for (int r = row + 1; r < bottom; ++r) {
        Glyph(column, r, glyph::FrameLeft);
        Glyph(right, r, glyph::FrameRight);
    }
    Glyph(column, row, glyph::FrameTopLeft);
    Glyph(right, row, glyph::FrameTopRight);
    Glyph(column, bottom, glyph::FrameBottomLeft);
    Glyph(right, bottom, glyph::FrameBottomRight);
}

void ScreenBuffer::Bar(int column, int row, int segments, int halves, int majorEvery)
{
    halves = std::clamp(halves, 0, 2 * segments);
    Glyph(column, row, halves > 0 ? glyph::BarStartFilled : glyph::BarStart);
    for (int i = 0; i < segments; ++i) {
        const bool major = majorEvery > 0 && (i + 1) % majorEvery == 0;
        std::uint8_t code;
        if (halves >= 2 * (i + 1))
            code = major ? glyph::BarFullMajor : glyph::BarFull;
        else if (halves == 2 * i + 1)
            code = major ? glyph::BarHalfMajor : glyph::BarHalf;
        else
            code = major ? glyph::BarEmptyMajor : glyph::BarEmpty;
        Glyph(column + 1 + i, row, code);
    }
    const bool full = halves >= 2 * segments;
    Glyph(column + 1 + segments, row, full ? glyph::BarEndFilled : glyph::BarEnd);
}

std::uint8_t ScreenBuffer::Cell(int column, int row) const
{
    return Inside(column, row) ? m_cells[static_cast<std::size_t>(row * kColumns + column)] : 0;
}

bool ScreenBuffer::Inverted(int column, int row) const
{
    return Inside(column, row) && (m_mask[static_cast<std::size_t>(column)] >> row) & 1u;
}

std::array<std::uint8_t, ScreenBuffer::kFrameSize> ScreenBuffer::DisplayFrame() const
{
    std::array<std::uint8_t, kFrameSize> out{};
    std::copy(m_cells.begin(), m_cells.end(), out.begin());
    std::copy(m_mask.begin(), m_mask.end(), out.begin() + static_cast<long>(m_cells.size()));
    return out;
}

std::string Fixed(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string PadRight(std::string text, std::size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

} // namespace sim
