// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "control/terminal_state_adaptor.h"

#include <QDBusConnection>
#include <QDBusMessage>

// Keeps the last reported value of each property and passes changes on: a setter compares, stores,
// then emits, so a receiver that reads the property during the signal already gets the new value.
TerminalStateAdaptor::TerminalStateAdaptor(const QString &instanceName, QObject *parent)
    : QDBusAbstractAdaptor(parent)
    , m_instanceName(instanceName)
{
}

void TerminalStateAdaptor::setScreenText(const QStringList &rows)
{
    if (rows == m_screenText)
        return;
    m_screenText = rows;
    emit ScreenChanged(m_screenText);
}

void TerminalStateAdaptor::setDisplay(const QByteArray &display)
{
    if (display == m_display)
        return;
    m_display = display;
    emit DisplayChanged(m_display);
}

void TerminalStateAdaptor::setLamps(const QStringList &litLamps)
{
    if (litLamps == m_lamps)
        return;
    m_lamps = litLamps;
    emit LampsChanged(m_lamps);
}

void TerminalStateAdaptor::setOnline(bool online)
{
    if (online == m_online)
        return;
    m_online = online;
    emit OnlineChanged(m_online);
}

bool TerminalStateAdaptor::PressKey(const QString &name, const QDBusMessage &message)
{
    // With no handler set yet, every name takes the same path as an unknown key.
    const std::optional<bool> pressed = m_keyPress ? m_keyPress(name) : std::nullopt;
    if (!pressed) {
        // The error goes out in place of the normal reply.
        message.setDelayedReply(true);
        // Only the first 40 characters of the caller's name are echoed, which bounds the error
        // text.
        QDBusConnection::sessionBus().send(
            message.createErrorReply(QString::fromLatin1(kUnknownKeyError),
                                     QStringLiteral("no key is named \"%1\"").arg(name.left(40))));
    }
    // For an unknown name this false never reaches the caller, since the delayed reply suppresses
    // the automatic one.
    return pressed.value_or(false);
}
