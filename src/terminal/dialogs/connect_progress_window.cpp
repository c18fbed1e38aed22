// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "terminal/dialogs/connect_progress_window.h"

#include "terminal/dialogs/window_frame.h"

#include <QProgressBar>
#include <QPushButton>

// Shows a progress bar with an abort button and reports the step from shown to hidden as
// aborted(). The button closes the window, which hides it through setVisible(); there the new
// state goes into an atomic that another thread can read with isStillVisible().
ConnectProgressWindow::ConnectProgressWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("WaitForm"));
    setWindowTitle(QStringLiteral("Quorvel_2_USB:Connection in progress.."));
    QFont smallFont = font();
    smallFont.setPixelSize(11);
    setFont(smallFont);
    resize(kOuterWidth, kOuterHeight);

    pbWait = new QProgressBar(this);
    pbWait->setObjectName(QStringLiteral("pbWait"));
    pbWait->setGeometry(10, 8, 210, 17);
    pbWait->setRange(0, kProgressMaximum);
    pbWait->setValue(0);
    pbWait->setTextVisible(false);

    btnAbort = new QPushButton(QStringLiteral("Abort process"), this);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnAbort->setGeometry(56, 33, 118, 25);
    // Closing this window only hides it.
    connect(btnAbort, &QPushButton::clicked, this, &QWidget::close);
}

void ConnectProgressWindow::setVisible(bool visible)
{
    // Taken before the base call changes the state, so hiding a window that is already hidden
    // emits nothing.
    const bool wasShown = m_visible.load(std::memory_order_acquire);
    QWidget::setVisible(visible);
    // Stored before the signal, so a slot run by aborted() already finds isStillVisible() false.
    m_visible.store(!isHidden(), std::memory_order_release);
    if (wasShown && isHidden())
        emit aborted();
}

void ConnectProgressWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The frame is known now; the outer size is what counts.
    resizeOuter(this, QSize(kOuterWidth, kOuterHeight));
}
