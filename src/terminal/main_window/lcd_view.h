// The drawing rectangle of the main window: the LCD image stretched over it without
// smoothing, every screen pixel the colour of one image pixel.
#pragma once

#include <QWidget>

class LcdBitmap;

class LcdView : public QWidget
{
    Q_OBJECT

public:
    explicit LcdView(QWidget *parent = nullptr);

    // The image to show; null shows the background of the window behind the view.
    void setBitmap(const LcdBitmap *bitmap);

signals:
    // Around every paint, on the UI thread: the status bar is brought up to date before
    // the image is drawn, the preset learns the window's size after.
    void aboutToPaint();
    void painted();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const LcdBitmap *m_bitmap = nullptr;
};
