// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "terminal/main_window/lcd_scaled_image.h"

#include "core/lcd/lcd_bitmap.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// For each of `count` view pixels the image pixel nearest to its centre; never
// decreasing, as a stretch without smoothing maps them.
std::vector<int> nearestPixels(int count, int source)
{
    // Integer form of (i + 0.5) * source / count, in 64 bits so that the product cannot overflow.
    // Stretching 2 image pixels to 4 gives 0, 0, 1, 1; shrinking 4 to 2 gives 1, 3, so image
    // pixels 0 and 2 are not shown.
    std::vector<int> map(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        map[std::size_t(i)] =
            std::min(source - 1, int((2LL * i + 1) * source / (2LL * std::int64_t(count))));
    return map;
}

// The view pixels [first, last] that show image pixels [from, to]; first > last when
// none does (a view smaller than the image skips some).
std::pair<int, int> viewSpan(const std::vector<int> &map, int from, int to)
{
    // The binary searches need the map's rising order. With the map 0, 0, 1, 1, image pixel 1
    // gives view pixels 2 to 3; with the map 1, 3, image pixel 2 gives first 1 and last 0, which
    // is the empty case.
    const auto first = std::lower_bound(map.begin(), map.end(), from);
    const auto end = std::upper_bound(map.begin(), map.end(), to);
    return {int(first - map.begin()), int(end - map.begin()) - 1};
}

// Index of the first byte where the two runs differ, searched from the front or the back.
int firstDifference(const std::uint8_t *a, const std::uint8_t *b, int size)
{
    // Equal runs are skipped eight bytes at a time, through memcpy since the pointers need not be
    // aligned. The byte loop then finds the exact place in the differing block or the short tail.
    // Equal runs return size.
    int i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            break;
    }
    while (i < size && a[i] == b[i])
        ++i;
    return i;
}

int lastDifference(const std::uint8_t *a, const std::uint8_t *b, int size)
{
    // The same search from the end, where i is one past the byte under test. Equal runs return -1,
    // but changedPixels() calls this only for rows known to differ.
    int i = size;
    for (; i >= 8; i -= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i - 8, 8);
        std::memcpy(&y, b + i - 8, 8);
        if (x != y)
            break;
    }
    while (i > 0 && a[i - 1] == b[i - 1])
        --i;
    return i - 1;
}

} // namespace

void LcdScaledImage::reset()
{
    m_scaled = QImage();
    m_shown.clear();
    // A null source makes the next update() rebuild the image, both maps and the copy in m_shown.
    m_source = nullptr;
}

// Tells what update() would return for the same arguments, but draws nothing and leaves m_shown as
// it is, so the change stays pending.
QRect LcdScaledImage::pendingChange(const LcdBitmap &bitmap, QSize size) const
{
    if (size.isEmpty())
        return {};
    if (m_source != &bitmap || m_scaled.size() != size)
        return QRect(QPoint(0, 0), size);
    return viewRectOf(changedPixels(bitmap));
}

QRect LcdScaledImage::update(const LcdBitmap &bitmap, QSize size)
{
    if (size.isEmpty())
        return {};
    const QRect wholeImage(0, 0, bitmap.width(), bitmap.height());
    if (m_source != &bitmap || m_scaled.size() != size) {
        // The maps have to be in place before scale(), which finds its view rows and columns
        // through them.
        m_source = &bitmap;
        m_scaled = QImage(size, QImage::Format_RGB32);
        m_columnOf = nearestPixels(size.width(), bitmap.width());
        m_rowOf = nearestPixels(size.height(), bitmap.height());
        m_shown.assign(bitmap.data(), bitmap.data() + bitmap.sizeInBytes());
        scale(bitmap, wholeImage);
        return QRect(QPoint(0, 0), size);
    }
    // Compared before the copy below; once m_shown matches the bitmap, the change can no longer be
    // found.
    const QRect pixels = changedPixels(bitmap);
    if (pixels.isEmpty())
        return {};
    const std::size_t stride = std::size_t(bitmap.stride());
    // Whole rows are copied, from the first changed one to the last. Bytes outside the changed
    // columns are equal already, so this loses no pending change.
    std::memcpy(m_shown.data() + std::size_t(pixels.top()) * stride,
                bitmap.data() + std::size_t(pixels.top()) * stride,
                std::size_t(pixels.height()) * stride);
    scale(bitmap, pixels);
    // Can be empty although pixels changed, when a view smaller than the image skips all of them.
    return viewRectOf(pixels);
}

QRect LcdScaledImage::changedPixels(const LcdBitmap &bitmap) const
{
    const int stride = bitmap.stride();
    // The start values lie outside the image, so the first differing row replaces them all. The
    // result is one bounding box: changes at (2, 1) and (9, 7) give columns 2 to 9 and rows 1 to
    // 7, with the unchanged pixels between.
    int top = -1;
    int bottom = -1;
    int left = bitmap.width();
    int right = -1;
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t *now = bitmap.data() + std::size_t(y) * std::size_t(stride);
        const std::uint8_t *was = m_shown.data() + std::size_t(y) * std::size_t(stride);
        const int first = firstDifference(now, was, stride);
        if (first == stride)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, first / LcdBitmap::BytesPerPixel);
        right = std::max(right, lastDifference(now, was, stride) / LcdBitmap::BytesPerPixel);
    }
    if (top < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect LcdScaledImage::viewRectOf(const QRect &pixels) const
{
    if (pixels.isEmpty())
        return {};
    const auto [left, right] = viewSpan(m_columnOf, pixels.left(), pixels.right());
    const auto [top, bottom] = viewSpan(m_rowOf, pixels.top(), pixels.bottom());
    if (left > right || top > bottom)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void LcdScaledImage::scale(const LcdBitmap &bitmap, const QRect &pixels)
{
    const QRect view = viewRectOf(pixels);
    if (view.isEmpty())
        return;
    // Indexed by image column and filled only from pixels.left() to pixels.right(). The view
    // columns drawn below map into just that range.
    std::array<QRgb, LcdBitmap::Width> line{};
    int lineRow = -1;
    for (int vy = view.top(); vy <= view.bottom(); ++vy) {
        // The non-const scanLine() detaches an image that shares its data, so the constScanLine()
        // below reads from the same buffer that is written here.
        auto *out = reinterpret_cast<QRgb *>(m_scaled.scanLine(vy)) + view.left();
        const int y = m_rowOf[std::size_t(vy)];
        // lineRow starts at -1, so the first view row is always converted and never copied from a
        // row above the area. For rows mapped 0, 0, 1, 1, the second and fourth are copies.
        if (y == lineRow) {
            // The view row above shows the same image row.
            std::memcpy(
                out, reinterpret_cast<const QRgb *>(m_scaled.constScanLine(vy - 1)) + view.left(),
                std::size_t(view.width()) * sizeof(QRgb));
            continue;
        }
        lineRow = y;
        const std::uint8_t *in = bitmap.data() + std::size_t(y) * std::size_t(bitmap.stride());
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const std::uint8_t *p = in + std::size_t(x) * LcdBitmap::BytesPerPixel;
            line[std::size_t(x)] = qRgb(p[2], p[1], p[0]); // blue, green, red in memory
        }
        for (int vx = view.left(); vx <= view.right(); ++vx)
            *out++ = line[std::size_t(m_columnOf[std::size_t(vx)])];
    }
}
