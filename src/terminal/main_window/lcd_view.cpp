// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "terminal/main_window/lcd_view.h"

#include "core/lcd/lcd_bitmap.h"
#include "core/lcd/screen_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLineLength = LcdBitmap::Columns + 1; // the cells and the line feed

QString colourName(std::uint32_t bgr)
{
    return QStringLiteral("rgb(%1,%2,%3)")
        .arg(bgr & 0xFF)
        .arg((bgr >> 8) & 0xFF)
        .arg((bgr >> 16) & 0xFF);
}

// The view as a read-only multi-line text. Offsets count the characters of the rows and
// the line feeds between them, so the offset of column c in row r is 41 r + c.
class LcdViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit LcdViewAccessible(LcdView *view)
        : QAccessibleWidget(view, QAccessible::EditableText, QStringLiteral("Amplifier display"))
    {
    }

    LcdView *view() const { return static_cast<LcdView *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return view()->screenText();
        const QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && own.isEmpty())
            return QStringLiteral("Amplifier display");
        return own;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.editable = false;
        return s;
    }

    // ---- QAccessibleTextInterface: no selection, a caret for reading ----
    void selection(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return view()->cursorPosition(); }
    void setCursorPosition(int position) override { view()->setCursorPosition(position); }

    QString text(int startOffset, int endOffset) const override
    {
        const QString all = view()->screenText();
        startOffset = std::clamp(startOffset, 0, int(all.size()));
        endOffset = std::clamp(endOffset, startOffset, int(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(view()->screenText().size()); }

    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= characterCount())
            return {};
        const int row = offset / kLineLength;
        const int column = offset % kLineLength;
        const double sx = double(view()->width()) / LcdBitmap::Width;
        const double sy = double(view()->height()) / LcdBitmap::Height;
        const int x0 = LcdBitmap::Margin + LcdBitmap::CellWidth * column;
        const int y0 = LcdBitmap::Margin + LcdBitmap::CellHeight * row;
        const int width = column < LcdBitmap::Columns ? LcdBitmap::CellWidth : 0;
        const QRect local(QPoint(int(std::floor(x0 * sx)), int(std::floor(y0 * sy))),
                          QPoint(int(std::ceil((x0 + width) * sx)) - 1,
                                 int(std::ceil((y0 + LcdBitmap::CellHeight) * sy)) - 1));
        return QRect(view()->mapToGlobal(local.topLeft()), local.size());
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = view()->mapFromGlobal(point);
        if (view()->width() <= 0 || view()->height() <= 0)
            return -1;
        const double x = local.x() * double(LcdBitmap::Width) / view()->width();
        const double y = local.y() * double(LcdBitmap::Height) / view()->height();
        const int column = int(std::floor((x - LcdBitmap::Margin) / LcdBitmap::CellWidth));
        const int row = int(std::floor((y - LcdBitmap::Margin) / LcdBitmap::CellHeight));
        if (column < 0 || column >= LcdBitmap::Columns || row < 0 || row >= LcdBitmap::Rows)
            return -1;
        const int offset = row * kLineLength + column;
        return offset < characterCount() ? offset : -1;
    }

    void scrollToSubstring(int, int) override {}

    // Inverted cells are announced by their colours, ink on back swapped.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        const int count = characterCount();
        *startOffset = *endOffset = -1;
        if (offset < 0 || offset >= count)
            return {};
        const bool inverse = view()->isInverse(offset);
        int start = offset;
        while (start > 0 && view()->isInverse(start - 1) == inverse)
            --start;
        int end = offset + 1;
        while (end < count && view()->isInverse(end) == inverse)
            ++end;
        *startOffset = start;
        *endOffset = end;
        if (!inverse)
            return {};
        return QStringLiteral("background-color:%1;color:%2;")
            .arg(colourName(InkColour), colourName(OnlineBackColour));
    }
};

QAccessibleInterface *lcdViewFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("LcdView"))
        return new LcdViewAccessible(static_cast<LcdView *>(object));
    return nullptr;
}

} // namespace

LcdView::LcdView(QWidget *parent)
    : QWidget(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(lcdViewFactory);
        return true;
    }();
    (void)factoryInstalled;

    setObjectName(QStringLiteral("LcdView"));
    setAccessibleName(QStringLiteral("Amplifier display"));
    setMinimumSize(0, 0);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tab and a click bring a screen reader's focus to the display. Keys are not taken
    // here: they go on to the main window's key handler as before.
    setFocusPolicy(Qt::StrongFocus);
}

void LcdView::setBitmap(const LcdBitmap *bitmap)
{
    m_bitmap = bitmap;
    m_scaled.reset();
    update();
}

void LcdView::repaintChanged()
{
    const QRect changed = m_bitmap ? m_scaled.pendingChange(*m_bitmap, size()) : QRect();
    if (changed.isEmpty())
        repaint();
    else
        repaint(changed);
}

void LcdView::setScreenText(const ScreenText &text)
{
    QString joined;
    std::vector<bool> inverse;
    for (int row = 0; row < LcdBitmap::Rows; ++row) {
        if (row > 0) {
            joined += QLatin1Char('\n');
            inverse.push_back(false);
        }
        const std::u32string &line = text.rows[std::size_t(row)];
        joined += QString::fromUcs4(line.data(), qsizetype(line.size()));
        // Every character the table gives is in the basic plane: one QChar a cell.
        inverse.resize(std::size_t(joined.size()), false);
    }
    for (const InverseRange &range : text.inverse) {
        for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
            const std::size_t at = std::size_t(range.row * kLineLength + column);
            if (at < inverse.size())
                inverse[at] = true;
        }
    }
    if (joined == m_text && inverse == m_inverse)
        return;
    const QString old = m_text;
    const bool textChanged = joined != m_text;
    m_text = joined;
    m_inverse = std::move(inverse);
    m_cursor = std::min(m_cursor, int(m_text.size()));
    if (!textChanged)
        return; // only the attributes: no words to read again

    // Only the span between the common head and tail is new, so a reader speaks what
    // changed (a reading, a mode) and not the whole screen.
    qsizetype head = 0;
    const qsizetype shorter = std::min(old.size(), m_text.size());
    while (head < shorter && old[head] == m_text[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && old[old.size() - 1 - tail] == m_text[m_text.size() - 1 - tail])
        ++tail;
    QAccessibleTextUpdateEvent event(this, int(head), old.mid(head, old.size() - head - tail),
                                     m_text.mid(head, m_text.size() - head - tail));
    QAccessible::updateAccessibility(&event);
}

bool LcdView::isInverse(int offset) const
{
    return offset >= 0 && std::size_t(offset) < m_inverse.size() && m_inverse[std::size_t(offset)];
}

void LcdView::setCursorPosition(int position)
{
    position = std::clamp(position, 0, int(m_text.size()));
    if (position == m_cursor)
        return;
    m_cursor = position;
    QAccessibleTextCursorEvent event(this, m_cursor);
    QAccessible::updateAccessibility(&event);
}

void LcdView::paintEvent(QPaintEvent *event)
{
    emit aboutToPaint();
    QPainter painter(this);
    QRect changed;
    if (m_bitmap) {
        // Scaled once per change of the image or the size, not once per paint: a paint is
        // a copy of the part it covers.
        changed = m_scaled.update(*m_bitmap, size());
        for (const QRect &part : event->region())
            painter.drawImage(part.topLeft(), m_scaled.image(), part);
    } else {
        const QWidget *behind = parentWidget() ? parentWidget() : this;
        painter.fillRect(rect(), behind->palette().color(QPalette::Window));
    }
    painter.end();
    // Pixels that changed outside this paint (an expose of another part came first) are
    // not on the screen yet.
    const QRegion missed = QRegion(changed) - event->region();
    if (!missed.isEmpty())
        update(missed);
    emit painted();
}
