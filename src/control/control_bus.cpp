// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "control/control_bus.h"

#include "control/control_adaptor.h"
#include "control/diagnostic_log.h"
#include "control/terminal_state_adaptor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// A bus name element: letters, digits, '_' and '-', not starting with a digit. Checked
// here so that a bad program name is reported as such, not as a refusal by the daemon.
bool isNameElement(const QString &element)
{
    if (element.isEmpty() || element.front().isDigit())
        return false;
    return std::all_of(element.begin(), element.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
               || c == u'_' || c == u'-';
    });
}

} // namespace

ControlBus::ControlBus(const QString &program, QObject *parent)
    : QObject(parent)
    , m_program(program)
    , m_serviceName(serviceNameOf(program, QCoreApplication::applicationPid()))
    , m_adaptor(new ControlAdaptor(this))
{
    connect(m_adaptor, &ControlAdaptor::reactionFailed, this, &ControlBus::reactionFailed,
            Qt::QueuedConnection);
}

ControlBus::~ControlBus()
{
    if (!m_started)
        return;
    QDBusConnection connection = QDBusConnection::sessionBus();
    // Releasing the name is a round trip to the daemon behind any reply still queued on
    // the connection, so a program that ends right after its reaction to "Msg_Terminate"
    // has answered the sender first.
    connection.unregisterService(m_serviceName);
    connection.unregisterObject(QString::fromLatin1(kPath));
}

QString ControlBus::serviceNameOf(const QString &program, qint64 pid)
{
    // An element may not start with a digit, hence the "p".
    return QString::fromLatin1(kServicePrefix) + program + QStringLiteral(".p")
           + QString::number(pid);
}

QString ControlBus::serviceName() const
{
    return m_serviceName;
}

bool ControlBus::start()
{
    if (m_started)
        return true;
    QDBusConnection connection = QDBusConnection::sessionBus();
    if (!connection.isConnected()) {
        m_error = QStringLiteral("No session bus: %1").arg(connection.lastError().message());
        return false;
    }
    if (!isNameElement(m_program)) {
        m_error = QStringLiteral("\"%1\" cannot be part of a bus name").arg(m_program);
        return false;
    }
    const QString path = QString::fromLatin1(kPath);
    if (!connection.registerObject(path, m_adaptor,
                                   QDBusConnection::ExportScriptableSlots
                                       | QDBusConnection::ExportAdaptors)) {
        m_error =
            QStringLiteral("%1 is already exported on this program's bus connection").arg(path);
        return false;
    }
    // Through the connection, not only its bus interface: Qt then counts the name as its own
    // at once and delivers this program's calls to it in place. Sent through the daemon they
    // would wait for the UI thread, which is blocked in the broadcast.
    if (!connection.registerService(m_serviceName)) {
        const QDBusError busError = connection.lastError();
        m_error = QStringLiteral("The bus name %1 is taken").arg(m_serviceName);
        if (busError.isValid())
            m_error += QStringLiteral(": %1").arg(busError.message());
        connection.unregisterObject(path);
        return false;
    }
    m_error.clear();
    m_started = true;
    return true;
}

QString ControlBus::error() const
{
    return m_error;
}

TerminalStateAdaptor *ControlBus::offerTerminalState(const QString &instanceName)
{
    if (auto *offered = m_adaptor->findChild<TerminalStateAdaptor *>())
        return offered;
    return new TerminalStateAdaptor(instanceName, m_adaptor);
}

void ControlBus::setReaction(std::function<bool(const QString &name)> reaction)
{
    m_adaptor->setReaction(std::move(reaction));
}

int ControlBus::broadcast(const QString &name, std::chrono::milliseconds timeout)
{
    QDBusConnection connection = QDBusConnection::sessionBus();
    QDBusConnectionInterface *bus = connection.interface();
    if (!bus)
        return 0;
    const QDBusReply<QStringList> listed = bus->registeredServiceNames();
    if (!listed.isValid()) {
        qCWarning(lcControl) << "Cannot list the bus names:" << listed.error().message();
        return 0;
    }
    const QString prefix = QString::fromLatin1(kServicePrefix);
    QStringList receivers;
    for (const QString &service : listed.value()) {
        if (service.startsWith(prefix))
            receivers.append(service);
    }
    receivers.sort();

    // D-Bus takes a time-out in whole milliseconds; 0 would fail every call at once.
    const int timeoutMs = int(std::clamp<qint64>(timeout.count(), 1, INT_MAX));
    int answered = 0;
    for (const QString &service : std::as_const(receivers)) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromLatin1(kPath),
                                                           QString::fromLatin1(kInterface),
                                                           QStringLiteral("Deliver"));
        call << name;
        const QDBusMessage reply = connection.call(call, QDBus::Block, timeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            ++answered;
            qCDebug(lcControl) << "Sent" << name << "to" << service;
        } else {
            qCDebug(lcControl) << "Skipped" << service << "for" << name << reply.errorName()
                               << reply.errorMessage();
        }
    }
    return answered;
}

bool claimBusName(const QString &name)
{
    QDBusConnection connection = QDBusConnection::sessionBus();
    // registerService asks without queueing and without replacement: a name that another
    // process owns is refused, not waited for.
    return connection.isConnected() && connection.registerService(name);
}
