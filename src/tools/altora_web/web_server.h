// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// altora-web's one port: the page's few files over plain HTTP, and the panel's WebSocket.
// Every request is read and judged here before anything answers it: the Host (on the
// loopback address only loopback names, against DNS rebinding), the token when one is set
// (its cookie, or once in the page's address), and for the upgrade the Origin, which must
// be the page's own. Only an upgrade that passes goes on to QWebSocketServer, so a refused
// one never sees a 101.
#pragma once

#include "tools/altora_web/terminal_watcher.h"
#include "tools/altora_web/web_options.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

#include <cstdio>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

class WebServer : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype kMaxRequestHead = 8192;
    static constexpr qsizetype kMaxMessage = 1024; // a key press needs far less
    static constexpr int kMaxConnections = 64;
    static constexpr int kRequestTimeoutMs = 10000;
    static constexpr const char *kCookieName = "altora_web_token";

    // `token` empty: no token asked (the loopback address only; main checks).
    WebServer(const WebOptions &options, QByteArray token, TerminalWatcher &watcher, std::FILE *log,
              QObject *parent = nullptr);
    ~WebServer() override;

    // False with error() when the port cannot be had.
    bool listen();
    QString error() const { return m_error; }
    quint16 port() const;

private:
    struct Request {
        QByteArray method;
        QByteArray target;                     // path and query as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
        bool complete = false;
        bool tooLarge = false;
    };
    static Request parseHead(const QByteArray &bytes);

    void acceptConnection();
    void readRequest(QTcpSocket *socket);
    void serveFile(QTcpSocket *socket, const Request &request, const QByteArray &path);
    void upgrade(QTcpSocket *socket, const Request &request);
    void reply(QTcpSocket *socket, int status, const QByteArray &reason,
               const QByteArray &body = {}, const QList<QByteArray> &extraHeaders = {},
               const QByteArray &contentType = "text/plain; charset=utf-8");
    void refuse(QTcpSocket *socket, int status, const QByteArray &reason, const QString &why);

    bool hostAllowed(const Request &request) const;
    bool tokenCookieValid(const Request &request) const;

    void panelConnected();
    void panelMessage(QWebSocket *socket, const QString &text);
    void sendToAll(const QByteArray &json);
    QByteArray setupMessage() const;
    static QByteArray terminalMessage(const WatchedTerminal &terminal);

    void log(const QString &line);
    static QString peerOf(const QTcpSocket *socket);

    WebOptions m_options;
    QByteArray m_token;
    TerminalWatcher &m_watcher;
    std::FILE *m_log;
    QTcpServer *m_tcp = nullptr;
    QWebSocketServer *m_sockets = nullptr;
    QList<QWebSocket *> m_panels;
    int m_open = 0; // HTTP connections being read
    QString m_error;
};
