/*
 * Builds the connection progress window and mirrors its shown state into an atomic flag, which the
 * connect worker polls without touching the widget; aborting is simply closing the window.
 */
#include "WaitForm.h"

#include "window_frame.h"

#include <QProgressBar>
#include <QPushButton>

TWaitForm::TWaitForm(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Quorvel_2_USB:Connection in progress.."));
    QFont smallFont = font();
    smallFont.setPixelSize(11);
    setFont(smallFont);
    // Sets the size without the frame; showEvent later fits the outer size.
    resize(kOuterWidth, kOuterHeight);

    pbWait = new QProgressBar(this);
    pbWait->setObjectName(QStringLiteral("pbWait"));
    pbWait->setGeometry(10, 8, 210, 17);
    // At 3 per attempt, 100 attempts reach 300.
    pbWait->setRange(0, kProgressMaximum);
    pbWait->setValue(0);
    pbWait->setTextVisible(false);

    btnAbort = new QPushButton(QStringLiteral("Abort process"), this);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnAbort->setGeometry(56, 33, 118, 25);
    connect(btnAbort, &QPushButton::clicked, this, &TWaitForm::btnAbortClick);
}

void TWaitForm::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    // Stored after the base call, so the flag holds the resulting state; show(), hide() and
    // close() all pass through here.
    m_visible.store(!isHidden(), std::memory_order_release);
}

void TWaitForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The frame is known now; the outer size is what counts.
    ResizeOuter(this, QSize(kOuterWidth, kOuterHeight));
}

void TWaitForm::btnAbortClick()
{
    close(); // closing this window only hides it
}
