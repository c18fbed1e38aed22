// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "terminal/keypads/basic_keypad_window.h"

#include "terminal/keypads/speed_button.h"

#include "core/keys/keypad_key_map.h"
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

namespace {

using K = keys::FrontPanelKey;
constexpr std::uint32_t kBlack = keys::colour::Black;

// The layout's geometry is relative to the panel, and panel indexes the constructor's panels
// array, whose order must therefore match.
struct Placed {
    int panel; // 0 Panel2 (top), 1 Panel1, 2 Panel3 (bottom)
    KeyButtonLayout layout;
};

struct StripPlace {
    std::string_view name;
    int panel;
    QRect geometry;
};

// Matched to keys::basicKeypadStrips() by name, so the order is free, but every strip needs an
// entry here: updateLamps uses m_strips[i] without a null test. The two short strips share one
// row: 4 + 60 = 64 is where stALARM starts, and 64 + 62 = 126 is also where the 122-wide strips
// end.
const std::array<StripPlace, 4> kStripPlaces{{
    {"stON", 0, QRect(4, 4, 122, 10)},
    {"stOP", 1, QRect(4, 4, 122, 10)},
    {"stTUNE", 2, QRect(4, 4, 60, 10)},
    {"stALARM", 2, QRect(64, 4, 62, 10)},
}};

// The strips have no caption of their own: they take the full keypad lamp's.
QString captionOf(std::string_view stripName)
{
    for (const keys::FullLamp &lamp : keys::fullKeypadLamps()) {
        if (lamp.name == stripName)
            return QString::fromLatin1(lamp.caption.data(), qsizetype(lamp.caption.size()));
    }
    // No lamp has that name, so the name itself serves as the caption.
    return QString::fromLatin1(stripName.data(), qsizetype(stripName.size()));
}

} // namespace

BasicKeypadWindow::BasicKeypadWindow(FrontPanelActions &actions, KeypadHost &host)
    : KeypadWindow(actions, host, actions.actJKeypad())
{
    setObjectName(QStringLiteral("JKeypad"));
    setUpKeypadWindow(*this, QStringLiteral("Quorvel_USB: JKeypad"), QSize(143, 169));
    const std::array<QFrame *, 3> panels{{
        makeKeypadPanel(this, "Panel2", QRect(7, 7, 130, 43)),
        makeKeypadPanel(this, "Panel1", QRect(7, 53, 130, 66)),
        makeKeypadPanel(this, "Panel3", QRect(7, 121, 130, 43)),
    }};

    // The left column ends at 3 + 61 = 64, where the right one starts. A strip ends at 4 + 10 =
    // 14, just above the first row at 15; that row ends at 37, so the taller Panel1 fits a second
    // one at 38.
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
    for (const Placed &p : placed)
        addButton(makeKeyButton(panels[p.panel], p.layout, actions), p.layout.key);

    // m_strips follows the order of this table, which updateLamps relies on when it pairs the two
    // by index. It has room for four.
    const auto &strips = keys::basicKeypadStrips();
    for (std::size_t i = 0; i < strips.size(); ++i) {
        for (const StripPlace &place : kStripPlaces) {
            if (place.name != strips[i].name)
                continue;
            LampLabel *strip = makeLamp(panels[place.panel],
                                        QString::fromLatin1(place.name.data(), place.name.size()),
                                        captionOf(strips[i].name), QString(), place.geometry);
            setLampLook(strip, strips[i].unlit, kBlack);
            m_strips[i] = strip;
        }
    }

    placeAtSavedPosition();
}

void BasicKeypadWindow::updateLamps(std::uint8_t lampMask)
{
    const auto &strips = keys::basicKeypadStrips();
    for (std::size_t i = 0; i < strips.size(); ++i) {
        setLampLook(m_strips[i], keys::colourFor(strips[i], lampMask), keys::colour::Black);
        // Lit needs every bit of the strip: with bits 0x06, a mask of 0x02 is not lit.
        m_strips[i]->setLit((lampMask & strips[i].bits) == strips[i].bits);
        // The OP strip turns red for TX: a listener learns it from the description.
        if (strips[i].overBits != 0) {
            // The zero test above matters: with overBits 0 this comparison would hold for any
            // mask.
            const bool over = (lampMask & strips[i].overBits) == strips[i].overBits;
            const QString description = over ? QStringLiteral("TX lit") : QString();
            // Setting the description notifies accessibility clients, so an unchanged one is not
            // set again.
            if (m_strips[i]->accessibleDescription() != description)
                m_strips[i]->setAccessibleDescription(description);
        }
    }
}

void BasicKeypadWindow::keyDown(int vk, Qt::KeyboardModifiers modifiers)
{
    // Only Ctrl is considered; Shift and Alt make no difference to the step.
    const keys::ButtonStep step =
        keys::basicKeypadKeyDown(vk, modifiers.testFlag(Qt::ControlModifier));
    if (step.op != keys::ButtonOp::None)
        applyButtonStep(step.op, button(step.button));
}

void BasicKeypadWindow::keyUp(int vk, Qt::KeyboardModifiers modifiers)
{
    const keys::ButtonStep step =
        keys::basicKeypadKeyUp(vk, modifiers.testFlag(Qt::ControlModifier));
    // A step of None has no button to act on, so button() is not asked for one.
    if (step.op != keys::ButtonOp::None)
        applyButtonStep(step.op, button(step.button));
}
