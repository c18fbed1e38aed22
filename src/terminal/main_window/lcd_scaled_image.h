// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The LCD image stretched to the view's size without smoothing, kept between paints: a
// paint copies from it, and it is scaled again only where the image's pixels changed
// since, or wholly when the size changed.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

class LcdBitmap;

class LcdScaledImage
{
public:
    // Brings the scaled image up to date with `bitmap` at `size`. Returns the part of
    // the view that changed (all of it after a change of size or image), empty when
    // nothing did.
    QRect update(const LcdBitmap &bitmap, QSize size);
    // The part of the view whose pixels update() would change now, without changing
    // anything.
    QRect pendingChange(const LcdBitmap &bitmap, QSize size) const;

    const QImage &image() const { return m_scaled; }
    // Forgets what it shows: the next update() scales everything.
    void reset();

private:
    // The image pixels that differ from what m_scaled shows, as a rectangle in image
    // coordinates; empty when none differ.
    QRect changedPixels(const LcdBitmap &bitmap) const;
    // The view rectangle covering the image rectangle `pixels`.
    QRect viewRectOf(const QRect &pixels) const;
    void scale(const LcdBitmap &bitmap, const QRect &pixels);

    QImage m_scaled;                   // RGB32, the view's size
    std::vector<std::uint8_t> m_shown; // the image bytes m_scaled was made from
    const LcdBitmap *m_source = nullptr;
    std::vector<int> m_columnOf; // image column of each view column
    std::vector<int> m_rowOf;    // image row of each view row
};
