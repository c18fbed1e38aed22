// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/lcd/screen_text.h"

namespace {

// Turns display cells into Unicode text plus a list of inverted column runs. A received frame is
// first unpacked into the same cell grid that the image keeps, so both entry points share one
// conversion: glyphs are looked up one by one, then the row is scanned for inverted runs. Rows
// stay in UTF-32, where string index and display column agree; UTF-8 is built only when a row or
// the whole text is asked for.
constexpr char32_t kFirstPrintable = U' '; // glyph 0
constexpr int kPrintableGlyphs = 95;       // glyphs 0..94: ' ' .. '~'
constexpr int kFirstGraphic = 128;

// Glyphs 128..223, chosen by looking at each one. The bar graph's empty segments are
// the double rule, full ones the full block, half ones the half blocks; the meter
// scale's arcs are diagonals; the arrows are the outline triangles.
constexpr char32_t kGraphics[96] = {
    U'\u00B5', U'\u255E', U'\u2550', U'\u2564', U'\u2561', U'\u2590', U'\u258C', U'\u2590', // 128
    U'\u2588', U'\u258C', U'\u2590', U'\u2588', U'\u258C', U'\u2500', U'\u252C', U'\u2502', // 136
    U'\u2565', U'\u2551', U' ',      U'\u2550', U'\u2561', U'\u2560', U'\u2563', U'\u25AF', // 144
    U'\u25AF', U'\u25C1', U'\u25B3', U'\u25BD', U'\u25B7', U'\u25C1', U'\u25B7', U'\u2594', // 152
    U'\u2581', U'\u2595', U'\u2510', U'\u2518', U'\u258F', U'\u250C', U'\u2514', U'\u2282', // 160
    U'\u00D7', U'\u2283', U'\u00B0', U'[',      U']',      U'\u25B6', U'\u221A', U' ',      // 168
    U'\u250C', U'\u2594', U'\u2594', U'\u2550', U'\u2594', U'\u2594', U'\u2594', U'\u2594', // 176
    U'\u2594', U'\u2594', U'\u2594', U'\u258F', U'\u2571', U'\u2514', U'\u2581', U'\u2581', // 184
    U'\u2571', U'\u2571', U' ',      U'\u2571', U'\u2571', U'\u2571', U'\u2571', U'\u258F', // 192
    U'\u256D', U'\u2500', U'\u256E', U'\u2571', U'\u2571', U'\u2571', U'\u2571', U'\u2550', // 200
    U'\u256F', U'\u2514', U'\u2500', U'\u2571', U'\u2571', U'\u2597', U'\u2571', U'\u2571', // 208
    U'\u2571', U'\u2500', U'\u2571', U'\u2571', U'\u2514', U'\u2550', U'\u2550', U'\u2550', // 216
};
static_assert(std::size(kGraphics) == 224 - kFirstGraphic);

// Records maximal runs: with columns 3, 4, 5 and 9 inverted it adds {row, 3, 5} and {row, 9, 9}. A
// row without inverted cells adds nothing.
void appendRanges(ScreenText &text, int row, const auto &invertedAt)
{
    int column = 0;
    while (column < LcdBitmap::Columns) {
        if (!invertedAt(column)) {
            ++column;
            continue;
        }
        const int first = column;
        // The bound is tested before the predicate, so a run that reaches column 39 ends there
        // instead of asking for column 40, which is the next row's first cell or lies past the
        // grid.
        while (column < LcdBitmap::Columns && invertedAt(column))
            ++column;
        text.inverse.push_back({row, first, column - 1});
    }
}

} // namespace

char32_t characterOfCode(std::uint8_t code)
{
    if (code < kPrintableGlyphs)
        return kFirstPrintable + code;
    // Code 128 takes entry 0 and code 223 entry 95. Codes 95..127 and 224..255 match neither range
    // and read as a space.
    if (code >= kFirstGraphic && code < kFirstGraphic + int(std::size(kGraphics)))
        return kGraphics[code - kFirstGraphic];
    return U' ';
}

void appendUtf8(std::string &out, char32_t c)
{
    // Surrogates and values above 0x10FFFF have no UTF-8 form. They are replaced before the length
    // is chosen, so U+FFFD goes out through the three-byte branch.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // For the full block, U+2588, this gives E2 96 88.
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Graphic characters take up to three bytes each, so a byte offset in the result is not a display
// column.
std::string ScreenText::rowUtf8(int row) const
{
    std::string out;
    if (row < 0 || row >= int(rows.size()))
        return out;
    for (const char32_t c : rows[std::size_t(row)])
        appendUtf8(out, c);
    return out;
}

std::string ScreenText::toUtf8() const
{
    std::string out;
    for (int row = 0; row < int(rows.size()); ++row) {
        out += rowUtf8(row);
        out += '\n';
    }
    return out;
}

ScreenText screenTextOf(const LcdBitmap::Cells &cells)
{
    ScreenText text;
    for (int row = 0; row < LcdBitmap::Rows; ++row) {
        const auto at = [&](int column) {
            return cells[std::size_t(row * LcdBitmap::Columns + column)];
        };
        std::u32string &line = text.rows[std::size_t(row)];
        line.reserve(LcdBitmap::Columns);
        for (int column = 0; column < LcdBitmap::Columns; ++column)
            line += characterOfCode(at(column).glyph);
        appendRanges(text, row, [&](int column) { return at(column).inverted; });
    }
    return text;
}

ScreenText screenTextOfFrame(std::span<const std::uint8_t, LcdBitmap::DisplayFrameSize> frame)
{
    const std::uint8_t *codes = frame.data();
    const std::uint8_t *mask = frame.data() + LcdBitmap::Columns * LcdBitmap::Rows;
    LcdBitmap::Cells cells;
    for (int row = 0; row < LcdBitmap::Rows; ++row) {
        for (int column = 0; column < LcdBitmap::Columns; ++column) {
            const std::size_t i = std::size_t(row * LcdBitmap::Columns + column);
            // Codes run row by row, but the mask has one byte per column: 0x05 in the byte of
            // column 3 inverts that column in rows 0 and 2.
            cells[i] = {codes[i], ((mask[column] >> row) & 1) != 0};
        }
    }
    return screenTextOf(cells);
}
