#include "terminal/dialogs/window_frame.h"

#include <QWidget>

QSize frameExtra(const QWidget *window)
{
    const QSize extra = window->frameGeometry().size() - window->size();
    return extra.expandedTo(QSize(0, 0));
}

QSize outerSizeOf(const QWidget *window)
{
    return window->frameGeometry().size();
}

void resizeOuter(QWidget *window, const QSize &outer)
{
    window->resize(outer - frameExtra(window));
}
