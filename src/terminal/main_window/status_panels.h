// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The status bar's six fixed-width panels, side by side. They are placed by hand, not
// by a layout, so a narrow window clips them instead of being held wider than its
// minimum, and a text change never moves anything.
#pragma once

#include <QWidget>

#include <array>

class QLabel;

class StatusPanels : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCount = 6;
    static constexpr std::array<int, kCount> kWidths{70, 30, 60, 60, 150, 150};

    explicit StatusPanels(QWidget *parent = nullptr);

    // Panels outside 0..5 read as empty and take no text.
    QString text(int panel) const;
    void setText(int panel, const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeLabels();

    std::array<QLabel *, kCount> m_labels{};
};
