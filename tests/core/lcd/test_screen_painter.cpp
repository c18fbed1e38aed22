// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/lcd/screen_painter.h"
#include "support/lcd_test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

using lcdtest::CellArt;

namespace {

// Records what the renderer did outside the image.
struct Recorder {
    std::vector<std::uint8_t> lamps;
    std::vector<bool> firmwareEnabled;
    int repaints = 0;

    RenderHooks Hooks()
    {
        return {[this](std::uint8_t mask) { lamps.push_back(mask); },
                [this](bool enabled) { firmwareEnabled.push_back(enabled); },
                [this] { ++repaints; }};
    }
};

class RenderDisplayFrameTest : public ::testing::Test
{
protected:
    RenderDisplayFrameTest()
    {
        bitmap.setCurrentColours(OnlineBackColour, InkColour);
        bitmap.clearLcd();
    }

    void SetCell(int column, int row, std::uint8_t code, bool inverted = false)
    {
        area[row * 40 + column] = code;
        std::uint8_t &mask = area[320 + column];
        mask = inverted ? mask | (1u << row) : mask & ~(1u << row);
    }

    bool Render(std::uint8_t status = 0xFF) { return Paint(status, recorder.Hooks()); }

    bool Paint(std::uint8_t status, const RenderHooks &hooks)
    {
        const std::span<const std::uint8_t, LcdBitmap::DisplayFrameSize> frame(
            area.data(), LcdBitmap::DisplayFrameSize);
        return paintScreen(ReceivedScreen{frame, status}, bitmap, hooks);
    }

    // A receive area: the DisplayFrame is its first 360 bytes.
    std::array<std::uint8_t, 4096> area{};
    LcdBitmap bitmap;
    Recorder recorder;
};

std::uint32_t fnv1a(const std::uint8_t *data, std::size_t size)
{
    std::uint32_t h = 0x811C9DC5u;
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 0x01000193u;
    return h;
}

} // namespace

TEST_F(RenderDisplayFrameTest, LampsAndFirmwareCommandFollowStatusFlags)
{
    struct Case {
        std::uint8_t status;
        bool enabled;
    };
    const Case cases[] = {
        {0xF8, true},  {0xFA, true},  {0xFC, true},  {0xFE, true},  {0xF9, false},
        {0x78, false}, {0xF0, false}, {0x00, false}, {0xFF, false},
    };
    for (const auto &c : cases) {
        recorder = {};
        Render(c.status);
        ASSERT_EQ(recorder.lamps.size(), 1u);
        EXPECT_EQ(recorder.lamps[0], std::uint8_t(~c.status)) << int(c.status);
        ASSERT_EQ(recorder.firmwareEnabled.size(), 1u);
        EXPECT_EQ(recorder.firmwareEnabled[0], c.enabled) << int(c.status);
    }
}

TEST_F(RenderDisplayFrameTest, CellsAreDrawnInCodeModeWithTheirOwnMaskBit)
{
    SetCell(0, 0, 0x21);  // 'A' in the amplifier's codes
    SetCell(39, 7, 0x20); // '@': code mode, not text mode
    EXPECT_TRUE(Render());
    EXPECT_EQ(recorder.repaints, 1);
    EXPECT_EQ(CellArt(bitmap, 0, 0)[4], ".#####..");
    EXPECT_EQ(CellArt(bitmap, 39, 7)[3], "..##.#..");

    // Each bit of a column's mask byte inverts only the cell of its own row.
    for (int row = 0; row < 8; ++row) {
        area.fill(0);
        SetCell(5, row, 0, true);
        Render();
        EXPECT_EQ(CellArt(bitmap, 5, row), std::vector<std::string>(8, "######.."))
            << "mask bit " << row;
        int ink = 0;
        for (int y = 0; y < 68; ++y)
            for (int x = 0; x < 244; ++x)
                ink += bitmap.pixelAt(x, y) == InkColour;
        EXPECT_EQ(ink, 6 * 8) << "mask bit " << row;
    }
}

TEST_F(RenderDisplayFrameTest, EqualFrameIsNeitherDrawnNorRepainted)
{
    SetCell(10, 3, 0x21, true);
    EXPECT_TRUE(Render(0xF8));
    const auto drawn = lcdtest::Snapshot(bitmap);

    recorder = {};
    EXPECT_FALSE(Render(0xF9));
    EXPECT_EQ(recorder.repaints, 0);
    EXPECT_EQ(recorder.lamps, std::vector<std::uint8_t>{0x06});
    EXPECT_EQ(recorder.firmwareEnabled, std::vector<bool>{false});
    EXPECT_EQ(lcdtest::Snapshot(bitmap), drawn);

    // Bytes past the DisplayFrame do not count.
    area[360] ^= 0xFF;
    EXPECT_FALSE(Render());

    // Any change inside the 360 bytes is drawn.
    for (std::size_t i : {0u, 319u, 320u, 359u}) {
        area[i] ^= 0x01;
        EXPECT_TRUE(Render()) << "byte " << i;
    }
}

TEST_F(RenderDisplayFrameTest, AnyOtherDrawingForcesTheNextFrameToBeDrawn)
{
    SetCell(0, 0, 0x21, true);
    struct Case {
        const char *what;
        std::function<void(LcdBitmap &)> draw;
    };
    const Case cases[] = {
        {"ClearLcd", [](LcdBitmap &bm) { bm.clearLcd(); }},
        {"PutLcdPixel", [](LcdBitmap &bm) { bm.putLcdPixel(3, 3, 0x00FFFFFF); }},
        {"DrawLcdGlyph", [](LcdBitmap &bm) { bm.drawLcdGlyph(0, 0, 0, 0); }},
        {"DrawLcdText", [](LcdBitmap &bm) { bm.drawLcdText(0, 0, "X", 128); }},
        {"BlankMessageRows", [](LcdBitmap &bm) { bm.blankMessageRows(); }},
        {"colour change",
         [](LcdBitmap &bm) {
             bm.setCurrentColours(OfflineBackColour, InkColour);
             bm.setCurrentColours(OnlineBackColour, InkColour);
         }},
    };
    Render();
    const auto drawn = lcdtest::Snapshot(bitmap);
    for (const auto &c : cases) {
        c.draw(bitmap);
        recorder = {};
        EXPECT_TRUE(Render()) << c.what;
        EXPECT_EQ(recorder.repaints, 1) << c.what;
        EXPECT_EQ(lcdtest::Snapshot(bitmap), drawn) << c.what;
    }
}

TEST_F(RenderDisplayFrameTest, EmptyHooksAreAllowed)
{
    SetCell(1, 1, 0x22);
    EXPECT_TRUE(Paint(0xFF, RenderHooks{}));
}

TEST_F(RenderDisplayFrameTest, WholeImageOfAKnownFrame)
{
    // Every one of the 256 codes (7 is odd, so 7i + 3 runs through them all) and a
    // different inverse pattern in each column, on the online background.
    for (int i = 0; i < 320; ++i)
        area[i] = std::uint8_t(i * 7 + 3);
    for (int column = 0; column < 40; ++column)
        area[320 + column] = std::uint8_t(column * 53 + 11);
    ASSERT_TRUE(Render());

    // FNV-1a over all 49,776 pixel bytes. The value was computed once by a separate
    // pixel-by-pixel model of the cell geometry fed with the font table text; it agrees
    // with this renderer, whose cells and edges the other tests check pixel by pixel.
    EXPECT_EQ(fnv1a(bitmap.data(), bitmap.sizeInBytes()), 0x33BD7914u);
    // Margins keep the ClearLcd colour; x = 242, 243 are the background of column 39.
    for (int y = 0; y < 68; ++y)
        for (int x : {0, 1, 242, 243})
            ASSERT_EQ(bitmap.pixelAt(x, y), OnlineBackColour) << x << "," << y;
    for (int x = 0; x < 244; ++x)
        for (int y : {0, 1, 66, 67})
            ASSERT_EQ(bitmap.pixelAt(x, y), OnlineBackColour) << x << "," << y;
}
