// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// altora-web's command line: where it listens, the token that guards any address but the
// loopback one, and what a browser may do.
#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

struct WebOptions {
    static constexpr quint16 kDefaultPort = 8733;

    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = kDefaultPort;
    QString tokenFile;
    QString newTokenFile; // --new-token FILE: write a token there and end
    bool allowPower = false;
    bool viewOnly = false;
    bool help = false;
    bool version = false;

    // The address only this machine reaches (127.0.0.0/8, ::1).
    bool loopback() const { return address.isLoopback(); }
    // "127.0.0.1:8733", "[::1]:8733"
    QString listenText() const;
};

// Parsed options, or nothing with `error` saying what is wrong (exit code 2).
std::optional<WebOptions> parseWebOptions(const QStringList &arguments, QString &error);

// "ADDRESS:PORT", "[IPv6]:PORT" or ":PORT" (the loopback address). Numeric addresses only:
// a name would be resolved behind the operator's back.
bool parseListen(const QString &text, QHostAddress &address, quint16 &port);

extern const char *const kWebUsage;
