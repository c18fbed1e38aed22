// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// A flat-panel push button that never takes the focus, with a down flag and a
// group index: the key buttons of both keypads.
//
// Rules: down only while the group index is not 0; a button that becomes down
// (or a down button given a new group index) pops up every other down button of
// its parent with the same group index. A click is a left press and a left
// release inside an enabled button: on that release the mouseUp signal goes out
// first, then the button pops up (group 0) or flips its down flag (group != 0),
// then the linked action is triggered. Released outside, the press clicks
// nothing; other mouse buttons only raise mouseUp.
#pragma once

#include <QAction>
#include <QColor>
#include <QPointer>
#include <QWidget>

class SpeedButton : public QWidget
{
    Q_OBJECT

public:
    // A 16 x 16 triangle: the left one stands left of the caption, the right one right.
    enum class Glyph { None, LeftTriangle, RightTriangle };

    explicit SpeedButton(QWidget *parent = nullptr);

    bool isDown() const { return m_down; }
    void setDown(bool down);
    int groupIndex() const { return m_groupIndex; }
    void setGroupIndex(int groupIndex);

    // Takes over the action's caption, tooltip and enabled state, now and on change.
    QAction *action() const { return m_action; }
    void setAction(QAction *action);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    // The letter after '&', upper-cased; null when the caption has none.
    QChar accelerator() const;

    QColor captionColour() const { return m_captionColour; }
    void setCaptionColour(const QColor &colour);
    Glyph glyph() const { return m_glyph; }
    void setGlyph(Glyph glyph, int spacing);

    // What an accelerator letter does: runs the action of an enabled button.
    void click();

    // Drawn pushed in (what the operator sees).
    bool isDrawnDown() const;

signals:
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &pos);
    void mouseMoved(Qt::KeyboardModifiers modifiers, const QPoint &pos);
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void syncFromAction();
    void popUpOthers();
    void drawGlyph(QPainter &painter, const QRect &area) const;

    QPointer<QAction> m_action;
    QString m_caption;
    QColor m_captionColour = Qt::black;
    Glyph m_glyph = Glyph::None;
    int m_spacing = 4;
    bool m_down = false;
    int m_groupIndex = 0;
    bool m_dragging = false; // left button went down on this button
    bool m_mouseInside = false;
};
