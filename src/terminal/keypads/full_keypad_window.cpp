// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "terminal/keypads/full_keypad_window.h"

#include "terminal/keypads/speed_button.h"

#include "core/keys/lamp_table.h"
#include "terminal/keypads/front_panel_actions.h"
#include "terminal/keypads/keypad_host.h"
#include "terminal/keypads/keypad_widgets.h"
#include "terminal/keypads/lamp_label.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

using K = keys::FrontPanelKey;
using G = SpeedButton::Glyph;
constexpr std::uint32_t kBlack = keys::colour::Black;

// Columns at 9, 65, 121 and 177 are 56 apart, so neighbouring buttons touch without overlapping.
// The last ends at 177 + 56 = 233, leaving 9 of the panel's 242 pixels, the same margin as on the
// left.
constexpr QSize kButtonSize(56, 22);

struct Placed {
    bool right; // pnlRight, else pnlLeft
    KeyButtonLayout layout;
};

QRect at(int left, int top)
{
    return QRect(QPoint(left, top), kButtonSize);
}

// The pair members report mouse moves: they are the wheel's targets.
bool isPairMember(K key)
{
    switch (key) {
    case K::LMinus:
    case K::LPlus:
    case K::BandMinus:
    case K::BandPlus:
    case K::CMinus:
    case K::CPlus:
    case K::LeftArrow:
    case K::RightArrow:
        return true;
    default:
        return false;
    }
}

// Indexed by position like keys::fullKeypadLamps() and kLampOnRight, so the three must keep one
// order. Places are relative to the lamp's own panel, which is why SET at 99 and ON at 103 do not
// collide.
const std::array<QRect, 6> kLampGeometry{{
    QRect(15, 100, 40, 16),  // AL
    QRect(57, 100, 40, 16),  // TUNE
    QRect(99, 100, 40, 16),  // SET
    QRect(145, 100, 40, 15), // OP
    QRect(187, 100, 40, 15), // TX
    QRect(103, 100, 40, 15), // ON
}};
// AL, TUNE and SET sit in the left panel, OP, TX and ON in the right one.
constexpr std::array<bool, 6> kLampOnRight{{false, false, false, true, true, true}};

} // namespace

FullKeypadWindow::FullKeypadWindow(FrontPanelActions &actions, KeypadHost &host)
    : KeypadWindow(actions, host, actions.actKeypad())
{
    setObjectName(QStringLiteral("KeyForm"));
    setUpKeypadWindow(*this, QStringLiteral("Quorvel_2 - Keypad "), QSize(508, 152));
    // Without tracking, Qt delivers mouse moves only while a button is held, and the wheel would
    // act on a stale hover control. The window, both panels and the pair buttons each need it
    // switched on.
    setMouseTracking(true);
    m_pnlLeft = makeKeypadPanel(this, "pnlLeft", QRect(7, 11, 242, 132));
    m_pnlRight = makeKeypadPanel(this, "pnlRight", QRect(260, 11, 242, 132));
    for (QFrame *panel : {m_pnlLeft, m_pnlRight}) {
        panel->setMouseTracking(true);
        // The panels are plain QFrames, so their moves are caught in eventFilter() rather than by
        // an override.
        panel->installEventFilter(this);
    }

    // One entry per front-panel key. Callers of modifierButton() use the result without a null
    // test, so Power, CAT, Display and Operate must stay in this list.
    const std::array<Placed, keys::kFrontPanelKeyCount> placed{{
        {false, {"sb_Input", K::Input, at(9, 16), kBlack}},
        {false, {"sb_Antenna", K::Ant, at(65, 16), kBlack}},
        {false, {"sb_LMinus", K::LMinus, at(121, 16), kBlack, G::LeftTriangle, 0}},
        {false, {"sb_LPlus", K::LPlus, at(177, 16), kBlack, G::RightTriangle, 0}},
        {false, {"sb_BandMinus", K::BandMinus, at(9, 57), kBlack, G::LeftTriangle, 0}},
        {false, {"sb_BandPlus", K::BandPlus, at(65, 57), kBlack, G::RightTriangle, 0}},
        {false, {"sb_CMinus", K::CMinus, at(121, 57), kBlack, G::LeftTriangle, 0}},
        {false, {"sb_CPlus", K::CPlus, at(177, 57), kBlack, G::RightTriangle, 0}},
        {false, {"sb_Tune", K::Tune, at(149, 97), kBlack}},
        {true, {"sb_Display", K::Display, at(9, 16), kBlack}},
        {true, {"sb_Left", K::LeftArrow, at(65, 16), kBlack, G::LeftTriangle, 4}},
        {true, {"sb_Right", K::RightArrow, at(121, 16), kBlack, G::RightTriangle, 4}},
        {true, {"sb_ON", K::On, at(177, 16), keys::colour::Green}},
        {true, {"sb_Power", K::Power, at(9, 57), kBlack}},
        {true, {"sb_CAT", K::CAT, at(65, 57), kBlack}},
        {true, {"sb_Set", K::Set, at(121, 57), kBlack}},
        {true, {"sb_OFF", K::Off, at(177, 57), keys::colour::Red}},
        {true, {"sb_Operate", K::Operate, at(37, 97), kBlack}},
    }};
    for (const Placed &p : placed) {
        SpeedButton *made = makeKeyButton(p.right ? m_pnlRight : m_pnlLeft, p.layout, actions);
        addButton(made, p.layout.key);
        if (isPairMember(p.layout.key)) {
            made->setMouseTracking(true);
            connect(made, &SpeedButton::mouseMoved, this, [this, made] { setHoverControl(made); });
        }
    }
    for (const keys::Modifier modifier : {keys::Modifier::Power, keys::Modifier::CAT,
                                          keys::Modifier::Display, keys::Modifier::Operate}) {
        SpeedButton *latch = modifierButton(modifier);
        connect(latch, &SpeedButton::mouseUp, this,
                [this, latch](Qt::MouseButton b) { modifierMouseUp(latch, b); });
    }

    const auto &lamps = keys::fullKeypadLamps();
    for (std::size_t i = 0; i < lamps.size(); ++i) {
        const QString caption =
            QString::fromLatin1(lamps[i].caption.data(), lamps[i].caption.size());
        LampLabel *lamp = makeLamp(kLampOnRight[i] ? m_pnlRight : m_pnlLeft,
                                   QString::fromLatin1(lamps[i].name.data(), lamps[i].name.size()),
                                   caption, caption, kLampGeometry[i]);
        setLampLook(lamp, lamps[i].unlit.back, lamps[i].unlit.text);
        m_lamps[i] = lamp;
    }

    // From here on, executing an action may ask this window for its latches, so the buttons must
    // already exist.
    actions.setLatches(this);
    placeAtSavedPosition();
}

FullKeypadWindow::~FullKeypadWindow()
{
    // Without this the actions would hand a dangling pointer to the next key. The test spares a
    // source that has since been set in place of this window. The actions object must outlive the
    // window.
    if (actions().latches() == this)
        actions().setLatches(nullptr);
}

void FullKeypadWindow::updateLamps(std::uint8_t lampMask)
{
    const auto &lamps = keys::fullKeypadLamps();
    for (std::size_t i = 0; i < lamps.size(); ++i) {
        const keys::LampLook look = keys::lookFor(lamps[i], lampMask);
        setLampLook(m_lamps[i], look.back, look.text);
        m_lamps[i]->setLit((lampMask & lamps[i].bits) == lamps[i].bits);
    }
}

SpeedButton *FullKeypadWindow::modifierButton(keys::Modifier modifier) const
{
    // No default branch, so a compiler that checks enum switches can point out a modifier added
    // later.
    switch (modifier) {
    case keys::Modifier::Power:
        return button(K::Power);
    case keys::Modifier::CAT:
        return button(K::CAT);
    case keys::Modifier::Display:
        return button(K::Display);
    case keys::Modifier::Operate:
        return button(K::Operate);
    }
    return nullptr;
}

// There is no separate latch flag: the button's down state is the latch, so whatever moves the
// button also changes the latch that the next key sees.
bool FullKeypadWindow::isLatched(keys::Modifier modifier) const
{
    return modifierButton(modifier)->isDown();
}

void FullKeypadWindow::releaseLatch(keys::Modifier modifier)
{
    SpeedButton *latch = modifierButton(modifier);
    latch->setDown(false);
    latch->setGroupIndex(0);
}

void FullKeypadWindow::keyDown(int vk, Qt::KeyboardModifiers modifiers)
{
    const keys::ButtonStep step =
        keys::fullKeypadKeyDown(vk, modifiers.testFlag(Qt::ControlModifier));
    if (step.op != keys::ButtonOp::None)
        applyButtonStep(step.op, button(step.button));
}

void FullKeypadWindow::keyUp(int vk, Qt::KeyboardModifiers modifiers)
{
    // The step depends on Ctrl as held at the release, not at the press.
    const keys::ButtonStep step =
        keys::fullKeypadKeyUp(vk, modifiers.testFlag(Qt::ControlModifier));
    if (step.op != keys::ButtonOp::None)
        applyButtonStep(step.op, button(step.button));
}

// A right click latches or unlatches without sending; any other button first
// lets the latch go, so a left click then sends the key's own code.
void FullKeypadWindow::modifierMouseUp(SpeedButton *modifier, Qt::MouseButton mouseButton)
{
    if (mouseButton == Qt::RightButton)
        toggleButton(modifier);
    else
        releaseButton(modifier);
}

// The control is only compared with the buttons, so passing the window or a panel simply means
// that no button is hovered.
void FullKeypadWindow::setHoverControl(QObject *control)
{
    m_hoverControl = control;
}

void FullKeypadWindow::wheelNotch(keys::WheelDirection direction)
{
    std::optional<K> hovered;
    // Turns the hovered widget back into its key by trying each value from 0 to
    // kFrontPanelKeyCount - 1, which needs the enum to be numbered without gaps. Over the window
    // or a panel nothing matches and hovered stays empty.
    for (std::size_t i = 0; i < keys::kFrontPanelKeyCount; ++i) {
        if (m_hoverControl == button(static_cast<K>(i)))
            hovered = static_cast<K>(i);
    }
    const std::optional<K> key = keys::wheelAction(hovered, direction);
    // A disabled key does nothing here, since trigger() ignores it.
    if (key)
        button(*key)->action()->trigger(); // by the button's action; not drawn pressed
}

// A plain QFrame does not take wheel events, so one that arrives over a panel is passed up to the
// window.
void FullKeypadWindow::wheelEvent(QWheelEvent *event)
{
    // Positive is away from the user: wheel up.
    const int notches = m_wheel.add(event->angleDelta().y());
    // At most one of the two loops runs: 2 notches call wheelNotch twice with Up, -2 twice with
    // Down, and 0, as for a partial notch still held by m_wheel, not at all.
    for (int i = 0; i < notches; ++i)
        wheelNotch(keys::WheelDirection::Up);
    for (int i = 0; i > notches; --i)
        wheelNotch(keys::WheelDirection::Down);
    event->ignore();
}

void FullKeypadWindow::mouseMoveEvent(QMouseEvent *event)
{
    // The pointer is over the window itself, so a button it was on before no longer counts as
    // hovered.
    setHoverControl(this);
    QWidget::mouseMoveEvent(event);
}

bool FullKeypadWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove && (watched == m_pnlLeft || watched == m_pnlRight)) {
        setHoverControl(watched);
        return true; // the panel's own move: the window under it must not take over
    }
    return QWidget::eventFilter(watched, event);
}
