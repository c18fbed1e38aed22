// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The frame drawing takes shortcuts (whole rows from prepared bytes, vector kernels, only
// the changed cells of a frame drawn over the last one). Each is held against a drawing
// done pixel by pixel, the way the display's cells are defined, over whole sequences of
// screens, so a shortcut can only ever be faster, never different.
#include "core/lcd/cell_rows.h"
#include "core/lcd/lcd_bitmap.h"
#include "core/lcd/lcd_font.h"
#include "core/lcd/screen_painter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Frame = std::array<std::uint8_t, LcdBitmap::DisplayFrameSize>;
// Holds the optimised LCD drawing to a plain reference that repaints each cell on each frame. Pair
// sends the same steps to both images, the sequences call step to compare the answer and the
// pixels after a frame, and the main test runs each sequence with each colour pair. The remaining
// tests check the recorded cells, the painting of a status change, the row kernels called
// directly, and the mask of changed cells. Random frames come from fixed seeds, so a failure can
// be repeated.
constexpr int W = LcdBitmap::Width;
constexpr int H = LcdBitmap::Height;

// The image drawn one pixel at a time: every glyph writes its 8 x 8 strip, cells in
// row order, left to right.
struct ReferenceImage {
    // Starts as zeros, not as the background colour, so a sequence has to clear the image before
    // comparing.
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(std::size_t(W) * H);
    std::uint32_t back = OfflineBackColour;
    std::uint32_t ink = InkColour;

    void put(int x, int y, std::uint32_t colour)
    {
        // Pixels outside the image are dropped, so a glyph drawn past the edge cannot write beyond
        // the vector.
        if (x >= 0 && x < W && y >= 0 && y < H)
            pixels[std::size_t(y) * W + std::size_t(x)] = colour;
    }
    void clear() { pixels.assign(pixels.size(), back); }
    void glyph(int column, int row, std::uint8_t g, bool inverted)
    {
        for (int r = 0; r < 8; ++r) {
            std::uint8_t bits = lcdGlyph(g)[r];
            if (inverted)
                bits ^= 0xFF;
            for (int k = 0; k < 8; ++k) {
                // Only six columns carry glyph bits, bit 5 being the leftmost. The last two
                // columns of the strip get the background even when inverted, and they overlap the
                // next cell, so cells must be drawn left to right for the neighbour to paint over
                // them.
                const bool lit = k < 6 && (bits & (0x20 >> k)) != 0;
                put(2 + 6 * column + k, 2 + 8 * row + r, lit ? ink : back);
            }
        }
    }
    // A frame holds 320 codes, row by row, then 40 bytes of inverse flags, one per column with bit
    // n for row n. The cell at column 2, row 3 has its code at index 122 and its flag in bit 3 of
    // byte 322.
    void frame(const Frame &f)
    {
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 40; ++column)
                glyph(column, row, f[std::size_t(row * 40 + column)],
                      ((f[std::size_t(320 + column)] >> row) & 1) != 0);
    }
};

// The fast image and the reference, driven by the same steps.
struct Pair {
    LcdBitmap fast;
    ReferenceImage slow;

    // Changes only the colours used from now on; pixels already drawn stay until a clear or a
    // frame covers them.
    void colours(std::uint32_t back, std::uint32_t ink)
    {
        fast.setCurrentColours(back, ink);
        slow.back = back;
        slow.ink = ink;
    }
    void clear()
    {
        fast.clearLcd();
        slow.clear();
    }
    // What drawDisplayFrame answered.
    bool frame(const Frame &f)
    {
        // The reference draws in full each time, so it does not depend on what was on the image
        // before.
        slow.frame(f);
        return fast.drawDisplayFrame(f);
    }
    void text(int column, int row, const std::string &s)
    {
        fast.drawLcdText(column, row, s, LcdBitmap::TextAttribute);
        // Glyph numbers start at the space character: 'A', 65, becomes glyph 33.
        for (std::size_t i = 0; i < s.size(); ++i)
            slow.glyph(column + int(i), row, std::uint8_t(s[i] - 32), false);
    }
    void pixel(int x, int y, std::uint32_t colour)
    {
        fast.putLcdPixel(x, y, colour);
        slow.put(x, y, colour);
    }

    // The first pixel that differs, or an empty text.
    std::string difference() const
    {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::uint32_t want = slow.pixels[std::size_t(y) * W + std::size_t(x)];
                if (fast.pixelAt(x, y) != want)
                    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        return {};
    }
};

Frame randomFrame(std::mt19937 &random)
{
    Frame f{};
    for (std::uint8_t &b : f)
        b = std::uint8_t(random());
    return f;
}

// Each code grows by 1 to 7, modulo 256, so none can stay equal, and the XOR flips the inverse
// flag of each cell.
Frame everyCellChanged(Frame f)
{
    for (std::size_t i = 0; i < 320; ++i)
        f[i] = std::uint8_t(f[i] + 1 + i % 7);
    for (std::size_t column = 0; column < 40; ++column)
        f[320 + column] ^= 0xFF;
    return f;
}

Frame withCell(Frame f, int column, int row, std::uint8_t code)
{
    f[std::size_t(row * 40 + column)] = code;
    return f;
}

// Flips the flag, so applying it twice to the same cell restores the frame.
Frame withInverse(Frame f, int column, int row)
{
    f[std::size_t(320 + column)] ^= std::uint8_t(1u << row);
    return f;
}

// Graphic glyphs, which use the leftmost pixel column, side by side and partly inverted.
Frame graphicFrame(std::uint8_t first)
{
    Frame f{};
    // Codes run from 128 to 223 and then wrap, so a different start below 96 changes the code in
    // each cell.
    for (std::size_t i = 0; i < 320; ++i)
        f[i] = std::uint8_t(128 + (first + i) % 96);
    // The flags repeat over three columns: rows 0, 2, 4 and 6 inverted, rows 5 and 7 inverted,
    // none inverted.
    for (std::size_t column = 0; column < 40; ++column)
        f[320 + column] = std::uint8_t(column % 3 == 0 ? 0x55 : column % 3 == 1 ? 0xA0 : 0);
    return f;
}

struct Colours {
    const char *name;
    std::uint32_t back;
    std::uint32_t ink;
};
// The last pair has different values in its three colour bytes, so a swapped channel would show;
// equal bytes would hide it.
const Colours kColours[] = {
    {"offline", OfflineBackColour, InkColour},
    {"online", OnlineBackColour, InkColour},
    {"any pair", 0x00FEDCBA, 0x00102030},
};

// A named scenario. It receives a pair that has just been cleared in the chosen colours and a
// freshly seeded generator.
struct Sequence {
    const char *name;
    // Drives the pair; each drawDisplayFrame's answer is checked against `drawn`.
    std::function<void(Pair &, std::mt19937 &)> run;
};

// Draws f and checks the answer and every pixel.
void step(Pair &p, const Frame &f, bool drawn, const char *what)
{
    // Must run before the comparison, because this call draws the frame on both images.
    EXPECT_EQ(p.frame(f), drawn) << what;
    EXPECT_EQ(p.difference(), "") << what;
}

const Sequence kSequences[] = {
    {"every cell changes",
     [](Pair &p, std::mt19937 &random) {
         Frame f = randomFrame(random);
         step(p, f, true, "first");
         for (int i = 0; i < 4; ++i) {
             f = everyCellChanged(f);
             step(p, f, true, "all changed");
         }
     }},
    {"one cell changes",
     [](Pair &p, std::mt19937 &random) {
         Frame f = randomFrame(random);
         step(p, f, true, "first");
         // One inner cell and the four corners, where a partial redraw has no neighbour on one or
         // two sides. The XOR with 0x81 guarantees a changed code.
         for (const auto &[column, row] : {std::pair{17, 3}, {0, 0}, {39, 7}, {39, 0}, {0, 7}}) {
             f = withCell(f, column, row, std::uint8_t(f[std::size_t(row * 40 + column)] ^ 0x81));
             step(p, f, true, "code");
             f = withInverse(f, column, row);
             step(p, f, true, "inverse bit");
         }
     }},
    {"a frame again draws nothing",
     [](Pair &p, std::mt19937 &random) {
         const Frame f = randomFrame(random);
         step(p, f, true, "first");
         // An identical frame over an untouched image must answer false, which tells the caller
         // that there is nothing to repaint.
         step(p, f, false, "same");
     }},
    {"some cells of a row change",
     [](Pair &p, std::mt19937 &random) {
         Frame f = randomFrame(random);
         step(p, f, true, "first");
         for (int count : {2, 7, 8, 9, 39}) {
             // Since 7 and 40 share no factor, the columns are all different, and they are
             // scattered over the row instead of adjacent: 0, 7, 14 and so on.
             for (int column = 0; column < count; ++column)
                 f = withCell(f, (column * 7) % 40, count % 8, std::uint8_t(random()));
             step(p, f, true, "row");
         }
         // A bar graph: one row's cells and their neighbours' inverse bits.
         for (int column = 10; column < 30; ++column)
             f = withInverse(withCell(f, column, 5, std::uint8_t(128 + column)), column, 6);
         // One frame dirties two rows in different ways: row 5 through its codes, row 6 only
         // through its inverse flags.
         step(p, f, true, "bar");
     }},
    {"graphic glyphs beside unchanged ones",
     [](Pair &p, std::mt19937 &) {
         Frame f = graphicFrame(0);
         step(p, f, true, "first");
         step(p, f = graphicFrame(5), true, "all");
         for (int column : {0, 1, 20, 38, 39})
             step(p, f = withCell(f, column, 4, 0), true, "blank among graphics");
         // At row 4 the pattern has columns 0 and 39 inverted and column 20 not, so the flips
         // cover both directions.
         for (int column : {0, 20, 39})
             step(p, f = withInverse(f, column, 4), true, "inverted blank");
     }},
    {"other drawing in between",
     [](Pair &p, std::mt19937 &random) {
         const Frame f = randomFrame(random);
         step(p, f, true, "first");
         p.text(0, 3, "PROGRAMMING 42 %");
         // The frame equals the last one drawn, but the text has overwritten some of its cells, so
         // comparing frames alone would wrongly skip the drawing.
         step(p, f, true, "same frame after text");
         p.pixel(100, 30, 0x00ABCDEF);
         // This pixel lies in the bottom margin, below the last cell row, so it must survive the
         // next frame. The one at (100, 30) lies in the cell at column 16, row 3, and must be
         // painted over although that cell's code has not changed.
         p.pixel(243, 67, 0x00ABCDEF);
         step(p, withCell(f, 2, 2, 0x21), true, "after a pixel");
     }},
    {"colour change without a clear",
     [](Pair &p, std::mt19937 &random) {
         const Frame f = randomFrame(random);
         step(p, f, true, "first");
         p.colours(0x00010203, 0x00F0E0D0);
         // The colours belong to the drawn state: with new ones the same frame has to be drawn
         // again in full, while the margins keep the old background.
         step(p, f, true, "same frame, new colours");
         step(p, withCell(f, 39, 7, 0x80), true, "one cell, new colours");
     }},
    {"clear in between",
     [](Pair &p, std::mt19937 &random) {
         const Frame f = randomFrame(random);
         step(p, f, true, "first");
         p.clear();
         step(p, f, true, "after the clear");
     }},
};

TEST(FrameDrawing, SameImageAsDrawingEveryPixel)
{
    for (const Colours &colours : kColours) {
        for (const Sequence &sequence : kSequences) {
            SCOPED_TRACE(std::string(colours.name) + ": " + sequence.name);
            // Seeded anew for each combination, so a sequence gets the same frames whichever
            // others run before it.
            std::mt19937 random(7);
            Pair p;
            p.colours(colours.back, colours.ink);
            // Must follow the colour change: the clear fills the margins, which no frame paints,
            // with the background under test.
            p.clear();
            sequence.run(p, random);
        }
    }
}

TEST(FrameDrawing, CellsFollowTheFrame)
{
    std::mt19937 random(11);
    LcdBitmap bitmap;
    Frame f = randomFrame(random);
    for (int i = 0; i < 3; ++i) {
        // Must be true in each round, or the cells checked below might belong to an earlier frame.
        ASSERT_TRUE(bitmap.drawDisplayFrame(f));
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 40; ++column) {
                const LcdBitmap::Cell want{f[std::size_t(row * 40 + column)],
                                           ((f[std::size_t(320 + column)] >> row) & 1) != 0};
                ASSERT_EQ(bitmap.cells()[std::size_t(row * 40 + column)], want)
                    << column << "," << row;
            }
        // First all cells change, then a few, so the record is checked after both a full and a
        // partial update. The flipped flag makes the last frame differ even if the code was
        // already 0x33.
        f = i == 0 ? everyCellChanged(f) : withInverse(withCell(f, 5, 5, 0x33), 9, 1);
    }
}

TEST(FrameDrawing, StatusByteAloneChangesNoPixel)
{
    std::mt19937 random(3);
    const Frame f = randomFrame(random);
    LcdBitmap bitmap;
    int repaints = 0;
    std::vector<std::uint8_t> lamps;
    // The middle callback is left empty because the test watches only the lamp mask and the
    // repaints.
    const RenderHooks hooks{
        [&](std::uint8_t mask) { lamps.push_back(mask); }, {}, [&] { ++repaints; }};
    EXPECT_TRUE(paintScreen({f, 0xF8}, bitmap, hooks));
    const std::vector<std::uint8_t> before(bitmap.data(), bitmap.data() + bitmap.sizeInBytes());
    // Only the status byte differs, so the call answers false and asks for no repaint, yet the
    // lamps must still be told.
    EXPECT_FALSE(paintScreen({f, 0x7E}, bitmap, hooks));
    EXPECT_EQ(std::vector<std::uint8_t>(bitmap.data(), bitmap.data() + bitmap.sizeInBytes()),
              before);
    EXPECT_EQ(repaints, 1);
    // The lamp mask is the complement of the status byte: 0xF8 becomes 0x07 and 0x7E becomes 0x81.
    EXPECT_EQ(lamps, (std::vector<std::uint8_t>{0x07, 0x81}));
}

// Every kernel the processor can run writes the same rows and records as the reference.
TEST(FrameDrawing, EveryKernelDrawsTheSameRows)
{
    using lcdcells::Kernel;
    std::mt19937 random(5);
    // Besides random and graphic cells, the list ends with a frame of zeros that is then filled
    // with 0xFF, where each cell is inverted.
    std::vector<Frame> frames = {randomFrame(random), graphicFrame(0), graphicFrame(50), {}};
    frames.back().fill(0xFF);
    int kernels = 0;
    for (const Kernel kernel : {Kernel::Portable, Kernel::Wide}) {
        // A kernel the processor lacks must be skipped before it is called.
        if (!lcdcells::kernelAvailable(kernel))
            continue;
        ++kernels;
        for (const Colours &colours : kColours) {
            lcdcells::ColourTables tables;
            // The colours are handed over as bytes, highest first, which is also the order in
            // which a pixel's three bytes are read back below.
            tables.prepare({std::uint8_t(colours.back >> 16), std::uint8_t(colours.back >> 8),
                            std::uint8_t(colours.back)},
                           {std::uint8_t(colours.ink >> 16), std::uint8_t(colours.ink >> 8),
                            std::uint8_t(colours.ink)});
            for (const Frame &f : frames) {
                // Margins in a colour of their own: a kernel must leave them alone.
                std::vector<std::uint8_t> image(std::size_t(W) * H * 3, 0x5A);
                // The kernel reaches the image through one pointer per pixel line, so the rows
                // need not be known to be adjacent.
                std::array<std::uint8_t *, H> rows{};
                for (int y = 0; y < H; ++y)
                    rows[std::size_t(y)] = image.data() + std::size_t(y) * W * 3;
                // Two bytes per cell: the code, then the inverse flag as 0 or 1.
                std::array<std::uint8_t, 640> records{};
                for (int row = 0; row < 8; ++row)
                    lcdcells::drawCellRow(kernel, tables, rows.data() + 2 + 8 * row,
                                          f.data() + 40 * row, f.data() + 320, row,
                                          records.data() + 80 * row);

                ReferenceImage reference;
                reference.back = colours.back;
                reference.ink = colours.ink;
                // Filled with the margin value instead of being cleared, so a kernel that writes
                // outside its cells causes a mismatch.
                reference.pixels.assign(reference.pixels.size(), 0x005A5A5A);
                reference.frame(f);
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x) {
                        const std::uint8_t *p = image.data() + (std::size_t(y) * W + x) * 3;
                        const std::uint32_t got =
                            std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
                        ASSERT_EQ(got, reference.pixels[std::size_t(y) * W + std::size_t(x)])
                            << "kernel " << int(kernel) << ", " << colours.name << ", (" << x
                            << ", " << y << ")";
                    }
                for (int cell = 0; cell < 320; ++cell) {
                    ASSERT_EQ(records[std::size_t(2 * cell)], f[std::size_t(cell)]);
                    // Cell 83 is column 3 of row 2, so its flag is bit 2 of byte 323.
                    ASSERT_EQ(records[std::size_t(2 * cell + 1)],
                              (f[std::size_t(320 + cell % 40)] >> (cell / 40)) & 1);
                }
            }
        }
    }
    // Without this the test would pass with no kernel checked at all.
    EXPECT_GE(kernels, 1);
    if (!lcdcells::kernelAvailable(Kernel::Wide))
        std::printf("AVX-512 kernel not available here: only the portable one was checked\n");
}

TEST(FrameDrawing, ChangedCellsAreTheCellsThatDiffer)
{
    std::mt19937 random(9);
    for (int trial = 0; trial < 200; ++trial) {
        const Frame a = randomFrame(random);
        Frame b = a;
        // Flips 0 to 11 single bits. Zero flips, or two that cancel out, also test that equal
        // frames give an empty mask.
        for (int n = int(random() % 12); n > 0; --n) {
            const std::size_t at = random() % b.size();
            b[at] ^= std::uint8_t(1u << (random() % 8));
        }
        for (int row = 0; row < 8; ++row) {
            std::uint64_t want = 0;
            for (int column = 0; column < 40; ++column) {
                const std::size_t cell = std::size_t(row * 40 + column);
                const std::size_t mask = std::size_t(320 + column);
                // A code byte belongs to one cell, but an inverse byte serves eight: a flip of bit
                // 5 in byte 322 must mark column 2 in row 5 and in no other row.
                if (a[cell] != b[cell] || ((a[mask] ^ b[mask]) >> row) & 1)
                    want |= std::uint64_t(1) << column;
            }
            ASSERT_EQ(lcdcells::changedCells(b.data(), a.data(), row), want) << trial;
        }
    }
}

} // namespace
