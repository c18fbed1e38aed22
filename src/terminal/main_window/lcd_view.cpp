#include "terminal/main_window/lcd_view.h"

#include "core/lcd/lcd_bitmap.h"

#include <QImage>
#include <QPainter>

LcdView::LcdView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LcdView"));
    setMinimumSize(0, 0);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LcdView::setBitmap(const LcdBitmap *bitmap)
{
    m_bitmap = bitmap;
    update();
}

void LcdView::paintEvent(QPaintEvent *)
{
    emit aboutToPaint();
    QPainter painter(this);
    const QRect target = rect();
    if (m_bitmap) {
        // Wraps the image memory; every screen pixel takes the colour of one image pixel.
        const QImage image(m_bitmap->data(), m_bitmap->width(), m_bitmap->height(),
                           m_bitmap->stride(), QImage::Format_BGR888);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // The raster engine has no stretching blit from 24-bit pixels: it would fetch and
        // convert every screen pixel, spread over its thread pool, about five times the
        // work. Converting the small image first (66 KB) takes its fast RGB32 path.
        painter.drawImage(target, image.convertToFormat(QImage::Format_RGB32));
    } else {
        const QWidget *behind = parentWidget() ? parentWidget() : this;
        painter.fillRect(target, behind->palette().color(QPalette::Window));
    }
    painter.end();
    emit painted();
}
