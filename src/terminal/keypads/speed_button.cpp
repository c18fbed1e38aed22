// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "terminal/keypads/speed_button.h"

#include "core/keys/front_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <qdrawutil.h>

namespace {

// Paints a push button by hand and turns mouse input into latches, clicks and action triggers.
// Caption, tool tip and enabled state flow in from the linked action; a click flows out as
// clicked() and then a trigger. The button looks pressed either because it is latched down or
// because a left press is being held over it. The group index governs latching: at 0 setDown()
// cannot latch, while buttons sharing another index under one parent push each other up. Setters
// only store values and request a repaint, and paintEvent() works everything out from the stored
// fields.
constexpr int kGlyphSize = 16;

// Caption as it is shown: "&x" is x, "&&" a literal '&'.
QString shownText(const QString &caption)
{
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // Skips the mark and keeps the character after it, so "&L&&C" becomes "L&C". An '&' at the
        // very end marks nothing and is kept.
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        shown += caption[i];
    }
    return shown;
}

} // namespace

SpeedButton::SpeedButton(QWidget *parent)
    : QWidget(parent)
{
    // Clicking a button must not take the focus from the keypad window, which reads the keys.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover, false);
}

void SpeedButton::setDown(bool down)
{
    // Outside a group a request to go down counts as a release, so callers set the group index
    // first.
    if (m_groupIndex == 0)
        down = false;
    if (down == m_down)
        return;
    m_down = down;
    update();
    if (m_down)
        popUpOthers();
}

void SpeedButton::setGroupIndex(int groupIndex)
{
    if (groupIndex == m_groupIndex)
        return;
    m_groupIndex = groupIndex;
    // Joining a group while down pops up the member that was down there. Moving to index 0 does
    // not clear m_down, which is why releaseButton() follows with setDown(false).
    if (m_down)
        popUpOthers();
}

void SpeedButton::popUpOthers()
{
    if (m_groupIndex == 0 || parentWidget() == nullptr)
        return;
    // Only direct children of the same parent count, so equal group indexes in two panels do not
    // affect each other.
    const auto siblings =
        parentWidget()->findChildren<SpeedButton *>(QString(), Qt::FindDirectChildrenOnly);
    for (SpeedButton *other : siblings) {
        if (other != this && other->m_groupIndex == m_groupIndex && other->m_down) {
            other->m_down = false;
            other->update();
        }
    }
}

void SpeedButton::setAction(QAction *action)
{
    // Later changes of the old action must not overwrite what the new one sets. Passing null keeps
    // the last caption, tool tip and enabled state.
    if (m_action)
        disconnect(m_action, nullptr, this, nullptr);
    m_action = action;
    if (m_action) {
        connect(m_action, &QAction::changed, this, &SpeedButton::syncFromAction);
        syncFromAction();
    }
}

void SpeedButton::syncFromAction()
{
    if (!m_action)
        return;
    setCaption(m_action->text());
    setToolTip(m_action->toolTip());
    setEnabled(m_action->isEnabled());
}

void SpeedButton::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

QChar SpeedButton::accelerator() const
{
    const char32_t letter = keys::acceleratorOf(m_caption.toStdString());
    // A QChar holds one UTF-16 unit, so a letter from 0x10000 up is reported as no accelerator.
    return letter != 0 && letter < 0x10000 ? QChar(static_cast<char16_t>(letter)) : QChar();
}

void SpeedButton::setCaptionColour(const QColor &colour)
{
    m_captionColour = colour;
    update();
}

void SpeedButton::setGlyph(Glyph glyph, int spacing)
{
    m_glyph = glyph;
    m_spacing = spacing;
    update();
}

void SpeedButton::click()
{
    if (!isEnabled())
        return;
    emit clicked();
    if (m_action)
        m_action->trigger();
}

bool SpeedButton::isDrawnDown() const
{
    // A disabled button is drawn up but keeps m_down, so its latch shows again once it is enabled.
    return isEnabled() && (m_down || (m_dragging && m_mouseInside));
}

void SpeedButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_mouseInside = true;
        update();
    }
    event->accept();
}

void SpeedButton::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // Worked out before mouseUp is emitted, because the drag flag is cleared first and handlers
    // then see only the latch.
    const bool leftClickEnds = m_dragging && event->button() == Qt::LeftButton;
    if (leftClickEnds)
        m_dragging = false;
    // The handler may relatch or release the button; the click below sees its result.
    emit mouseUp(event->button(), event->modifiers(), pos);
    event->accept();
    if (!leftClickEnds)
        return;
    const bool inside = rect().contains(pos);
    // The latch flips before click(), so the action's slots see the new state. Letting go outside
    // the button neither flips nor clicks.
    if (m_groupIndex != 0 && inside)
        setDown(!m_down);
    update();
    if (inside)
        click();
}

void SpeedButton::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_dragging) {
        const bool inside = rect().contains(pos);
        // Qt keeps sending moves to the pressed widget even outside it; a repaint is needed only
        // when the pointer crosses the edge.
        if (inside != m_mouseInside) {
            m_mouseInside = inside;
            update();
        }
    }
    emit mouseMoved(event->modifiers(), pos);
    // Kept here: a move over a key button says nothing to the panel below it.
    event->accept();
}

void SpeedButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Ends a press in progress, so its release cannot click even if the button is enabled
        // again in between.
        if (!isEnabled())
            m_dragging = false;
        update();
    }
    QWidget::changeEvent(event);
}

void SpeedButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool sunken = isDrawnDown();
    const QBrush face = palette().brush(QPalette::Button);
    qDrawWinButton(&painter, rect(), palette(), sunken, &face);

    const QString shown = shownText(m_caption);
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(shown);
    const bool hasGlyph = m_glyph != Glyph::None;
    const int gap = hasGlyph && !shown.isEmpty() ? m_spacing : 0;
    // Glyph and caption are centred as one block. With width 80, text 30, spacing 4 and the 16
    // pixel glyph the total is 50, so x starts at 15, or 16 when sunken; a left glyph then moves
    // the text to 35.
    const int total = textWidth + (hasGlyph ? kGlyphSize + gap : 0);
    const int offset = sunken ? 1 : 0;
    int x = (width() - total) / 2 + offset;
    const int y = offset;

    QRect glyphArea;
    QRect textArea;
    if (m_glyph == Glyph::LeftTriangle) {
        glyphArea = QRect(x, (height() - kGlyphSize) / 2 + y, kGlyphSize, kGlyphSize);
        x += kGlyphSize + gap;
    }
    textArea = QRect(x, y, textWidth, height());
    if (m_glyph == Glyph::RightTriangle) {
        glyphArea =
            QRect(x + textWidth + gap, (height() - kGlyphSize) / 2 + y, kGlyphSize, kGlyphSize);
    }
    if (hasGlyph)
        drawGlyph(painter, glyphArea);

    // TextShowMnemonic makes drawText() interpret the '&' marks itself, so it gets the raw
    // caption, while the width above was measured on the shown text.
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextDontClip;
    painter.setFont(font());
    if (isEnabled()) {
        painter.setPen(m_captionColour);
        painter.drawText(textArea, flags, m_caption);
    } else {
        // Embossed: light copy one pixel down and right, shadow on top.
        painter.setPen(palette().color(QPalette::Light));
        painter.drawText(textArea.translated(1, 1), flags, m_caption);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawText(textArea, flags, m_caption);
    }
}

void SpeedButton::drawGlyph(QPainter &painter, const QRect &area) const
{
    // Points lie inside the 16 pixel box. The right triangle mirrors the left one: x becomes 15 -
    // x, so 3 turns into 12 and 11 into 4.
    QPolygonF triangle;
    if (m_glyph == Glyph::LeftTriangle)
        triangle << QPointF(3, 7.5) << QPointF(11, 2) << QPointF(11, 13);
    else
        triangle << QPointF(12, 7.5) << QPointF(4, 2) << QPointF(4, 13);
    triangle.translate(area.topLeft());

    // Keeps the pen, brush and render hint set here from carrying over to the caption drawn next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (isEnabled()) {
        painter.setPen(Qt::black);
        painter.setBrush(QColor(0, 128, 128)); // teal
        painter.drawPolygon(triangle);
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(Qt::white);
        // The light copy goes first, so the grey outline covers it where they overlap, as with the
        // disabled caption.
        painter.drawPolygon(triangle.translated(1, 1));
        painter.setPen(QColor(128, 128, 128));
        painter.drawPolygon(triangle);
    }
    painter.restore();
}
