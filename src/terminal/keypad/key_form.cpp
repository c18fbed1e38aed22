/*
 * Runs the full keypad window, which is both a view of the panel and the place where the modifier
 * latches are stored. Buttons, keyboard and wheel lead to the shared actions; when one of those
 * executes, the key logic calls back into IsLatched and ReleaseLatch here, so a button's down
 * state affects the code sent. Mouse moves only record which control the wheel acts for. The
 * window registers as latch source at the end of construction and withdraws in its destructor.
 */
#include "key_form.h"

#include "front_panel_actions.h"
#include "keypad_host.h"
#include "keypad_widgets.h"
#include "lamp_colours.h"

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

constexpr QSize kButtonSize(56, 22);

struct Placed {
    bool right; // pnlRight, else pnlLeft
    KeyButtonLayout layout;
};

// Columns start at 9, 65, 121 and 177, one button width of 56 apart, so neighbours touch and the
// last ends at 233 inside the 242-wide panel. The lone buttons of the bottom row are centred under
// a pair: 149 lies midway between 121 and 177, 37 between 9 and 65.
QRect At(int left, int top)
{
    return QRect(QPoint(left, top), kButtonSize);
}

// The pair members report mouse moves: they are the wheel's targets.
bool IsPairMember(K key)
{
    switch (key) {
    case K::LMinus: case K::LPlus: case K::BandMinus: case K::BandPlus:
    case K::CMinus: case K::CPlus: case K::LeftArrow: case K::RightArrow:
        return true;
    default:
        return false;
    }
}

// Entries must follow the order of FullKeypadLamps and of kLampOnRight, because the constructor
// joins the three by index. Coordinates are relative to the lamp's own panel, so SET at x 99 and
// ON at x 103 do not overlap.
const std::array<QRect, 6> kLampGeometry{{
    QRect(15, 100, 40, 16), // AL
    QRect(57, 100, 40, 16), // TUNE
    QRect(99, 100, 40, 16), // SET
    QRect(145, 100, 40, 15), // OP
    QRect(187, 100, 40, 15), // TX
    QRect(103, 100, 40, 15), // ON
}};
// AL, TUNE and SET sit in the left panel, OP, TX and ON in the right one.
constexpr std::array<bool, 6> kLampOnRight{{false, false, false, true, true, true}};

} // namespace

TKeyForm::TKeyForm(FrontPanelActions &actions, KeypadHost &host)
    : QWidget(host.HostWindow())
    , m_actions(actions)
    , m_host(host)
{
    setObjectName(QStringLiteral("KeyForm"));
    SetUpKeypadWindow(*this, QStringLiteral("Quorvel_2 - Keypad "), QSize(508, 152));
    // Without tracking, Qt reports moves only while a mouse button is held, and the wheel target
    // would not follow a plain hover.
    setMouseTracking(true);
    m_pnlLeft = MakeKeypadPanel(this, "pnlLeft", QRect(7, 11, 242, 132));
    m_pnlRight = MakeKeypadPanel(this, "pnlRight", QRect(260, 11, 242, 132));
    for (QFrame *panel : {m_pnlLeft, m_pnlRight}) {
        panel->setMouseTracking(true);
        // The panels are plain QFrames, so their moves are caught by eventFilter rather than by an
        // override.
        panel->installEventFilter(this);
    }

    const std::array<Placed, keys::kFrontPanelKeyCount> placed{{
        {false, {"sb_Input", K::Input, At(9, 16), kBlack}},
        {false, {"sb_Antenna", K::Ant, At(65, 16), kBlack}},
        {false, {"sb_LMinus", K::LMinus, At(121, 16), kBlack, G::LeftTriangle, 0}},
        {false, {"sb_LPlus", K::LPlus, At(177, 16), kBlack, G::RightTriangle, 0}},
        {false, {"sb_BandMinus", K::BandMinus, At(9, 57), kBlack, G::LeftTriangle, 0}},
        {false, {"sb_BandPlus", K::BandPlus, At(65, 57), kBlack, G::RightTriangle, 0}},
        {false, {"sb_CMinus", K::CMinus, At(121, 57), kBlack, G::LeftTriangle, 0}},
        {false, {"sb_CPlus", K::CPlus, At(177, 57), kBlack, G::RightTriangle, 0}},
        {false, {"sb_Tune", K::Tune, At(149, 97), kBlack}},
        {true, {"sb_Display", K::Display, At(9, 16), kBlack}},
        {true, {"sb_Left", K::LeftArrow, At(65, 16), kBlack, G::LeftTriangle, 4}},
        {true, {"sb_Right", K::RightArrow, At(121, 16), kBlack, G::RightTriangle, 4}},
        {true, {"sb_ON", K::On, At(177, 16), keys::colour::Green}},
        {true, {"sb_Power", K::Power, At(9, 57), kBlack}},
        {true, {"sb_CAT", K::CAT, At(65, 57), kBlack}},
        {true, {"sb_Set", K::Set, At(121, 57), kBlack}},
        {true, {"sb_OFF", K::Off, At(177, 57), keys::colour::Red}},
        {true, {"sb_Operate", K::Operate, At(37, 97), kBlack}},
    }};
    // The table has one entry for each of the eighteen keys, so no slot of m_buttons stays null;
    // later code dereferences them unchecked. Inside the loop the local variable hides the member
    // function button().
    for (const Placed &p : placed) {
        SpeedButton *button =
            MakeKeyButton(p.right ? m_pnlRight : m_pnlLeft, p.layout, m_actions);
        m_buttons[static_cast<std::size_t>(p.layout.key)] = button;
        m_buttonList.append(button);
        if (IsPairMember(p.layout.key)) {
            button->setMouseTracking(true);
            connect(button, &SpeedButton::mouseMoved, this,
                    [this, button] { FormMouseMove(button); });
        }
    }
    // Only the four modifiers listen for the mouse button coming up, since a right click on them
    // has a meaning of its own.
    connect(button(K::Power), &SpeedButton::mouseUp, this,
            [this](Qt::MouseButton b) { sb_PowerMouseUp(b); });
    connect(button(K::CAT), &SpeedButton::mouseUp, this,
            [this](Qt::MouseButton b) { sb_CATMouseUp(b); });
    connect(button(K::Display), &SpeedButton::mouseUp, this,
            [this](Qt::MouseButton b) { sb_DisplayMouseUp(b); });
    connect(button(K::Operate), &SpeedButton::mouseUp, this,
            [this](Qt::MouseButton b) { sb_OperateMouseUp(b); });

    const auto &lamps = keys::FullKeypadLamps();
    for (std::size_t i = 0; i < lamps.size(); ++i) {
        QLabel *lamp = MakeLamp(kLampOnRight[i] ? m_pnlRight : m_pnlLeft,
                                QString::fromLatin1(lamps[i].name.data(), lamps[i].name.size()),
                                QString::fromLatin1(lamps[i].caption.data(),
                                                    lamps[i].caption.size()),
                                kLampGeometry[i]);
        SetLampLook(lamp, lamps[i].unlit.back, lamps[i].unlit.text);
        m_lamps[i] = lamp;
    }

    // Registered after the buttons exist, because IsLatched reads them as soon as a key action
    // executes.
    m_actions.SetLatches(this);
    FormCreate();
}

TKeyForm::~TKeyForm()
{
    // Execute would otherwise use a dangling pointer. The comparison leaves a source registered
    // later by someone else in place.
    if (m_actions.Latches() == this)
        m_actions.SetLatches(nullptr);
}

// Called last in the constructor, so the window is complete if it is shown at once. The checked
// state is read here a single time; this function does not follow later changes.
void TKeyForm::FormCreate()
{
    move(m_host.KeyLeft(), m_host.KeyTop());
    setVisible(m_actions.actKeypad()->isChecked());
}

SpeedButton *TKeyForm::button(keys::FrontPanelKey key) const
{
    return m_buttons[static_cast<std::size_t>(key)];
}

void TKeyForm::UpdateLamps(std::uint8_t lampMask)
{
    const auto &lamps = keys::FullKeypadLamps();
    for (std::size_t i = 0; i < lamps.size(); ++i) {
        // Unlike the basic keypad's strips, these lamps carry a caption, so the text colour
        // changes together with the background.
        const keys::LampLook look = keys::LookFor(lamps[i], lampMask);
        SetLampLook(m_lamps[i], look.back, look.text);
    }
}

SpeedButton *TKeyForm::modifierButton(keys::Modifier modifier) const
{
    switch (modifier) {
    case keys::Modifier::Power: return button(K::Power);
    case keys::Modifier::CAT: return button(K::CAT);
    case keys::Modifier::Display: return button(K::Display);
    case keys::Modifier::Operate: return button(K::Operate);
    }
    // Reached only for a value outside the enum. The callers use the result without a null test,
    // so a new Modifier needs its own case above.
    return nullptr;
}

// The down flag is the latch; there is no second copy. Any code that sets a modifier button down
// therefore also changes which codes C, L, INPUT and TUNE send.
bool TKeyForm::IsLatched(keys::Modifier modifier) const
{
    return modifierButton(modifier)->isDown();
}

// ExecuteFrontPanelKey calls this after sending, and only for the modifier ChooseKeyCode returned,
// which is Display or Operate. Power and CAT are not released by this route.
void TKeyForm::ReleaseLatch(keys::Modifier modifier)
{
    SpeedButton *latch = modifierButton(modifier);
    latch->setDown(false);
    latch->setGroupIndex(0);
}

void TKeyForm::FormKeyDown(int vk, Qt::KeyboardModifiers shift)
{
    const keys::ButtonStep step =
        keys::FullKeypadKeyDown(vk, shift.testFlag(Qt::ControlModifier));
    if (step.op != keys::ButtonOp::None)
        ApplyButtonStep(step.op, button(step.button));
}

void TKeyForm::FormKeyUp(int vk, Qt::KeyboardModifiers shift)
{
    const keys::ButtonStep step = keys::FullKeypadKeyUp(vk, shift.testFlag(Qt::ControlModifier));
    if (step.op != keys::ButtonOp::None)
        ApplyButtonStep(step.op, button(step.button));
}

// A right click latches or unlatches without sending; any other button first
// lets the latch go, so a left click then sends the key's own code.
void TKeyForm::ModifierMouseUp(SpeedButton *modifier, Qt::MouseButton mouseButton)
{
    if (mouseButton == Qt::RightButton)
        ToggleButton(modifier);
    else
        ReleaseButton(modifier);
}

void TKeyForm::sb_PowerMouseUp(Qt::MouseButton b) { ModifierMouseUp(button(K::Power), b); }
void TKeyForm::sb_CATMouseUp(Qt::MouseButton b) { ModifierMouseUp(button(K::CAT), b); }
void TKeyForm::sb_DisplayMouseUp(Qt::MouseButton b) { ModifierMouseUp(button(K::Display), b); }
void TKeyForm::sb_OperateMouseUp(Qt::MouseButton b) { ModifierMouseUp(button(K::Operate), b); }

// The last control to report stays the target: nothing here clears it when the mouse leaves the
// window. The QPointer turns null by itself if the control is destroyed.
void TKeyForm::FormMouseMove(QObject *sender)
{
    m_hoverControl = sender;
}

void TKeyForm::WheelNotch(keys::WheelDirection direction)
{
    // Stays empty when the target is the window, a panel or null, as none of these equals a
    // button. The loop index converts back to a key because m_buttons is indexed by key value.
    std::optional<K> hovered;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        if (m_hoverControl == m_buttons[i])
            hovered = static_cast<K>(i);
    }
    // The result need not be the hovered key, since the direction takes part in the choice; it may
    // also be empty, and the notch then does nothing.
    const std::optional<K> key = keys::WheelAction(hovered, direction);
    if (key)
        button(*key)->action()->trigger(); // by the button's action; not drawn pressed
}

void TKeyForm::FormMouseWheelDown() { WheelNotch(keys::WheelDirection::Down); }
void TKeyForm::FormMouseWheelUp() { WheelNotch(keys::WheelDirection::Up); }

void TKeyForm::wheelEvent(QWheelEvent *event)
{
    // Positive is away from the user: wheel up.
    const int notches = m_wheel.Add(event->angleDelta().y());
    // At most one of the loops runs: 2 notches give two ups, -1 gives one down, and 0 leaves both
    // idle.
    for (int i = 0; i < notches; ++i)
        FormMouseWheelUp();
    for (int i = 0; i > notches; --i)
        FormMouseWheelDown();
    event->ignore();
}

void TKeyForm::mouseMoveEvent(QMouseEvent *event)
{
    // Over the bare window the target becomes the window itself, so a pair button hovered earlier
    // no longer receives the wheel.
    FormMouseMove(this);
    QWidget::mouseMoveEvent(event);
}

bool TKeyForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove && (watched == m_pnlLeft || watched == m_pnlRight)) {
        FormMouseMove(watched);
        return true; // the panel's own move: the window under it must not take over
    }
    return QWidget::eventFilter(watched, event);
}

bool TKeyForm::event(QEvent *event)
{
    // Asked before QWidget sees the event; a claimed event ends here.
    if (ClaimKeypadKey(event))
        return true;
    return QWidget::event(event);
}

void TKeyForm::keyPressEvent(QKeyEvent *event)
{
    const KeyStroke stroke = m_keys.Press(*event);
    // The button's drawn state is updated before the accelerator search runs, so any action that
    // search sets off comes second.
    FormKeyDown(stroke.vk, stroke.modifiers);
    ClickAccelerator(m_buttonList, stroke.character);
    event->accept();
}

void TKeyForm::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
    if (event->isAutoRepeat())
        return; // a held key is released once, when it comes up
    const KeyStroke stroke = m_keys.Release(*event);
    // The press went to a shortcut or a menu (Ctrl+F is Freeze, not OFF).
    if (!stroke.pressSeen)
        return;
    FormKeyUp(stroke.vk, stroke.modifiers);
}

void TKeyForm::closeEvent(QCloseEvent *event)
{
    // Hidden, never destroyed: the latches live on in its buttons.
    m_actions.actKeypad()->setChecked(false);
    event->accept();
}
