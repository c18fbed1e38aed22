// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The pixel work behind LcdBitmap::drawDisplayFrame: one whole character row (40 cells,
// 8 pixel rows) written as runs of bytes from tables prepared once per colour pair, and
// single cells for a frame that repeats most of the previous one. Internal to core/lcd;
// the image's own operations are the interface.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lcdcells {

inline constexpr int kColumns = 40;
inline constexpr int kGlyphRows = 8;
inline constexpr int kBytesPerPixel = 3;
// What a character row writes in each of its pixel rows, from x = 2: the 40 cells of six
// pixels and the two background pixels after column 39 (x = 242 and 243).
inline constexpr int kRowRunBytes = (kColumns * 6 + 2) * kBytesPerPixel; // 726

// A cell's record as LcdBitmap::Cell lays it out: the glyph, then 0 or 1 for inverted.
inline constexpr int kCellRecordBytes = 2;

// The bytes of one colour pair, prepared when the pair is set.
struct ColourTables {
    using RowPattern = std::array<std::uint8_t, 8 * kBytesPerPixel>;
    // One glyph row of 6 bits as 8 pixels, the last two always background.
    std::array<RowPattern, 64> patterns{};
    // Background and ink bytes over 64 bytes, starting at byte 0, 1 or 2 of a pixel.
    alignas(64) std::array<std::array<std::uint8_t, 64>, 3> backRuns{};
    alignas(64) std::array<std::array<std::uint8_t, 64>, 3> inkRuns{};

    // Colours as blue, green, red bytes.
    void prepare(const std::array<std::uint8_t, 3> &back, const std::array<std::uint8_t, 3> &ink);
};

// How whole rows are drawn. Every kernel writes the same bytes; Wide needs AVX-512 (with
// byte permutes) and is used where the processor has it.
enum class Kernel { Portable, Wide };
bool kernelAvailable(Kernel kernel);
Kernel bestKernel();

// Draws character row `row` in code mode: glyph codes[c], inverted when bit `row` of
// mask[c] is set, for c = 0..39. pixelRows[r] is the start (x = 0) of pixel row
// 2 + 8 row + r; each gets kRowRunBytes from x = 2. cellRecords receives the 40 records.
// A kernel that is not available draws with the portable one.
void drawCellRow(Kernel kernel, const ColourTables &tables, std::uint8_t *const *pixelRows,
                 const std::uint8_t *codes, const std::uint8_t *mask, int row,
                 std::uint8_t *cellRecords);

// Draws the six pixel columns of one cell of the 40 x 8 grid and nothing beside them.
void drawCellOnly(const ColourTables &tables, std::uint8_t *const *pixelRows, int column,
                  std::uint8_t glyph, bool inverted);

// Bit c set: cell c of character row `row` differs between the two frames (its code or
// its inverse bit). Frames are DisplayFrames of 320 codes and 40 mask bytes.
std::uint64_t changedCells(const std::uint8_t *frame, const std::uint8_t *previous, int row);

} // namespace lcdcells
