/*
 * Measures and sets a window's size with its frame included; a negative frame difference counts as
 * zero when resizing.
 */
#include "window_frame.h"

#include <QWidget>

QSize FrameExtra(const QWidget *window)
{
    const QSize extra = window->frameGeometry().size() - window->size();
    return extra.expandedTo(QSize(0, 0));
}

QSize OuterSize(const QWidget *window)
{
    return window->frameGeometry().size();
}

void ResizeOuter(QWidget *window, const QSize &outer)
{
    window->resize(outer - FrameExtra(window));
}
