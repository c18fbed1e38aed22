// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// A lamp of a keypad: a coloured text field to the eye, a check box named "OP lamp" and
// checked while lit to assistive technology.
#pragma once

#include <QLabel>

class LampLabel : public QLabel
{
    Q_OBJECT

public:
    // `caption` names the lamp ("OP"); the text shown stays the caller's.
    LampLabel(const QString &caption, const QString &text, QWidget *parent);

    bool isLit() const { return m_lit; }
    // Assistive technology hears of it only when it changes, not with every frame.
    void setLit(bool lit);

private:
    bool m_lit = false;
};
