// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The drawing rectangle of the main window: the LCD image stretched over it without
// smoothing, every screen pixel the colour of one image pixel. For assistive technology
// it is a read-only text of the display's eight rows.
#pragma once

#include "terminal/main_window/lcd_scaled_image.h"

#include <QWidget>

#include <vector>

class LcdBitmap;
struct ScreenText;

class LcdView : public QWidget
{
    Q_OBJECT

public:
    explicit LcdView(QWidget *parent = nullptr);

    // The image to show; null shows the background of the window behind the view.
    void setBitmap(const LcdBitmap *bitmap);
    // Paints at once the part of the view whose image pixels changed since the last
    // paint, or the whole view when none did (or its size changed).
    void repaintChanged();

    // What the image shows as text: the rows joined by line feeds, one character a cell.
    // Assistive technology is told of the part that changed, and of nothing when the
    // text is the same.
    void setScreenText(const ScreenText &text);
    QString screenText() const { return m_text; }
    // Whether the character at `offset` of the text stands in an inverted cell.
    bool isInverse(int offset) const;
    // Where a reader's caret is in the text.
    int cursorPosition() const { return m_cursor; }
    void setCursorPosition(int position);

signals:
    // Around every paint, on the UI thread: the status bar is brought up to date before
    // the image is drawn, the preset learns the window's size after.
    void aboutToPaint();
    void painted();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const LcdBitmap *m_bitmap = nullptr;
    LcdScaledImage m_scaled;
    QString m_text;
    std::vector<bool> m_inverse; // one a character of m_text
    int m_cursor = 0;
};
