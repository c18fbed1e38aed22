// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "terminal/dialogs/about_dialog.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

namespace {

// Builds a small help box together with the icon it shows. The constructor places the child
// widgets by fixed pixel coordinates, gets the picture from programIcon() and makes both label
// fonts with boldItalic(), which changes a copy of the dialog's own font. Placement on the screen
// waits for showEvent(), which centres the box whenever it is shown.
QFont boldItalic(const QFont &base, int pixelSize)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setBold(true);
    font.setItalic(true);
    return font;
}

} // namespace

QPixmap programIcon()
{
    QPixmap icon(32, 32);
    // A new pixmap starts with undefined pixels, so it is cleared first; what no shape covers
    // stays transparent.
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    // Cabinet.
    painter.setPen(QColor(0x20, 0x20, 0x20));
    painter.setBrush(QColor(0x40, 0x40, 0x80));
    // The one-pixel outline reaches one past the given size: columns 1 to 30 and rows 6 to 26, so
    // the feet starting at row 27 touch the cabinet.
    painter.drawRect(1, 6, 29, 20);
    // The display in its offline colour, with two lines of "text".
    painter.setBrush(QColor(0xBB, 0xCD, 0xB4));
    painter.drawRect(4, 9, 16, 9);
    painter.setPen(Qt::black);
    painter.drawLine(6, 12, 17, 12);
    painter.drawLine(6, 15, 13, 15);
    // Two knobs and a lamp.
    painter.setPen(QColor(0x20, 0x20, 0x20));
    painter.setBrush(QColor(0xC0, 0xC0, 0xC0));
    painter.drawEllipse(22, 9, 6, 6);
    painter.drawEllipse(22, 17, 6, 6);
    painter.setBrush(Qt::red);
    painter.drawRect(5, 21, 3, 2);
    // Feet.
    painter.setBrush(Qt::black);
    painter.drawRect(3, 27, 4, 2);
    painter.drawRect(24, 27, 4, 2);
    return icon;
}

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("HelpDlg"));
    setWindowTitle(QStringLiteral("Quorvel_USB: Help"));
    setFixedSize(313, 214);

    // Created before the other children, so it lies beneath them in the stacking order and does
    // not cover them.
    auto *bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    bevel->setGeometry(7, 8, 297, 161);

    ProgramImage = new QLabel(this);
    ProgramImage->setGeometry(141, 20, 41, 41);
    ProgramImage->setAlignment(Qt::AlignCenter);
    ProgramImage->setPixmap(programIcon());

    ProductName = new QLabel(QStringLiteral("Brevik_USB"), this);
    ProductName->setGeometry(86, 66, 162, 24);
    ProductName->setFont(boldItalic(font(), 19));

    Version = new QLabel(QStringLiteral("ALTORA Q7-LX USB terminal"), this);
    Version->setGeometry(32, 102, 246, 20);
    Version->setFont(boldItalic(font(), 16));

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(120, 180, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // frameGeometry() includes the title bar and borders, and move() also places the frame's
        // corner, so the whole window is centred.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
