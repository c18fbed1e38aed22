// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The display as text: the character table against the font it stands for, the inverse
// ranges, and a whole simulated screen read back.
#include "core/lcd/lcd_bitmap.h"
#include "core/lcd/lcd_font.h"
#include "core/lcd/screen_text.h"
#include "sim/sim_firmware.h"
#include "sim/sim_screen.h"
#include "sim/sim_screens.h"
#include "sim/sim_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>

namespace {

using Frame = std::array<std::uint8_t, LcdBitmap::DisplayFrameSize>;

bool sameGlyph(int a, int b)
{
    return std::memcmp(lcdGlyph(std::uint8_t(a)), lcdGlyph(std::uint8_t(b)), kLcdGlyphBytes) == 0;
}

bool blankGlyph(int code)
{
    const std::uint8_t *rows = lcdGlyph(std::uint8_t(code));
    return std::all_of(rows, rows + kLcdGlyphBytes, [](std::uint8_t b) { return b == 0; });
}

// The glyph an ASCII character has in the font, found by its place (ASCII - 32).
int glyphOfAscii(char c)
{
    return c - 0x20;
}

std::string utf8(const std::u32string &text)
{
    std::string out;
    for (char32_t c : text)
        appendUtf8(out, c);
    return out;
}

TEST(CharacterTable, EveryCodeDrawnAsALetterDigitOrSignReadsAsThatCharacter)
{
    // Compared by pixels, not by place: a graphic code that happens to draw a letter must
    // read as that letter, and no code may read as a letter it does not draw.
    for (int code = 0; code < 256; ++code) {
        const char32_t shown = characterOfCode(std::uint8_t(code));
        bool matched = false;
        for (char c = '!'; c <= '~'; ++c) {
            if (!sameGlyph(code, glyphOfAscii(c)))
                continue;
            matched = true;
            EXPECT_EQ(shown, char32_t(c)) << "code " << code;
        }
        if (!matched && shown < 0x80 && shown != U' ' && shown != U'[' && shown != U']') {
            ADD_FAILURE() << "code " << code << " reads as '" << char(shown)
                          << "' but does not draw it";
        }
    }
}

TEST(CharacterTable, BlankGlyphsReadAsSpacesAndEqualGlyphsAlike)
{
    std::map<std::string, char32_t> byPixels;
    for (int code = 0; code < 256; ++code) {
        const char32_t shown = characterOfCode(std::uint8_t(code));
        if (blankGlyph(code)) {
            EXPECT_EQ(shown, U' ') << "code " << code;
        }
        const std::uint8_t *rows = lcdGlyph(std::uint8_t(code));
        const std::string key(rows, rows + kLcdGlyphBytes);
        const auto [it, inserted] = byPixels.emplace(key, shown);
        if (!inserted) {
            EXPECT_EQ(it->second, shown) << "code " << code << " draws like another code";
        }
    }
}

TEST(CharacterTable, GraphicCodesReadAsBlockAndBoxCharacters)
{
    // The bar graph and frame pieces the amplifier's screens are made of.
    const std::pair<std::uint8_t, char32_t> rows[] = {
        {sim::glyph::BarStart, U'╞'},         {sim::glyph::BarEmpty, U'═'},
        {sim::glyph::BarEmptyMajor, U'╤'},    {sim::glyph::BarFull, U'█'},
        {sim::glyph::BarFullMajor, U'█'},     {sim::glyph::BarHalf, U'▌'},
        {sim::glyph::BarEnd, U'╡'},           {sim::glyph::FrameTopLeft, U'┌'},
        {sim::glyph::FrameTopRight, U'┐'},    {sim::glyph::FrameBottomLeft, U'└'},
        {sim::glyph::FrameBottomRight, U'┘'}, {sim::glyph::Rule, U'─'},
        {sim::glyph::Degree, U'°'},           {128, U'µ'},
    };
    for (const auto &[code, wanted] : rows)
        EXPECT_EQ(characterOfCode(code), wanted) << "code " << int(code);
}

TEST(ScreenText, InverseCellsAreReportedAsRangesPerRow)
{
    Frame frame{};
    // Column c's mask byte inverts bit `row`: row 0 columns 31..39, row 7 all,
    // row 2 columns 0 and 2 (two ranges, not one), row 5 column 39 only.
    for (int column = 31; column < 40; ++column)
        frame[320 + column] |= 0x01;
    for (int column = 0; column < 40; ++column)
        frame[320 + column] |= 0x80;
    frame[320 + 0] |= 0x04;
    frame[320 + 2] |= 0x04;
    frame[320 + 39] |= 0x20;
    const ScreenText text = screenTextOfFrame(frame);
    const std::vector<InverseRange> wanted{
        {0, 31, 39}, {2, 0, 0}, {2, 2, 2}, {5, 39, 39}, {7, 0, 39},
    };
    EXPECT_EQ(text.inverse, wanted);
}

TEST(ScreenText, TheImageReadsAsWhatWasDrawnIntoIt)
{
    sim::ScreenBuffer screen;
    screen.text(0, 0, "ALTORA Q7");
    screen.text(31, 0, " OPERATE ");
    screen.invert(31, 0, 9);
    screen.bar(3, 3, 30, 13, 6);
    const Frame frame = screen.displayFrame();

    LcdBitmap bitmap;
    ASSERT_TRUE(bitmap.drawDisplayFrame(frame));
    const ScreenText fromImage = screenTextOf(bitmap.cells());
    EXPECT_EQ(fromImage, screenTextOfFrame(frame));
    EXPECT_EQ(fromImage.rowUtf8(0), "ALTORA Q7                       OPERATE ");
    // 13 halves: six full segments (the sixth with a long tick), one half, then empty
    // ones with a long tick every sixth, the end cap at column 34.
    EXPECT_EQ(fromImage.rowUtf8(3), "   ▐██████▌════╤═════╤═════╤═════╤╡     ");

    // The terminal's own lines are drawn in text mode: the same characters.
    bitmap.blankMessageRows();
    bitmap.drawLcdText(0, 3, "Block 12 of 40\nDone", LcdBitmap::TextAttribute);
    const ScreenText progress = screenTextOf(bitmap.cells());
    EXPECT_EQ(progress.rowUtf8(3), "Block 12 of 40" + std::string(26, ' '));
    EXPECT_EQ(progress.rowUtf8(4), "Done" + std::string(36, ' '));
    EXPECT_EQ(progress.rowUtf8(0), fromImage.rowUtf8(0)); // rows 0, 1 and 7 stay

    // A cleared image (offline, lost sync) reads as eight blank rows.
    bitmap.clearLcd();
    const ScreenText blank = screenTextOf(bitmap.cells());
    for (int row = 0; row < LcdBitmap::Rows; ++row)
        EXPECT_EQ(blank.rowUtf8(row), std::string(40, ' '));
    EXPECT_TRUE(blank.inverse.empty());
}

TEST(ScreenText, TheSimulatedMainScreenReadsAsText)
{
    sim::SimState state;
    state.mode = sim::Mode::Operate;
    sim::FirmwareReceiver firmware;
    const Frame frame = sim::drawScreen(state, firmware, sim::Clock::now()).displayFrame();
    const ScreenText text = screenTextOfFrame(frame);

    EXPECT_EQ(text.rowUtf8(0).substr(0, 9), "ALTORA Q7");
    EXPECT_EQ(text.rowUtf8(0).substr(31), " OPERATE ");
    EXPECT_NE(std::find(text.inverse.begin(), text.inverse.end(), InverseRange{0, 31, 39}),
              text.inverse.end());
    EXPECT_EQ(text.rowUtf8(1).substr(0, 5), "BAND ");
    EXPECT_EQ(text.rows[3].substr(0, 4), U"PO ╞");
    // Every row is the full width, whatever characters it holds.
    for (const std::u32string &row : text.rows)
        EXPECT_EQ(row.size(), 40u);
    // The UTF-8 form is the rows, each ended by a line feed.
    std::string joined;
    for (int row = 0; row < LcdBitmap::Rows; ++row)
        joined += utf8(text.rows[std::size_t(row)]) + "\n";
    EXPECT_EQ(text.toUtf8(), joined);
}

} // namespace
