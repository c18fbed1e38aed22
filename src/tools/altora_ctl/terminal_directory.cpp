// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "tools/altora_ctl/terminal_directory.h"

#include "control/control_bus.h"
#include "control/terminal_state_adaptor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QVariantMap>

namespace {

// The program's part of a terminal's bus name. terminals() adds a dot after it, so a longer
// program name that merely starts the same does not match.
const QString kTerminalProgram = QStringLiteral("Quorvel_2_USB");

} // namespace

TerminalDirectory::TerminalDirectory(QDBusConnection connection)
    : m_connection(std::move(connection))
{
}

// Asks the bus for its names and then each terminal for its properties, one blocking call after
// another. On a bus error the result is empty and the reason is left in m_error.
std::vector<TerminalInfo> TerminalDirectory::terminals()
{
    std::vector<TerminalInfo> found;
    QDBusConnectionInterface *bus = m_connection.interface();
    if (!bus) {
        m_error = QStringLiteral("no session bus");
        return found;
    }
    const QDBusReply<QStringList> listed = bus->registeredServiceNames();
    if (!listed.isValid()) {
        m_error = listed.error().message();
        return found;
    }
    // Only terminals: the console owns a name with the same prefix and no screen.
    const QString prefix =
        QString::fromLatin1(ControlBus::kServicePrefix) + kTerminalProgram + QLatin1Char('.');
    QStringList services;
    for (const QString &service : listed.value()) {
        if (service.startsWith(prefix))
            services.append(service);
    }
    // The bus promises no order. Sorting makes the output repeatable and decides which terminal
    // comes first when two share an instance name.
    services.sort();
    for (const QString &service : std::as_const(services)) {
        // A terminal that ended since the listing, or does not answer, is left out and the rest
        // are still returned.
        if (std::optional<TerminalInfo> info = read(service))
            found.push_back(*info);
    }
    return found;
}

// Fetches all properties with one call, so that the lamps, the online state and the screen come
// from the same reply. A property missing from the reply becomes an empty or false value, not an
// error.
std::optional<TerminalInfo> TerminalDirectory::read(const QString &service)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QString::fromLatin1(ControlBus::kPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    call << QString::fromLatin1(TerminalStateAdaptor::kInterface);
    // The timeout limits how long a terminal that hangs can hold up the caller. It applies to each
    // call, so several such terminals add up.
    const QDBusMessage reply = m_connection.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        m_error = reply.errorMessage();
        return std::nullopt;
    }
    // The map arrives still packed as a D-Bus argument; the cast unpacks it, which a plain
    // conversion of the variant would not do.
    const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    TerminalInfo info;
    info.service = service;
    info.instanceName = properties.value(QStringLiteral("InstanceName")).toString();
    info.online = properties.value(QStringLiteral("Online")).toBool();
    info.lamps = properties.value(QStringLiteral("Lamps")).toStringList();
    info.screenText = properties.value(QStringLiteral("ScreenText")).toStringList();
    info.display = properties.value(QStringLiteral("Display")).toByteArray();
    return info;
}

bool TerminalDirectory::deliver(const QString &service, const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QString::fromLatin1(ControlBus::kPath),
        QString::fromLatin1(ControlBus::kInterface), QStringLiteral("Deliver"));
    call << name;
    const QDBusMessage reply = m_connection.call(call, QDBus::Block, kCallTimeoutMs);
    // A reply without arguments is enough here. It shows that the call was answered, not that the
    // terminal acted on the name.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_error = reply.errorMessage();
        return false;
    }
    return true;
}

// Separates a refusal, which is a normal reply of false, from a call that went wrong. Unlike
// deliver(), it needs an argument in the reply, because that value is the answer.
KeyPressResult TerminalDirectory::pressKey(const QString &service, const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QString::fromLatin1(ControlBus::kPath),
        QString::fromLatin1(TerminalStateAdaptor::kInterface), QStringLiteral("PressKey"));
    call << name;
    const QDBusMessage reply = m_connection.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // Stored before the two cases part, so the caller can print the reason for either.
        m_error = reply.errorMessage();
        if (reply.errorName() == QLatin1String(TerminalStateAdaptor::kUnknownKeyError))
            return KeyPressResult::UnknownKey;
        return KeyPressResult::Failed;
    }
    return reply.arguments().constFirst().toBool() ? KeyPressResult::Pressed
                                                   : KeyPressResult::Refused;
}
