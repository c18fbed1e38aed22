// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/lcd/cell_rows.h"

#include "core/lcd/cell_rows_wide.h"
#include "core/lcd/lcd_font.h"

#include <bit>
#include <cstring>

namespace lcdcells {

namespace {

// Also the step from one cell to the next. A prepared pattern is 24 bytes, so a full copy reaches
// 6 bytes into the next cell.
constexpr int kCellBytes = 6 * kBytesPerPixel; // 18
constexpr int kFirstByte = 2 * kBytesPerPixel; // x = 2, after the left margin

// Bytes p[0..7] as a number, p[0] lowest, whatever the byte order of the machine.
std::uint64_t load64(const std::uint8_t *p)
{
    std::uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, sizeof v);
    } else {
        for (int i = 0; i < 8; ++i)
            v |= std::uint64_t(p[i]) << (8 * i);
    }
    return v;
}

// Bit i set when bit 0 of byte i is set (the other bits must be clear).
std::uint64_t gatherLowBits(std::uint64_t bytes)
{
    // The multiplier has bits at 7, 14, up to 56, so bit 0 of byte i lands on bit 56 + i and no
    // two products meet, hence no carries. With only byte 3 set, 2^24 times 2^35 gives 2^59, and
    // the shift leaves bit 3.
    return (bytes * 0x0102040810204080ULL) >> 56;
}

// Bit i set when byte i is not zero.
std::uint64_t nonZeroBytes(std::uint64_t x)
{
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    // Adding 0x7F carries into a byte's top bit when one of its low seven bits is set; clearing
    // the top bits first keeps the sum at 0xFE or less, so nothing spills into the next byte. The
    // OR with x catches a byte of 0x80, whose low bits are empty.
    const std::uint64_t high = ((x & low7) + low7) | x;
    return gatherLowBits((high >> 7) & 0x0101010101010101ULL);
}

void drawCellRowPortable(const ColourTables &tables, std::uint8_t *const *pixelRows,
                         const std::uint8_t *codes, const std::uint8_t *mask, int row,
                         std::uint8_t *cellRecords)
{
    std::uint8_t flips[kColumns];
    for (int c = 0; c < kColumns; ++c) {
        const std::uint8_t inverted = (mask[c] >> row) & 1;
        // Turns 0 or 1 into an XOR mask for all six glyph bits: row bits 0x04 become 0x3B in an
        // inverted cell.
        flips[c] = std::uint8_t(0x3F * inverted);
        cellRecords[kCellRecordBytes * c] = codes[c];
        cellRecords[kCellRecordBytes * c + 1] = inverted;
    }
    // Left to right, each cell as its full 8-pixel run: its last two (background) pixels
    // are overwritten by the next cell, and after column 39 they are the right margin.
    for (int r = 0; r < kGlyphRows; ++r) {
        std::uint8_t *out = pixelRows[r] + kFirstByte;
        for (int c = 0; c < kColumns; ++c, out += kCellBytes) {
            const std::uint8_t bits = (lcdGlyph(codes[c])[r] ^ flips[c]) & 0x3F;
            std::memcpy(out, tables.patterns[bits].data(), ColourTables::RowPattern{}.size());
        }
    }
}

} // namespace

void ColourTables::prepare(const std::array<std::uint8_t, 3> &back,
                           const std::array<std::uint8_t, 3> &ink)
{
    for (std::size_t bits = 0; bits < patterns.size(); ++bits) {
        for (int k = 0; k < 8; ++k) {
            // Bit 5 is the leftmost pixel: bits 0x21 ink pixels 0 and 5.
            const bool lit = k < 6 && (bits & (0x20u >> k)) != 0;
            std::memcpy(patterns[bits].data() + k * kBytesPerPixel, lit ? ink.data() : back.data(),
                        kBytesPerPixel);
        }
    }
    for (std::size_t phase = 0; phase < backRuns.size(); ++phase) {
        for (std::size_t i = 0; i < backRuns[phase].size(); ++i) {
            // The wide kernel works in 64-byte steps, and 64 leaves 1 when divided by 3, so each
            // vector starts one byte later within a pixel. Vector 1 starts at the green byte and
            // takes phase 1.
            backRuns[phase][i] = back[(phase + i) % 3];
            inkRuns[phase][i] = ink[(phase + i) % 3];
        }
    }
}

bool kernelAvailable(Kernel kernel)
{
    return kernel == Kernel::Portable || wideKernelAvailable();
}

Kernel bestKernel()
{
    // The processor is asked once, on the first call, and the answer is kept for the life of the
    // program.
    static const Kernel best = wideKernelAvailable() ? Kernel::Wide : Kernel::Portable;
    return best;
}

void drawCellRow(Kernel kernel, const ColourTables &tables, std::uint8_t *const *pixelRows,
                 const std::uint8_t *codes, const std::uint8_t *mask, int row,
                 std::uint8_t *cellRecords)
{
#if LCDCELLS_WIDE_KERNEL
    if (kernel == Kernel::Wide && wideKernelAvailable()) {
        drawCellRowWide(tables, pixelRows, codes, mask, row, cellRecords);
        return;
    }
#else
    (void)kernel;
#endif
    drawCellRowPortable(tables, pixelRows, codes, mask, row, cellRecords);
}

void drawCellOnly(const ColourTables &tables, std::uint8_t *const *pixelRows, int column,
                  std::uint8_t glyph, bool inverted)
{
    const std::uint8_t *rows = lcdGlyph(glyph);
    const std::uint8_t flip = inverted ? 0x3F : 0x00;
    const std::size_t offset = std::size_t(kFirstByte + kCellBytes * column);
    // Copies only 18 of the pattern's 24 bytes. The trailing background pixels would wipe the
    // first two columns of the right neighbour, which is not redrawn after this cell as it is in a
    // whole row.
    for (int r = 0; r < kGlyphRows; ++r)
        std::memcpy(pixelRows[r] + offset, tables.patterns[(rows[r] ^ flip) & 0x3F].data(),
                    kCellBytes);
}

// Compares eight columns per pass. The 40 mask bytes follow the 320 codes and serve all rows, one
// bit per row, so only bit `row` of each may count.
std::uint64_t changedCells(const std::uint8_t *frame, const std::uint8_t *previous, int row)
{
    const std::uint8_t *codes = frame + row * kColumns;
    const std::uint8_t *oldCodes = previous + row * kColumns;
    const std::uint8_t *mask = frame + kColumns * kGlyphRows;
    const std::uint8_t *oldMask = previous + kColumns * kGlyphRows;
    std::uint64_t changed = 0;
    for (int c = 0; c < kColumns; c += 8) {
        const std::uint64_t codeDiff = load64(codes + c) ^ load64(oldCodes + c);
        const std::uint64_t maskDiff = load64(mask + c) ^ load64(oldMask + c);
        // The shift brings bit `row` of each mask byte down to bit 0, and the AND drops the other
        // rows' bits and those shifted in from the byte above. For row 3, a mask byte going from
        // 0x00 to 0x08 marks its cell as changed.
        const std::uint64_t cells =
            nonZeroBytes(codeDiff) | gatherLowBits((maskDiff >> row) & 0x0101010101010101ULL);
        changed |= cells << c;
    }
    return changed;
}

} // namespace lcdcells
