// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "control/control_adaptor.h"

#include "control/diagnostic_log.h"

#include <exception>
#include <utility>

ControlAdaptor::ControlAdaptor(QObject *parent)
    : QObject(parent)
{
}

void ControlAdaptor::setReaction(std::function<bool(const QString &name)> reaction)
{
    m_reaction = std::move(reaction);
}

void ControlAdaptor::Deliver(const QString &name)
{
    if (!m_reaction)
        return;
    // An exception unwinding through Qt's D-Bus dispatch would end the program, and the
    // sender would then wait for a reply until its time-out: the reply must go out anyway.
    QString failure;
    try {
        const bool handled = m_reaction(name);
        qCDebug(lcControl) << "Received" << name << (handled ? "handled" : "not handled");
        return;
    } catch (const std::exception &error) {
        failure = QString::fromLocal8Bit(error.what());
    } catch (...) {
        failure = QStringLiteral("Unknown exception");
    }
    qCWarning(lcControl) << "The reaction to" << name << "failed:" << failure;
    emit reactionFailed(name, failure);
}
