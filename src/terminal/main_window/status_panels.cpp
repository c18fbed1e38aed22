// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "terminal/main_window/status_panels.h"

#include <QLabel>

#include <numeric>

StatusPanels::StatusPanels(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("StatusPanels"));
    // One pixel smaller than the window's font, so that underscores and descenders
    // stay inside the 19-pixel bar.
    QFont small = font();
    small.setPixelSize(10);
    setFont(small);
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        auto *label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The instance name and the serial string are outside input: never markup.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(i == 5 ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter);
        m_labels[i] = label;
    }
    placeLabels();
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString StatusPanels::text(int panel) const
{
    if (panel < 0 || panel >= kCount)
        return {};
    return m_labels[std::size_t(panel)]->text();
}

void StatusPanels::setText(int panel, const QString &text)
{
    if (panel < 0 || panel >= kCount)
        return;
    QLabel *label = m_labels[std::size_t(panel)];
    if (label->text() != text)
        label->setText(text);
}

QSize StatusPanels::sizeHint() const
{
    return {std::accumulate(kWidths.begin(), kWidths.end(), 0), 17};
}

void StatusPanels::resizeEvent(QResizeEvent *)
{
    placeLabels();
}

void StatusPanels::placeLabels()
{
    int left = 0;
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        m_labels[i]->setGeometry(left, 0, kWidths[i], height());
        left += kWidths[i];
    }
}
