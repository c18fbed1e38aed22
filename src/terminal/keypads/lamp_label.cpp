// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "terminal/keypads/lamp_label.h"

#include "terminal/keypads/keypad_accessibility.h"

#include <QAccessible>

LampLabel::LampLabel(const QString &caption, const QString &text, QWidget *parent)
    : QLabel(parent)
{
    // The text is set here, not by QLabel's constructor: setting it sends an event that
    // makes Qt build and keep this object's interface, and inside QLabel's constructor
    // that would be a plain label's.
    installKeypadAccessibility();
    setAccessibleName(caption + QStringLiteral(" lamp"));
    setText(text);
}

void LampLabel::setLit(bool lit)
{
    if (lit == m_lit)
        return;
    m_lit = lit;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}
