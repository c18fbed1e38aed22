// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// altora-web started as the real program in a test's or a benchmark's world
// (QUORVEL_ALTORA_WEB_BINARY names it).
#pragma once

#include "support/end_to_end_world.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// altora-web as a process of the world; its log on standard error kept as it comes.
class WebProcess
{
public:
    WebProcess(EndToEndWorld &world, const QStringList &arguments)
        : m_process(world.start(QStringLiteral(QUORVEL_ALTORA_WEB_BINARY), arguments))
    {
    }
    QString log()
    {
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_log;
    }
    // The port it serves, once it says so; 0 when it does not.
    quint16 waitForPort()
    {
        static const QRegularExpression serving(QStringLiteral("serving http://[^ ]*:(\\d+)/"));
        quint16 port = 0;
        waitUntil([&] {
            const QRegularExpressionMatch match = serving.match(log());
            port = match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
            return port != 0 || m_process.state() == QProcess::NotRunning;
        });
        return port;
    }
    QProcess &process() { return m_process; }

private:
    QProcess &m_process;
    QString m_log;
};
