/*
 * Builds the small keypad from layout tables and keeps its buttons and lamp strips in step with
 * keyboard and status. A key event is first turned into a KeyStroke; its key code changes how a
 * button is drawn, and its character goes to the accelerator search. The buttons are made over the
 * shared FrontPanelActions, and the window's visibility is tied to the actJKeypad action.
 */
#include "jkeypad.h"

#include "front_panel_actions.h"
#include "keypad_host.h"
#include "keypad_tables.h"
#include "keypad_widgets.h"
#include "lamp_colours.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>

namespace {

using K = keys::FrontPanelKey;
constexpr std::uint32_t kBlack = keys::colour::Black;

struct Placed {
    int panel; // 0 Panel2 (top), 1 Panel1, 2 Panel3 (bottom)
    KeyButtonLayout layout;
};

struct StripPlace {
    std::string_view name;
    int panel;
    QRect geometry;
};

// Places are matched to BasicKeypadStrips by name, so the two tables may differ in order. Each
// strip there needs a place here, or its m_strips entry stays null and UpdateLamps passes that on.
// The last two share a row: widths 60 and 62 add up to the 122 of a full strip.
const std::array<StripPlace, 4> kStripPlaces{{
    {"stON", 0, QRect(4, 4, 122, 10)},
    {"stOP", 1, QRect(4, 4, 122, 10)},
    {"stTUNE", 2, QRect(4, 4, 60, 10)},
    {"stALARM", 2, QRect(64, 4, 62, 10)},
}};

} // namespace

TJKeypad::TJKeypad(FrontPanelActions &actions, KeypadHost &host)
    : QWidget(host.HostWindow())
    , m_actions(actions)
    , m_host(host)
{
    setObjectName(QStringLiteral("JKeypad"));
    SetUpKeypadWindow(*this, QStringLiteral("Quorvel_USB: JKeypad"), QSize(143, 169));
    const std::array<QFrame *, 3> panels{{
        MakeKeypadPanel(this, "Panel2", QRect(7, 7, 130, 43)),
        MakeKeypadPanel(this, "Panel1", QRect(7, 53, 130, 66)),
        MakeKeypadPanel(this, "Panel3", QRect(7, 121, 130, 43)),
    }};

    const std::array<Placed, 8> placed{{
        {0, {"sb_ON", K::On, QRect(3, 15, 61, 22), keys::colour::Green}},
        {0, {"SpeedButton1", K::Off, QRect(64, 15, 62, 22), keys::colour::Red}},
        {1, {"sb_Operate", K::Operate, QRect(3, 15, 61, 22), kBlack}},
        {1, {"sb_Power", K::Power, QRect(64, 15, 62, 22), kBlack}},
        {1, {"sb_Input", K::Input, QRect(3, 38, 61, 22), kBlack}},
        {1, {"sb_Antenna", K::Ant, QRect(64, 38, 62, 22), kBlack}},
        {2, {"sb_Tune", K::Tune, QRect(3, 15, 61, 22), kBlack}},
        {2, {"sb_Display", K::Display, QRect(64, 15, 62, 22), kBlack}},
    }};
    for (const Placed &p : placed) {
        SpeedButton *button = MakeKeyButton(panels[p.panel], p.layout, m_actions);
        // Two views of the same buttons: m_buttons is indexed by key and has null gaps, while
        // m_buttonList holds just the eight that exist, for the accelerator search.
        m_buttons[static_cast<std::size_t>(p.layout.key)] = button;
        m_buttonList.append(button);
    }

    const auto &strips = keys::BasicKeypadStrips();
    for (std::size_t i = 0; i < strips.size(); ++i) {
        for (const StripPlace &place : kStripPlaces) {
            if (place.name != strips[i].name)
                continue;
            QLabel *strip = MakeLamp(panels[place.panel],
                                     QString::fromLatin1(place.name.data(), place.name.size()),
                                     QString(), place.geometry);
            SetLampLook(strip, strips[i].unlit, kBlack);
            m_strips[i] = strip;
        }
    }

    FormCreate();
}

void TJKeypad::FormCreate()
{
    // Moved before it is shown, so the window does not appear elsewhere and jump.
    move(m_host.KeyLeft(), m_host.KeyTop());
    setVisible(m_actions.actJKeypad()->isChecked());
}

SpeedButton *TJKeypad::button(keys::FrontPanelKey key) const
{
    return m_buttons[static_cast<std::size_t>(key)];
}

void TJKeypad::UpdateLamps(std::uint8_t lampMask)
{
    const auto &strips = keys::BasicKeypadStrips();
    // Relies on the constructor having stored each label under its strip's index.
    for (std::size_t i = 0; i < strips.size(); ++i)
        SetLampLook(m_strips[i], keys::ColourFor(strips[i], lampMask), keys::colour::Black);
}

void TJKeypad::FormKeyDown(int vk, Qt::KeyboardModifiers shift)
{
    const keys::ButtonStep step =
        keys::BasicKeypadKeyDown(vk, shift.testFlag(Qt::ControlModifier));
    // The step's button is looked up only when there is something to do.
    if (step.op != keys::ButtonOp::None)
        ApplyButtonStep(step.op, button(step.button));
}

void TJKeypad::FormKeyUp(int vk, Qt::KeyboardModifiers shift)
{
    const keys::ButtonStep step =
        keys::BasicKeypadKeyUp(vk, shift.testFlag(Qt::ControlModifier));
    if (step.op != keys::ButtonOp::None)
        ApplyButtonStep(step.op, button(step.button));
}

bool TJKeypad::event(QEvent *event)
{
    if (ClaimKeypadKey(event))
        return true;
    return QWidget::event(event);
}

void TJKeypad::keyPressEvent(QKeyEvent *event)
{
    // Each press has to pass through the mapper, because keyReleaseEvent depends on its pressSeen
    // answer.
    const KeyStroke stroke = m_keys.Press(*event);
    FormKeyDown(stroke.vk, stroke.modifiers);
    ClickAccelerator(m_buttonList, stroke.character);
    event->accept();
}

void TJKeypad::keyReleaseEvent(QKeyEvent *event)
{
    // Accepted ahead of the early returns, so an ignored release counts as handled too.
    event->accept();
    // Auto-repeat can deliver releases while the key is still held; acting on them would make the
    // button flicker.
    if (event->isAutoRepeat())
        return;
    const KeyStroke stroke = m_keys.Release(*event);
    // The press went to a shortcut or a menu (Ctrl+F is Freeze, not OFF).
    if (!stroke.pressSeen)
        return;
    FormKeyUp(stroke.vk, stroke.modifiers);
}

void TJKeypad::closeEvent(QCloseEvent *event)
{
    // Keeps the action's check mark in line with the window when it is closed by its own frame.
    m_actions.actJKeypad()->setChecked(false);
    event->accept();
}
