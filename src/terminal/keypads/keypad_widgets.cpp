// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "terminal/keypads/keypad_widgets.h"

#include "terminal/keypads/front_panel_actions.h"
#include "terminal/keypads/key_stroke.h"
#include "terminal/keypads/keypad_accessibility.h"
#include "terminal/keypads/lamp_label.h"

#include <QAction>
#include <QFont>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QWidget>

// Builds the keypad windows' frames, panels, lamps and key buttons, and carries out key-table
// steps on the buttons. Panels, lamps and buttons are created with a Qt parent that deletes them,
// so callers only borrow the returned pointers. For a typed key, claimKeypadKey() holds the
// shortcuts off first; the window then runs its table steps through applyButtonStep() and offers
// the character to clickAccelerator(). Colours come with red in the lowest byte: 0x000080FF gives
// red 255, green 128, blue 0.
QColor colourFromBgr(std::uint32_t bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

void setUpKeypadWindow(QWidget &window, const QString &title, QSize clientSize)
{
    // CustomizeWindowHint drops the default title bar controls, leaving the two named here.
    // Changing flags hides a visible window, so this belongs before the first show.
    window.setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint);
    window.setWindowTitle(title);
    window.setFixedSize(clientSize);
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    window.setFont(font);
}

QFrame *makeKeypadPanel(QWidget *window, const char *name, const QRect &geometry)
{
    auto *panel = new QFrame(window);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setMidLineWidth(0);
    panel->setGeometry(geometry);
    return panel;
}

LampLabel *makeLamp(QWidget *panel, const QString &name, const QString &caption,
                    const QString &text, const QRect &geometry)
{
    auto *lamp = new LampLabel(caption, text, panel);
    lamp->setObjectName(name);
    lamp->setFrameStyle(QFrame::Box | QFrame::Plain);
    lamp->setLineWidth(1);
    lamp->setAlignment(Qt::AlignCenter);
    // Without this the label would not paint the Window colour that setLampLook() gives it.
    lamp->setAutoFillBackground(true);
    lamp->setGeometry(geometry);
    return lamp;
}

void setLampLook(QLabel *lamp, std::uint32_t back, std::uint32_t text)
{
    QPalette palette = lamp->palette();
    palette.setColor(QPalette::Window, colourFromBgr(back));
    palette.setColor(QPalette::WindowText, colourFromBgr(text));
    lamp->setPalette(palette);
}

SpeedButton *makeKeyButton(QWidget *panel, const KeyButtonLayout &layout,
                           FrontPanelActions &actions)
{
    auto *button = new SpeedButton(panel);
    button->setObjectName(QLatin1String(layout.name));
    button->setGeometry(layout.geometry);
    button->setFont(QFont(QStringLiteral("Arial"), 8));
    button->setCaptionColour(colourFromBgr(layout.captionColour));
    button->setGlyph(layout.glyph, layout.spacing);
    button->setAction(actions.action(layout.key));
    installKeypadAccessibility();
    button->setAccessibleName(spokenKeyName(layout.key));
    // The hint names the keyboard key; a listener hears it with the button.
    button->setAccessibleDescription(QStringLiteral("Key ")
                                     + actions.action(layout.key)->toolTip());
    return button;
}

void pressButton(SpeedButton *button)
{
    // The group index must come first, since setDown() refuses to latch a button at index 0. Index
    // 1 also makes the button exclusive: another one down in group 1 of the same panel pops up.
    button->setGroupIndex(1);
    button->setDown(true);
}

void releaseButton(SpeedButton *button)
{
    button->setGroupIndex(0);
    button->setDown(false);
}

void toggleButton(SpeedButton *button)
{
    // A second toggle brings the button up but leaves it at index 1, so a left click still flips
    // it.
    button->setGroupIndex(1);
    button->setDown(!button->isDown());
}

void applyButtonStep(keys::ButtonOp op, SpeedButton *button)
{
    if (button == nullptr)
        return;
    switch (op) {
    case keys::ButtonOp::None:
        break;
    case keys::ButtonOp::Press:
        pressButton(button);
        break;
    case keys::ButtonOp::PressAndExecute:
        // The button goes down before the trigger, so the action's slots already find it latched.
        pressButton(button);
        // A disabled action stays silent; the button then stays drawn up.
        if (button->action() != nullptr)
            button->action()->trigger();
        break;
    case keys::ButtonOp::Release:
        releaseButton(button);
        break;
    case keys::ButtonOp::Toggle:
        toggleButton(button);
        break;
    }
}

bool clickAccelerator(const QList<SpeedButton *> &buttons, QChar typed)
{
    // A caption without an accelerator also yields a null character, so a null one typed here
    // would match that button.
    if (typed.isNull())
        return false;
    const QChar wanted = typed.toUpper();
    for (SpeedButton *button : buttons) {
        // Disabled or hidden buttons are passed over, so a later one with the same letter can
        // still act.
        if (button->accelerator() == wanted && button->isEnabled() && button->isVisible()) {
            button->click();
            return true;
        }
    }
    return false;
}

bool claimKeypadKey(QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers().testFlag(Qt::ControlModifier) || keyStrokeFromEvent(*key).vk == 0)
        return false;
    // Accepting a ShortcutOverride makes Qt skip the shortcuts and deliver the key as an ordinary
    // key press.
    event->accept();
    return true;
}
