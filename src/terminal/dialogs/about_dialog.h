// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The about box, and the program's icon it shows.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QPixmap;

// The program's 32 x 32 icon: an amplifier front with its display and two knobs.
QPixmap programIcon();

class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);

    QLabel *ProgramImage = nullptr;
    QLabel *ProductName = nullptr;
    QLabel *Version = nullptr;
    QPushButton *OKButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};
