// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "terminal/keypads/keypad_accessibility.h"

#include "terminal/keypads/lamp_label.h"
#include "terminal/keypads/speed_button.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// Presents key buttons and lamps to assistive technology. A factory registered with QAccessible
// picks an adapter by class name, and each adapter reads its widget's state at the time of the
// query instead of keeping a copy. A press made through the button adapter runs the button's own
// click(), so it follows the same path as an accelerator letter. spokenKeyName() supplies the
// explicit names that the button adapter prefers over the caption.
class SpeedButtonAccessible : public QAccessibleWidget
{
public:
    explicit SpeedButtonAccessible(SpeedButton *button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    SpeedButton *button() const { return static_cast<SpeedButton *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        // A name set on the widget wins. Only an empty one falls back to the caption, without its
        // mnemonic marks: "&TUNE" is read as "TUNE".
        const QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && own.isEmpty())
            return button()->caption().remove(QLatin1Char('&')).simplified();
        return own;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // A latched modifier (POWER, CAT, DISPLAY, OPERATE) stays drawn down.
        s.pressed = button()->isDrawnDown();
        // The button has Qt::NoFocus; typed keys go to the keypad window instead.
        s.focusable = false;
        return s;
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction())
            button()->click(); // as its accelerator letter: only an enabled button acts
        else
            QAccessibleWidget::doAction(actionName);
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        // The action's tool tip names the keyboard key, so it serves as the binding. Without an
        // action the base class answers.
        if (actionName == pressAction() && button()->action())
            return {button()->action()->toolTip()};
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }
};

class LampAccessible : public QAccessibleWidget
{
public:
    explicit LampAccessible(LampLabel *lamp)
        : QAccessibleWidget(lamp, QAccessible::CheckBox)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = static_cast<const LampLabel *>(widget())->isLit();
        s.readOnly = true; // it shows, the operator cannot switch it
        return s;
    }

    // A lamp has nothing to do: no toggle as a check box would offer.
    QStringList actionNames() const override { return {}; }
};

QAccessibleInterface *keypadFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("SpeedButton"))
        return new SpeedButtonAccessible(static_cast<SpeedButton *>(object));
    // By the derived class: Qt's own interfaces take a plain QLabel first.
    if (className == QLatin1String("LampLabel"))
        return new LampAccessible(static_cast<LampLabel *>(object));
    // Null passes the object on: Qt tries other factories, then asks again with the name of the
    // base class.
    return nullptr;
}

} // namespace

void installKeypadAccessibility()
{
    // The static's initialiser runs once per process, so every button and lamp can call this
    // without registering the factory twice.
    static const bool installed = [] {
        QAccessible::installFactory(keypadFactory);
        return true;
    }();
    (void)installed;
}

QString spokenKeyName(keys::FrontPanelKey key)
{
    using K = keys::FrontPanelKey;
    switch (key) {
    case K::BandMinus:
        return QStringLiteral("BAND minus");
    case K::BandPlus:
        return QStringLiteral("BAND plus");
    case K::LMinus:
        return QStringLiteral("L minus");
    case K::LPlus:
        return QStringLiteral("L plus");
    case K::CMinus:
        return QStringLiteral("C minus");
    case K::CPlus:
        return QStringLiteral("C plus");
    case K::LeftArrow:
        return QStringLiteral("Left arrow");
    case K::RightArrow:
        return QStringLiteral("Right arrow");
    default:
        break;
    }
    const std::string_view caption = keys::actionInfo(key).caption;
    // A string_view need not end in a null character, so the length is passed along.
    return QString::fromLatin1(caption.data(), qsizetype(caption.size()))
        .remove(QLatin1Char('&'))
        .simplified();
}
