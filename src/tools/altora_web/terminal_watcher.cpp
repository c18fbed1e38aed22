// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "tools/altora_web/terminal_watcher.h"

#include "control/control_bus.h"
#include "control/terminal_state_adaptor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QVariantMap>

namespace {

// Keeps a table of the terminals on the session bus and tells the web server when it changes.
// start() subscribes to name changes and to the terminals' own signals, then lists the names
// already there; both ways lead to add(), which reads all properties with an asynchronous call. An
// entry counts as known only when that reply is in, and until then it is left out of terminals()
// and its signals only cause another read. Later signals are matched to an entry by the sender's
// unique name. pressKey() goes the other way and reports through a callback.
const QString kDBus = QStringLiteral("org.freedesktop.DBus");

// The trailing dot is part of the prefix, so a name matches only when a further element follows
// it, and not when it merely starts with the same letters.
QString terminalPrefix()
{
    return QString::fromLatin1(ControlBus::kServicePrefix) + QStringLiteral("Quorvel_2_USB.");
}

QString path()
{
    return QString::fromLatin1(ControlBus::kPath);
}

QString interface()
{
    return QString::fromLatin1(TerminalStateAdaptor::kInterface);
}

} // namespace

TerminalWatcher::TerminalWatcher(QDBusConnection connection, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
}

// The listing and owner calls here block until the bus answers, while the property reads started
// by add() finish later, in the event loop. Signals that arrive meanwhile are handled there too.
bool TerminalWatcher::start()
{
    if (!m_connection.isConnected() || !m_connection.interface()) {
        m_error = QStringLiteral("no session bus");
        return false;
    }
    // Subscribed before the names are listed: a terminal that starts in between is
    // announced, not missed.
    bool subscribed = m_connection.connect(kDBus, QStringLiteral("/org/freedesktop/DBus"), kDBus,
                                           QStringLiteral("NameOwnerChanged"), this,
                                           SLOT(nameOwnerChanged(QString, QString, QString)));
    // Pairs each D-Bus signal with its slot. The slots take the whole message because they need
    // its sender as well as its value.
    const struct {
        const char *signal;
        const char *slot;
    } changes[] = {
        {"DisplayChanged", SLOT(displayChanged(QDBusMessage))},
        {"LampsChanged", SLOT(lampsChanged(QDBusMessage))},
        {"OnlineChanged", SLOT(onlineChanged(QDBusMessage))},
    };
    for (const auto &change : changes) {
        // The empty service name subscribes to this signal from any sender; byOwner() later drops
        // those that are not followed. After one failure the && skips the remaining connects, and
        // the error is taken below.
        subscribed = subscribed
                     && m_connection.connect(QString(), path(), interface(),
                                             QString::fromLatin1(change.signal), this, change.slot);
    }
    if (!subscribed) {
        m_error = m_connection.lastError().message();
        return false;
    }
    const QDBusReply<QStringList> names = m_connection.interface()->registeredServiceNames();
    if (!names.isValid()) {
        m_error = names.error().message();
        return false;
    }
    for (const QString &name : names.value()) {
        if (!name.startsWith(terminalPrefix()))
            continue;
        // A terminal may leave the bus between the listing and this question. Its owner is then
        // invalid and it is passed over.
        const QDBusReply<QString> owner = m_connection.interface()->serviceOwner(name);
        if (owner.isValid())
            add(name, owner.value());
    }
    return true;
}

QList<WatchedTerminal> TerminalWatcher::terminals() const
{
    QList<WatchedTerminal> known;
    for (const WatchedTerminal &terminal : m_terminals) {
        if (terminal.known)
            known.append(terminal);
    }
    // A QHash has no fixed order, so the list is sorted by bus name to come out the same each
    // time.
    std::sort(known.begin(), known.end(),
              [](const auto &a, const auto &b) { return a.service < b.service; });
    return known;
}

// Covers three cases: an empty old owner is a start, an empty new owner is an end, and two owners
// are a handover. In a handover the old entry is removed and reported gone before the new one is
// added; the other order would remove the new entry.
void TerminalWatcher::nameOwnerChanged(const QString &name, const QString &oldOwner,
                                       const QString &newOwner)
{
    if (!name.startsWith(terminalPrefix()))
        return;
    if (!oldOwner.isEmpty() && m_terminals.remove(name) > 0)
        emit terminalGone(name);
    if (!newOwner.isEmpty())
        add(name, newOwner);
}

void TerminalWatcher::add(const QString &service, const QString &owner)
{
    // Creates the entry or reuses the one there. A terminal that was both listed by start() and
    // announced by a signal comes through here twice, which costs a second read but makes no
    // duplicate.
    WatchedTerminal &terminal = m_terminals[service];
    terminal.service = service;
    terminal.owner = owner;
    readProperties(service);
}

// Asks for all properties in one call and returns at once. The reply fills the entry, marks it
// known and announces it.
void TerminalWatcher::readProperties(const QString &service)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, path(), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("GetAll"));
    call << interface();
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, service](auto *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QVariantMap> reply = *finished;
        // Looked up again by name, because the entry may have been removed since the call was made
        // and a pointer kept from then could dangle.
        auto found = m_terminals.find(service);
        if (found == m_terminals.end())
            return; // gone meanwhile
        if (reply.isError()) {
            // Still starting (the name before the object), or not answering: its first
            // change signal reads it again.
            return;
        }
        const QVariantMap properties = reply.value();
        WatchedTerminal &terminal = *found;
        // A property absent from the reply comes out as an empty string, false or an empty list,
        // not as an error.
        terminal.instanceName = properties.value(QStringLiteral("InstanceName")).toString();
        terminal.online = properties.value(QStringLiteral("Online")).toBool();
        terminal.lamps = properties.value(QStringLiteral("Lamps")).toStringList();
        terminal.display = properties.value(QStringLiteral("Display")).toByteArray();
        terminal.known = true;
        emit terminalChanged(terminal);
    });
}

// Signals carry the sender's unique name, not its well-known one, hence the search by owner. The
// pointer is into m_terminals and holds only until that table changes.
WatchedTerminal *TerminalWatcher::byOwner(const QString &owner)
{
    for (WatchedTerminal &terminal : m_terminals) {
        if (terminal.owner == owner) {
            if (!terminal.known) {
                // The signal that led here is dropped by the caller, but nothing is lost: the read
                // fetches the whole state, including the value just changed.
                readProperties(terminal.service);
                return nullptr;
            }
            return &terminal;
        }
    }
    return nullptr;
}

void TerminalWatcher::displayChanged(const QDBusMessage &message)
{
    WatchedTerminal *terminal = byOwner(message.service());
    // A signal from a sender not followed, from a terminal not yet read, or without a value
    // changes nothing.
    if (!terminal || message.arguments().isEmpty())
        return;
    terminal->display = message.arguments().constFirst().toByteArray();
    emit terminalChanged(*terminal);
}

void TerminalWatcher::lampsChanged(const QDBusMessage &message)
{
    WatchedTerminal *terminal = byOwner(message.service());
    if (!terminal || message.arguments().isEmpty())
        return;
    terminal->lamps = message.arguments().constFirst().toStringList();
    emit terminalChanged(*terminal);
}

void TerminalWatcher::onlineChanged(const QDBusMessage &message)
{
    WatchedTerminal *terminal = byOwner(message.service());
    if (!terminal || message.arguments().isEmpty())
        return;
    terminal->online = message.arguments().constFirst().toBool();
    emit terminalChanged(*terminal);
}

// `done` runs before this returns when the terminal is not in the table, and otherwise later from
// the event loop, so a caller must cope with both. The table lookup also keeps a browser's id from
// reaching any other bus name.
void TerminalWatcher::pressKey(const QString &service, const QString &key,
                               std::function<void(PressResult)> done)
{
    if (!m_terminals.contains(service)) {
        done(PressResult::Gone);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path(), interface(), QStringLiteral("PressKey"));
    call << key;
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<bool> reply = *finished;
                // Any error reply, a timeout after kCallTimeoutMs included, is reported as Gone;
                // Refused is kept for a terminal that answered false.
                if (reply.isError())
                    done(PressResult::Gone);
                else
                    done(reply.value() ? PressResult::Pressed : PressResult::Refused);
            });
}
