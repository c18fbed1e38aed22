// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The terminals on the session bus as altora-web follows them: found at start, added when
// one takes its bus name, dropped when it lets it go, and each one's display, lamps and
// online state kept from its own change signals. Nothing polls.
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QDBusMessage;

struct WatchedTerminal {
    QString service; // its well-known bus name
    QString owner;   // the unique name its signals come from
    QString instanceName;
    bool online = false;
    QStringList lamps;
    QByteArray display; // com.norvane.Terminal's Display: empty or 361 bytes
    bool known = false; // its properties have been read once
};

class TerminalWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int kCallTimeoutMs = 3000;

    explicit TerminalWatcher(QDBusConnection connection, QObject *parent = nullptr);

    // Starts following; false when the bus refuses the subscriptions.
    bool start();
    QString error() const { return m_error; }

    // Every terminal whose properties have been read, by bus name.
    QList<WatchedTerminal> terminals() const;

    enum class PressResult { Pressed, Refused, Gone };
    // PressKey(name) on that terminal, without blocking; `done` runs with the result.
    void pressKey(const QString &service, const QString &key,
                  std::function<void(PressResult)> done);

signals:
    // A terminal was read for the first time or one of its values changed.
    void terminalChanged(const WatchedTerminal &terminal);
    void terminalGone(const QString &service);

private slots:
    void nameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);
    void displayChanged(const QDBusMessage &message);
    void lampsChanged(const QDBusMessage &message);
    void onlineChanged(const QDBusMessage &message);

private:
    void add(const QString &service, const QString &owner);
    void readProperties(const QString &service);
    // The terminal whose signals come from `owner`; null when it is not one we follow.
    WatchedTerminal *byOwner(const QString &owner);

    QDBusConnection m_connection;
    QHash<QString, WatchedTerminal> m_terminals; // by bus name
    QString m_error;
};
