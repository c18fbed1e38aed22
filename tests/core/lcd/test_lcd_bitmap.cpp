// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/lcd/lcd_bitmap.h"
#include "support/lcd_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ostream>
#include <string>
#include <vector>

using lcdtest::Art;
using lcdtest::CellArt;
using lcdtest::FillUntouched;
using lcdtest::Untouched;
using Picture = std::vector<std::string>;

namespace {

// Cell pictures are eight rows of eight characters, '#' for ink and '.' for background. The glyph
// fills the six left columns; the last two are background even when the cell is inverted, so a
// solid cell reads "######..".
const Picture kBlank(8, "........");
const Picture kSolid(8, "######..");
const Picture kLetterA = {
    "..###...", ".#...#..", ".#...#..", ".#...#..", ".#####..", ".#...#..", ".#...#..", "........",
};
// Inversion swaps only the six glyph columns: the top row of A, "..###.", becomes "##...#", and
// the two dots after it stay.
const Picture kInvertedA = {
    "##...#..", "#.###...", "#.###...", "#.###...", "#.......", "#.###...", "#.###...", "######..",
};
const Picture kAt = {
    "..###...", ".#...#..", ".....#..", "..##.#..", ".#.#.#..", ".#.#.#..", "..###...", "........",
};
const Picture kGraphic130 = {
    // uses the leftmost pixel column too
    "........", "........", "..#.....", "######..", "........", "........", "######..", "........",
};
const Picture kInvertedGraphic130 = {
    // pixels 6 and 7 stay background
    "######..", "######..", "##.###..", "........", "######..", "######..", "........", "######..",
};

// The pixels that are no longer Untouched, as a bounding box and a count.
struct Written {
    int count = 0;
    // The empty box starts inside out, so the first written pixel sets all four edges. An image
    // with nothing written compares equal to Written{}.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    bool operator==(const Written &) const = default;
};

// Works only after FillUntouched has marked the image, since a pixel counts as written when it no
// longer holds that marker. Background pixels that were painted therefore count too.
Written WrittenPixels(const LcdBitmap &bm)
{
    Written w;
    for (int y = 0; y < LcdBitmap::Height; ++y) {
        for (int x = 0; x < LcdBitmap::Width; ++x) {
            if (bm.pixelAt(x, y) == Untouched)
                continue;
            ++w.count;
            w.x0 = std::min(w.x0, x);
            w.y0 = std::min(w.y0, y);
            w.x1 = std::max(w.x1, x);
            w.y1 = std::max(w.y1, y);
        }
    }
    return w;
}

// Corners are inclusive and the count is the full area, so equality with WrittenPixels also proves
// there are no holes: box(20, 18, 27, 25) expects 8 * 8 = 64 pixels.
Written box(int x0, int y0, int x1, int y1)
{
    return {(x1 - x0 + 1) * (y1 - y0 + 1), x0, y0, x1, y1};
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Written
// for failures to print readably.
void PrintTo(const Written &w, std::ostream *os)
{
    *os << w.count << " pixels in x " << w.x0 << ".." << w.x1 << ", y " << w.y0 << ".." << w.y1;
}

} // namespace

TEST(LcdBitmap, LayoutAndColourByteOrder)
{
    LcdBitmap bm;
    EXPECT_EQ(bm.width(), 244);
    EXPECT_EQ(bm.height(), 68);
    // 244 pixels of three bytes each, with no padding at the end of a row.
    EXPECT_EQ(bm.stride(), 732);
    ASSERT_EQ(bm.sizeInBytes(), 732u * 68u);
    // A new image is a clear field of the offline background.
    EXPECT_EQ(bm.currentBackColour(), OfflineBackColour);
    EXPECT_EQ(bm.currentInkColour(), InkColour);
    for (std::size_t i = 0; i < bm.sizeInBytes(); i += 3) {
        ASSERT_EQ(bm.data()[i], 0xB4) << i;
        ASSERT_EQ(bm.data()[i + 1], 0xCD) << i;
        ASSERT_EQ(bm.data()[i + 2], 0xBB) << i;
    }

    bm.putLcdPixel(5, 7, 0x00112233);
    // Rows run from the top down, so pixel (5, 7) starts at byte 5124 + 15 = 5139.
    const std::uint8_t *p = bm.data() + 7 * 732 + 5 * 3;
    EXPECT_EQ(p[0], 0x11); // blue
    EXPECT_EQ(p[1], 0x22); // green
    EXPECT_EQ(p[2], 0x33); // red
    EXPECT_EQ(bm.pixelAt(5, 7), 0x00112233u);
    // The byte above 0x00FFFFFF is not part of a colour.
    bm.putLcdPixel(243, 67, 0xFF010203);
    // This is the last pixel, bytes 49773 to 49775 of 49776, so storing a fourth byte would run
    // past the image.
    EXPECT_EQ(bm.pixelAt(243, 67), 0x00010203u);
}

TEST(LcdBitmap, PutLcdPixelIgnoresEverythingOutsideTheImage)
{
    LcdBitmap bm;
    const auto before = lcdtest::Snapshot(bm);
    // x = 244 in row 0 has the same byte offset as (0, 1), so each coordinate must be checked by
    // itself; a check of the offset alone would let it through.
    const int outside[][2] = {{-1, 0},  {244, 0},     {0, -1},      {0, 68},
                              {-1, -1}, {INT_MIN, 5}, {5, INT_MAX}, {INT_MAX, INT_MIN}};
    for (const auto &xy : outside)
        bm.putLcdPixel(xy[0], xy[1], 0x00FFFFFF);
    EXPECT_EQ(lcdtest::Snapshot(bm), before);
}

TEST(LcdBitmap, ClearLcdPaintsMarginsWithTheBackgroundInForce)
{
    LcdBitmap bm;
    bm.drawLcdText(0, 0, "SOME TEXT", 129);
    // The colours must be set before the clear, which fills with the background current at that
    // moment.
    bm.setCurrentColours(OnlineBackColour, InkColour);
    bm.clearLcd();
    for (int y = 0; y < bm.height(); ++y)
        for (int x = 0; x < bm.width(); ++x)
            ASSERT_EQ(bm.pixelAt(x, y), OnlineBackColour) << x << "," << y;
}

TEST(LcdBitmap, GlyphSelectionAndInversion)
{
    struct Case {
        std::uint8_t code;
        int attribute;
        const Picture &picture;
        const char *what;
    };
    // Attribute bit 128 selects text mode, where the glyph is the code minus 32: 0x41 gives glyph
    // 33, the A that code mode reaches as 0x21. Any of the seven lower bits inverts, so 200 = 128
    // + 72 does both.
    const Case cases[] = {
        {0x20, 0, kAt, "code mode 0x20 is glyph 32"},
        {0x00, 0, kBlank, "code mode 0 is blank"},
        {0x21, 0, kLetterA, "code mode 0x21 is A"},
        {130, 0, kGraphic130, "code mode graphic"},
        {0x20, 128, kBlank, "text mode blank"},
        {0x41, 128, kLetterA, "text mode A"},
        {0x0D, 128, kBlank, "text mode control byte"},
        {130 + 32, 128, kGraphic130, "text mode reaches the graphics"},
        {130 + 32, 200, kInvertedGraphic130, "200 is text mode and inverted"},
        {0x21, 1, kInvertedA, "inverted A"},
        {0x00, 1, kSolid, "inverted blank"},
        {0x00, 0x40, kSolid, "any low attribute bit inverts"},
        {0x20, 0x81, kSolid, "text mode inverted blank"},
    };
    for (const auto &c : cases) {
        LcdBitmap bm;
        FillUntouched(bm, OnlineBackColour);
        bm.drawLcdGlyph(3, 2, c.code, c.attribute);
        EXPECT_EQ(CellArt(bm, 3, 2), c.picture) << c.what;
        // Cells start at x = 2 + 6 * column and y = 2 + 8 * row, here (20, 18), and paint eight by
        // eight pixels.
        EXPECT_EQ(WrittenPixels(bm), box(20, 18, 27, 25)) << c.what;
    }
}

TEST(LcdBitmap, NextCellOverwritesTheTwoBackgroundColumns)
{
    LcdBitmap bm;
    FillUntouched(bm, OnlineBackColour);
    bm.drawLcdGlyph(0, 0, 0, 1); // inverted blank
    EXPECT_EQ(CellArt(bm, 0, 0), kSolid);
    // Cells are six pixels apart but eight wide, so cell 1 starts at x = 8, on the background
    // columns of cell 0. Drawn in the opposite order, cell 0 would erase the first two ink columns
    // of cell 1.
    bm.drawLcdGlyph(1, 0, 0, 1);
    EXPECT_EQ(Art(bm, 2, 2, 14, 1), Picture{"############.."});
}

TEST(LcdBitmap, GlyphsAreClippedAtTheImageEdges)
{
    struct Case {
        int column;
        int row;
        Written written;
    };
    // Expected boxes are the cell cut to the image: column -1 spans x = -4..3 and keeps 0..3,
    // while column 41 starts at x = 248 and leaves nothing. For the INT_MAX and INT_MIN cells the
    // pixel position does not fit an int, yet nothing may be drawn.
    const Case cases[] = {
        {0, 0, box(2, 2, 9, 9)},
        {39, 7, box(236, 58, 243, 65)},
        {40, 0, box(242, 2, 243, 9)}, // only its two leftmost pixel columns
        {41, 0, Written{}},
        {0, 8, box(2, 66, 9, 67)}, // only its two top pixel rows
        {0, 9, Written{}},
        {-1, 0, box(0, 2, 3, 9)},
        {0, -1, box(2, 0, 9, 1)},
        {-2, 0, Written{}},
        {INT_MAX, 0, Written{}},
        {INT_MIN, 0, Written{}},
        {0, INT_MAX, Written{}},
        {INT_MIN, INT_MIN, Written{}},
    };
    for (const auto &c : cases) {
        LcdBitmap bm;
        FillUntouched(bm, OnlineBackColour);
        bm.drawLcdGlyph(c.column, c.row, 0, 1);
        EXPECT_EQ(WrittenPixels(bm), c.written) << "cell " << c.column << "," << c.row;
    }

    LcdBitmap bm;
    FillUntouched(bm, OnlineBackColour);
    bm.drawLcdGlyph(40, 0, 0, 1);
    EXPECT_EQ(Art(bm, 240, 2, 4, 2), Picture(2, "uu##")); // k = 0, 1 of an inverted blank
    bm.drawLcdGlyph(0, 8, 0x21, 1);
    // Reading starts two rows above the cell, so the marker rows show that clipping at the bottom
    // keeps the top of the glyph and does not shift it.
    EXPECT_EQ(Art(bm, 2, 64, 8, 4), (Picture{"uuuuuuuu", "uuuuuuuu", "##...#..", "#.###..."}));
}

TEST(LcdBitmap, TextLineFeedAndNoWrap)
{
    LcdBitmap bm;
    FillUntouched(bm, OnlineBackColour);
    // The line feed goes to the next row and back to the starting column, so the second A lands
    // directly below the first.
    bm.drawLcdText(0, 3, "A\nA", 128);
    EXPECT_EQ(CellArt(bm, 0, 3), kLetterA);
    EXPECT_EQ(CellArt(bm, 0, 4), kLetterA);
    EXPECT_EQ(WrittenPixels(bm).count, 2 * 64) << "the line feed itself draws nothing";

    // 39 characters: cell 38's background columns cover x = 236, 237; the rest of
    // cell 39 keeps what it showed.
    FillUntouched(bm, OnlineBackColour);
    bm.drawLcdText(0, 0, std::string(39, 'A'), 128);
    EXPECT_EQ(CellArt(bm, 38, 0), kLetterA);
    EXPECT_EQ(Art(bm, 236, 2, 8, 8), Picture(8, "..uuuuuu"));

    // No wrap: characters 41 and on fall off the right edge.
    FillUntouched(bm, OnlineBackColour);
    bm.drawLcdText(38, 1, "AAAAAA", 129);
    // Cells 38, 39 and the visible part of 40 cover x = 230..243. The y range of row 1 alone shows
    // that no character moved to row 2.
    EXPECT_EQ(WrittenPixels(bm), box(230, 10, 243, 17));

    // The zero byte ends the text in both forms.
    FillUntouched(bm, OnlineBackColour);
    // The explicit length keeps the zero byte inside the view; only the first A is drawn, 64
    // pixels.
    bm.drawLcdText(0, 0, std::string_view("A\0A", 3), 128);
    EXPECT_EQ(WrittenPixels(bm).count, 64);
    bm.drawLcdText(0, 0, static_cast<const char *>(nullptr), 128);
    EXPECT_EQ(WrittenPixels(bm).count, 64);

    // Line feeds far past the bottom stay harmless.
    bm.drawLcdText(0, INT_MAX, "\n\nA", 128);
    // Two line feeds from row INT_MAX would overflow a plain int row counter; the unchanged count
    // shows the A did not come back into view.
    EXPECT_EQ(WrittenPixels(bm).count, 64);
}

TEST(LcdBitmap, BlankMessageRowsKeepsRowsZeroOneAndSeven)
{
    LcdBitmap bm;
    bm.setCurrentColours(OnlineBackColour, InkColour);
    // A new image has the offline background, so without this clear the margins would fail the
    // comparison below.
    bm.clearLcd();
    for (int row = 0; row < 8; ++row)
        bm.drawLcdText(0, row, std::string(40, ' '), 129); // every cell solid ink
    bm.blankMessageRows();

    for (int y = 0; y < bm.height(); ++y) {
        const bool margin = y < 2 || y >= 66;
        // Rows 0 and 1 cover y = 2..17 and row 7 covers y = 58..65; rows 2 to 6 between them must
        // return to background.
        const bool kept = (y >= 2 && y < 18) || (y >= 58 && y < 66);
        for (int x = 0; x < bm.width(); ++x) {
            // Ink ends at x = 241, because 242 and 243 are the background columns of cell 39.
            const bool lit = !margin && x >= 2 && x < 242 && kept;
            ASSERT_EQ(bm.pixelAt(x, y), lit ? InkColour : OnlineBackColour) << x << "," << y;
        }
    }
}
