// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The terminals running on the session bus, as altora-ctl sees them: each one's bus name
// and what its com.norvane.Terminal interface reports.
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct TerminalInfo {
    QString service; // com.norvane.ControlMessages.Quorvel_2_USB.p<pid>
    QString instanceName;
    bool online = false;
    QStringList lamps;
    QStringList screenText;
    QByteArray display; // com.norvane.Terminal's Display: empty, or 361 bytes
};

// How a PressKey call ended.
enum class KeyPressResult { Pressed, Refused, UnknownKey, Failed };

class TerminalDirectory
{
public:
    static constexpr int kCallTimeoutMs = 5000;

    explicit TerminalDirectory(QDBusConnection connection);

    bool isConnected() const { return m_connection.isConnected(); }
    QDBusConnection connection() const { return m_connection; }
    // Why the last call failed.
    QString error() const { return m_error; }

    // Every terminal that answers, in the order of their bus names. A terminal that ends
    // while it is asked is left out. Empty with error() set when the bus cannot be listed.
    std::vector<TerminalInfo> terminals();
    // Reads one terminal's state again; nothing when it does not answer.
    std::optional<TerminalInfo> read(const QString &service);
    // Calls Deliver(name) and waits for the terminal's reaction.
    bool deliver(const QString &service, const QString &name);
    // Calls PressKey(name): pressed, refused by the terminal's state, or failed (error()).
    KeyPressResult pressKey(const QString &service, const QString &name);

private:
    QDBusConnection m_connection;
    QString m_error;
};
