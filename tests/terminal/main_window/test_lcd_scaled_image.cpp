// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The view's scaled image is rescaled only where the LCD image changed; what it then
// holds must be exactly what scaling the whole image afresh gives, at any size.
#include "core/lcd/lcd_bitmap.h"
#include "terminal/main_window/lcd_scaled_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Checks that an incremental rescale of the LCD image ends in the same pixels as a full one, and
// that the rectangle it reports is right. Each Change alters an LCD image that has already been
// scaled once; the kept scaled image is then updated and compared with one built from nothing. A
// second test works out the reported rectangle by hand at twice the size.
struct Change {
    const char *name;
    std::function<void(LcdBitmap &)> apply;
};

const Change kChanges[] = {
    {"one cell", [](LcdBitmap &lcd) { lcd.drawLcdGlyph(17, 3, 0x21, 0); }},
    {"a corner pixel", [](LcdBitmap &lcd) { lcd.putLcdPixel(243, 67, 0x00FF0000); }},
    {"first and last column",
     [](LcdBitmap &lcd) {
         // Two pixels at opposite edges, 40 rows apart, so the change spans the full width.
         lcd.putLcdPixel(0, 10, 0x000000FF);
         lcd.putLcdPixel(243, 50, 0x0000FF00);
     }},
    {"a text line", [](LcdBitmap &lcd) { lcd.drawLcdText(0, 3, "PROGRAMMING 42 %", 128); }},
    {"colours and clear",
     [](LcdBitmap &lcd) {
         lcd.setCurrentColours(OnlineBackColour, InkColour);
         lcd.clearLcd();
     }},
};

TEST(LcdScaledImage, PartialRescaleEqualsWholeRescale)
{
    // The LCD's own size, enlargements with uneven ratios, and a reduction to 120 x 40, where
    // several LCD pixels share one scaled pixel.
    for (const QSize size :
         {QSize(244, 68), QSize(792, 445), QSize(257, 93), QSize(120, 40), QSize(1420, 430)}) {
        for (const Change &change : kChanges) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()) + ", "
                         + change.name);
            LcdBitmap lcd;
            lcd.drawLcdText(0, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmn", 128);
            lcd.drawLcdGlyph(39, 7, 0x85, 1);
            LcdScaledImage kept;
            EXPECT_EQ(kept.update(lcd, size), QRect(QPoint(0, 0), size));

            change.apply(lcd);
            // Must be asked before update(), which takes the change in and leaves nothing pending.
            const QRect pending = kept.pendingChange(lcd, size);
            const QRect changed = kept.update(lcd, size);
            EXPECT_EQ(changed, pending);
            EXPECT_EQ(kept.update(lcd, size), QRect()) << "a second update changes nothing";

            LcdScaledImage fresh;
            // Nothing is held yet, so this scales the whole image.
            fresh.update(lcd, size);
            ASSERT_EQ(kept.image(), fresh.image());
        }
    }
}

TEST(LcdScaledImage, ChangedPartCoversTheChangedPixels)
{
    LcdBitmap lcd;
    LcdScaledImage kept;
    const QSize size(488, 136); // twice the image: every image pixel is 2 x 2
    kept.update(lcd, size);
    lcd.putLcdPixel(100, 30, 0x00FF00FF);
    lcd.putLcdPixel(101, 33, 0x00FF00FF);
    // One rectangle spans both pixels: columns 100 to 101 become 200 to 203, and rows 30 to 33
    // become 60 to 67, since QRect's second corner is inclusive.
    EXPECT_EQ(kept.update(lcd, size), QRect(QPoint(200, 60), QPoint(203, 67)));
    // After a reset the next update reports the whole image, although the LCD has not changed.
    kept.reset();
    EXPECT_EQ(kept.update(lcd, size), QRect(QPoint(0, 0), size));
    EXPECT_EQ(kept.image().pixel(200, 60), qRgb(0xFF, 0x00, 0xFF));
    EXPECT_EQ(kept.image().pixel(0, 0), qRgb(0xBB, 0xCD, 0xB4));
}

} // namespace
