// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "tools/altora_web/web_server.h"

#include "core/keys/front_panel.h"
#include "core/keys/lamp_table.h"
#include "core/lcd/lcd_bitmap.h"
#include "core/lcd/lcd_font.h"
#include "tools/altora_web/access_token.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// Serves the panel page and its live data from one listening port. acceptConnection() takes a
// socket and readRequest() peeks at the request until its head is whole; the request is then
// refused, redirected to store the token, answered with a file, or passed by upgrade() to the
// WebSocket server. panelConnected() sends a new panel the setup and the known terminals. From
// then on TerminalWatcher's changes go out through sendToAll(), and key presses come back through
// panelMessage() to pressKey(). Everything runs on one event loop, so the handlers need no locks.
struct PageFile {
    const char *path;
    const char *resource;
    const char *type;
};

// A request path is only compared with this table and never turned into a file name, so nothing
// beyond these entries can be fetched.
constexpr PageFile kPageFiles[] = {
    {"/", ":/altora_web/index.html", "text/html; charset=utf-8"},
    {"/panel.js", ":/altora_web/panel.js", "text/javascript; charset=utf-8"},
    {"/panel.css", ":/altora_web/panel.css", "text/css; charset=utf-8"},
};

QString fromView(std::string_view text)
{
    // A string_view need not end in a null byte, so its length is passed along.
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// "#rrggbb" of a 0x00BBGGRR colour.
QString cssColour(std::uint32_t colour)
{
    // Red sits in the lowest byte, so the bytes come out in reverse: 0x00112233 becomes "#332211".
    // Each is padded to two digits.
    return QStringLiteral("#%1%2%3")
        .arg(colour & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((colour >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((colour >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

// Used twice: setupMessage() marks these keys as not usable, and panelMessage() refuses them
// without --allow-power.
bool isPowerKey(keys::FrontPanelKey key)
{
    return key == keys::FrontPanelKey::On || key == keys::FrontPanelKey::Off;
}

} // namespace

WebServer::WebServer(const WebOptions &options, QByteArray token, TerminalWatcher &watcher,
                     std::FILE *log, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_token(std::move(token))
    , m_watcher(watcher)
    , m_log(log)
    , m_tcp(new QTcpServer(this))
    , m_sockets(
          new QWebSocketServer(QStringLiteral("altora-web"), QWebSocketServer::NonSecureMode, this))
{
    m_tcp->setMaxPendingConnections(kMaxConnections);
    connect(m_tcp, &QTcpServer::newConnection, this, &WebServer::acceptConnection);
    connect(m_sockets, &QWebSocketServer::newConnection, this, &WebServer::panelConnected);
    // Changes go to the panels already open. A panel that opens later gets the present state in
    // panelConnected() instead.
    connect(&m_watcher, &TerminalWatcher::terminalChanged, this,
            [this](const WatchedTerminal &terminal) { sendToAll(terminalMessage(terminal)); });
    connect(&m_watcher, &TerminalWatcher::terminalGone, this, [this](const QString &service) {
        sendToAll(QJsonDocument(QJsonObject{{"type", "gone"}, {"id", service}})
                      .toJson(QJsonDocument::Compact));
    });
}

WebServer::~WebServer()
{
    // The panels are children of this object and are deleted by the QObject base, after the
    // members are gone. Their handlers use m_panels and the log, so they are cut off first.
    for (QWebSocket *panel : std::as_const(m_panels))
        panel->disconnect(this);
}

bool WebServer::listen()
{
    if (!m_tcp->listen(m_options.address, m_options.port)) {
        m_error = QStringLiteral("cannot listen on %1: %2")
                      .arg(m_options.listenText(), m_tcp->errorString());
        return false;
    }
    return true;
}

// The port really bound, which differs from the option when that was 0. hostAllowed() relies on
// it.
quint16 WebServer::port() const
{
    return m_tcp->serverPort();
}

void WebServer::log(const QString &line)
{
    const QByteArray bytes = (QDateTime::currentDateTime().toString(Qt::ISODate)
                              + QStringLiteral(" altora-web: ") + line + QLatin1Char('\n'))
                                 .toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), m_log);
    // Flushed line by line, so the log is up to date even if the process is killed.
    std::fflush(m_log);
}

QString WebServer::peerOf(const QTcpSocket *socket)
{
    const QHostAddress address = socket->peerAddress();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(socket->peerPort());
}

void WebServer::acceptConnection()
{
    while (QTcpSocket *socket = m_tcp->nextPendingConnection()) {
        // At the limit a new socket is dropped without an HTTP answer.
        if (m_open >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_open;
        // A request that does not come whole within the time is dropped.
        auto *timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
        // The timer is not stopped when the head has arrived, so it limits the reply as well. Only
        // upgrade() removes it.
        timer->start(kRequestTimeoutMs);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this] { --m_open; });
        // May fire several times for one request, as the head can arrive in pieces; readRequest()
        // starts from the first byte each time.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
    }
}

// Reports through two flags. `tooLarge` means the limit was reached without the blank line that
// ends a head. `complete` means everything parsed. With neither set the head is unfinished or
// malformed, and readRequest() tells these apart by looking for the blank line.
WebServer::Request WebServer::parseHead(const QByteArray &bytes)
{
    Request request;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0) {
        // readRequest() peeks at most kMaxRequestHead bytes, so reaching that size without an end
        // means the end lies beyond the limit.
        request.tooLarge = bytes.size() >= kMaxRequestHead;
        return request;
    }
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    // Exactly three parts are wanted: "GET / HTTP/1.1" passes, while a doubled space would give a
    // fourth, empty part and is refused.
    if (first.size() != 3 || !first[2].startsWith("HTTP/1."))
        return request;
    request.method = first[0];
    request.target = first[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Refuses a header without a colon (-1) and one with an empty name (0).
        if (colon <= 0)
            return request;
        // Names are stored in lower case, so every lookup in the table must use lower case too.
        const QByteArray name = line.left(colon).trimmed().toLower();
        // A header given twice is ambiguous; the safe reading is to refuse the request.
        if (request.headers.contains(name))
            return request;
        request.headers.insert(name, line.mid(colon + 1).trimmed());
    }
    request.complete = true;
    return request;
}

void WebServer::readRequest(QTcpSocket *socket)
{
    // Peeked, not read: an upgrade hands the socket to QWebSocketServer with the request
    // still in it.
    const QByteArray head = socket->peek(kMaxRequestHead);
    const Request request = parseHead(head);
    // Neither finished nor too large, and no blank line yet: wait for the next readyRead with the
    // bytes left in the socket.
    if (!request.complete && !request.tooLarge && !head.contains("\r\n\r\n"))
        return; // more to come
    socket->disconnect(this);
    if (request.tooLarge)
        return refuse(socket, 431, "Request Header Fields Too Large", QStringLiteral("header"));
    if (!request.complete)
        return refuse(socket, 400, "Bad Request", QStringLiteral("malformed request"));
    // Comes before the upgrade branch, so that pages and panels both pass the host check.
    if (!hostAllowed(request))
        return refuse(
            socket, 421, "Misdirected Request",
            QStringLiteral("host %1").arg(QString::fromLatin1(request.headers.value("host"))));
    // An upgrade leaves here with the request still unread, and upgrade() makes its own checks of
    // method, path and token.
    if (request.headers.value("upgrade").toLower() == "websocket")
        return upgrade(socket, request);
    if (request.method != "GET" && request.method != "HEAD")
        return refuse(socket, 405, "Method Not Allowed", QString::fromLatin1(request.method));
    // Only the head is ever read, so a request that announces a body is turned away.
    if (request.headers.value("content-length", "0") != "0"
        || request.headers.contains("transfer-encoding"))
        return refuse(socket, 413, "Content Too Large", QStringLiteral("a body"));
    // Takes the head out of the socket, up to and including the 4 bytes of the blank line.
    socket->read(head.indexOf("\r\n\r\n") + 4);
    const QUrl url(QString::fromLatin1(request.target));
    // Only "/" takes a token from the address; the other paths need the cookie.
    if (!m_token.isEmpty() && url.path() == QLatin1String("/")) {
        const QString given = QUrlQuery(url).queryItemValue(QStringLiteral("token"));
        if (!given.isEmpty()) {
            if (!access_token::equals(m_token, given.toLatin1()))
                return refuse(socket, 403, "Forbidden", QStringLiteral("wrong token"));
            // Kept in a cookie scripts cannot read, sent to this site alone; the address
            // bar loses the token at once.
            const QByteArray cookie = QByteArray("Set-Cookie: ") + kCookieName + '=' + m_token
                                      + "; HttpOnly; SameSite=Strict; Path=/";
            log(QStringLiteral("%1 brought the token").arg(peerOf(socket)));
            // 303 makes the browser fetch "/" afresh with GET, now with the cookie and without the
            // token in the address.
            return reply(socket, 303, "See Other", {}, {cookie, "Location: /"});
        }
    }
    // Without a token there is nothing to check, which main() allows on a loopback address only.
    if (!m_token.isEmpty() && !tokenCookieValid(request))
        return refuse(socket, 403, "Forbidden", QStringLiteral("no valid token"));
    serveFile(socket, request, url.path().toLatin1());
}

// A request without a Host header is refused on any address, since upgrade() builds the expected
// origin from it.
bool WebServer::hostAllowed(const Request &request) const
{
    const QByteArray host = request.headers.value("host");
    if (host.isEmpty())
        return false;
    if (!m_options.loopback())
        return true; // the token guards; the operator may use any name for the machine
    // On the loopback address a page of another site, through a name that resolves here
    // (DNS rebinding), must not reach the panel: only loopback names are served.
    const QByteArray port = ':' + QByteArray::number(this->port());
    QString own = m_options.listenText();
    own.truncate(own.lastIndexOf(QLatin1Char(':')));
    for (const QByteArray &name :
         {QByteArray("127.0.0.1"), QByteArray("localhost"), QByteArray("[::1]"), own.toLatin1()}) {
        // The port must match too, so with port 8733 "localhost:8733" passes and "localhost:9000"
        // does not.
        if (host == name + port)
            return true;
    }
    return false;
}

// Picks the token out of a header such as "a=1; name=token" by cutting at each ';' and trimming
// the blank behind it. One matching cookie is enough.
bool WebServer::tokenCookieValid(const Request &request) const
{
    const QList<QByteArray> cookies = request.headers.value("cookie").split(';');
    // The comparison stands left of the ||, so it runs for every cookie of our name and not just
    // up to the first match.
    bool valid = false;
    for (const QByteArray &cookie : cookies) {
        const QByteArray trimmed = cookie.trimmed();
        const QByteArray prefix = QByteArray(kCookieName) + '=';
        if (trimmed.startsWith(prefix))
            valid = access_token::equals(m_token, trimmed.mid(prefix.size())) || valid;
    }
    return valid;
}

// Writes a whole answer and ends the connection; there is one request per connection. Extra
// headers are passed without their line ending, which is added here.
void WebServer::reply(QTcpSocket *socket, int status, const QByteArray &reason,
                      const QByteArray &body, const QList<QByteArray> &extraHeaders,
                      const QByteArray &contentType)
{
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    response += "Content-Type: " + contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // These go with every answer, refusals included. The page may load scripts and styles from
    // this server alone, no other site may frame it, and no-referrer keeps an address holding the
    // token from being passed on.
    response += "Cache-Control: no-store\r\n"
                "X-Content-Type-Options: nosniff\r\n"
                "Referrer-Policy: no-referrer\r\n"
                "Content-Security-Policy: default-src 'self'; connect-src 'self'; "
                "img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; "
                "form-action 'none'\r\n"
                "Connection: close\r\n";
    for (const QByteArray &header : extraHeaders)
        response += header + "\r\n";
    response += "\r\n";
    socket->write(response);
    socket->write(body);
    // Closes only after the queued bytes are sent. The disconnected signal then deletes the socket
    // through the connection made in acceptConnection().
    socket->disconnectFromHost();
}

// `why` goes to the log alone; the browser sees just the status and its reason.
void WebServer::refuse(QTcpSocket *socket, int status, const QByteArray &reason, const QString &why)
{
    log(QStringLiteral("%1 refused (%2): %3").arg(peerOf(socket)).arg(status).arg(why));
    reply(socket, status, reason, reason + '\n');
}

void WebServer::serveFile(QTcpSocket *socket, const Request &request, const QByteArray &path)
{
    for (const PageFile &file : kPageFiles) {
        if (path != file.path)
            continue;
        QFile resource(QString::fromLatin1(file.resource));
        // A listed file that cannot be opened leaves the loop and ends as 404, the same as an
        // unknown path.
        if (!resource.open(QIODevice::ReadOnly))
            break;
        // Only the page itself is logged, not the script and style it pulls in.
        if (path == "/")
            log(QStringLiteral("%1 loaded the page").arg(peerOf(socket)));
        const QByteArray body = resource.readAll();
        if (request.method == "HEAD") {
            reply(socket, 200, "OK", {}, {}, file.type);
            return;
        }
        reply(socket, 200, "OK", body, {}, file.type);
        return;
    }
    reply(socket, 404, "Not Found", "Not Found\n");
}

// Checks in turn the method and path, the origin and the token, and then gives the socket away.
// After handleConnection() this class must no longer touch it; the connection comes back as a
// QWebSocket in panelConnected().
void WebServer::upgrade(QTcpSocket *socket, const Request &request)
{
    if (request.method != "GET"
        || QUrl(QString::fromLatin1(request.target)).path() != QLatin1String("/panel"))
        return refuse(socket, 404, "Not Found", QStringLiteral("upgrade elsewhere than /panel"));
    // Only the page's own origin: a page of another site may open a WebSocket to any
    // address, and the browser would bring our cookie along.
    const QByteArray origin = request.headers.value("origin");
    if (origin != "http://" + request.headers.value("host"))
        return refuse(
            socket, 403, "Forbidden",
            QStringLiteral("foreign origin %1").arg(QString::fromLatin1(origin.left(100))));
    if (!m_token.isEmpty() && !tokenCookieValid(request))
        return refuse(socket, 403, "Forbidden", QStringLiteral("panel without a valid token"));
    // The request timer would otherwise abort the open panel once kRequestTimeoutMs had passed.
    for (QTimer *timer : socket->findChildren<QTimer *>(Qt::FindDirectChildrenOnly))
        delete timer;
    socket->disconnect(this);
    // This connection has the socket itself as receiver, so the call above does not remove it.
    // Left in place, it would delete a socket that now belongs to the WebSocket server.
    QObject::disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The socket leaves our count: QWebSocketServer owns it now.
    --m_open;
    // The handshake is read from the socket here, which works because readRequest() only peeked at
    // it.
    m_sockets->handleConnection(socket);
}

void WebServer::panelConnected()
{
    while (QWebSocket *panel = m_sockets->nextPendingConnection()) {
        panel->setParent(this);
        // Both limits are needed, since a message may be made up of several frames.
        panel->setMaxAllowedIncomingMessageSize(kMaxMessage);
        panel->setMaxAllowedIncomingFrameSize(kMaxMessage);
        // Kept as text for the handlers below, so the closing log entry still names the peer once
        // the connection is down.
        const QString peer =
            QStringLiteral("%1:%2").arg(panel->peerAddress().toString()).arg(panel->peerPort());
        log(QStringLiteral("%1 opened the panel").arg(peer));
        m_panels.append(panel);
        connect(panel, &QWebSocket::textMessageReceived, this,
                [this, panel](const QString &text) { panelMessage(panel, text); });
        connect(panel, &QWebSocket::binaryMessageReceived, panel, [this, panel, peer] {
            log(QStringLiteral("%1 sent a binary message; closed").arg(peer));
            panel->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported);
        });
        connect(panel, &QWebSocket::disconnected, this, [this, panel, peer] {
            log(QStringLiteral("%1 closed the panel").arg(peer));
            m_panels.removeAll(panel);
            panel->deleteLater();
        });
        // The setup goes first, with the keys, lamps and font. No terminal change can slip in
        // ahead of it, because sendToAll() runs on this same thread.
        panel->sendTextMessage(QString::fromUtf8(setupMessage()));
        // Only terminals already read are listed here; the others follow through terminalChanged
        // when their first read completes.
        for (const WatchedTerminal &terminal : m_watcher.terminals())
            panel->sendTextMessage(QString::fromUtf8(terminalMessage(terminal)));
    }
}

void WebServer::panelMessage(QWebSocket *panel, const QString &text)
{
    const QString peer =
        QStringLiteral("%1:%2").arg(panel->peerAddress().toString()).arg(panel->peerPort());
    // Text that is not JSON, or not an object, gives an empty object and so fails the check of
    // type and size below.
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString id = message.value(QLatin1String("id")).toString();
    const QString key = message.value(QLatin1String("key")).toString();
    // Sends back `id` and `key` with the outcome, so that the page can tell which press is meant.
    const auto answer = [panel, id, key](const char *type, const char *why) {
        panel->sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{"type", type}, {"id", id}, {"key", key}, {"why", why}})
                .toJson(QJsonDocument::Compact)));
    };
    // A browser presses keys, and nothing else.
    if (message.value(QLatin1String("type")).toString() != QLatin1String("press")
        || message.size() != 3) {
        log(QStringLiteral("%1 sent something other than a key; closed").arg(peer));
        panel->close(QWebSocketProtocol::CloseCodePolicyViolated);
        return;
    }
    // Only known key names get past this point, so an unknown one is never sent over the bus.
    const std::optional<keys::FrontPanelKey> found = keys::keyByName(key.toStdString());
    if (!found)
        return answer("refused", "no such key");
    // The page was told in the setup which keys are usable, but a client can send any name, so the
    // rule is enforced here.
    if (m_options.viewOnly) {
        log(QStringLiteral("%1 pressed %2: refused, view only").arg(peer, key));
        return answer("refused", "view only");
    }
    if (isPowerKey(*found) && !m_options.allowPower) {
        log(QStringLiteral("%1 pressed %2: refused, power keys need --allow-power").arg(peer, key));
        return answer("refused", "power keys are not allowed");
    }
    // The terminal's answer may take until kCallTimeoutMs, and the browser can be gone by then.
    // The QPointer turns null when the panel is deleted, and the outcome is then logged but not
    // sent.
    QPointer<QWebSocket> guarded(panel);
    m_watcher.pressKey(id, key, [this, guarded, id, key, peer](TerminalWatcher::PressResult r) {
        const char *why = r == TerminalWatcher::PressResult::Pressed ? ""
                          : r == TerminalWatcher::PressResult::Refused
                              ? "the terminal refuses keys now"
                              : "no such terminal";
        // Successful presses are not logged; only those that came to nothing leave a trace.
        if (r != TerminalWatcher::PressResult::Pressed)
            log(QStringLiteral("%1 pressed %2 on %3: %4").arg(peer, key, id, QLatin1String(why)));
        if (!guarded)
            return;
        guarded->sendTextMessage(QString::fromUtf8(
            QJsonDocument(
                QJsonObject{
                    {"type", r == TerminalWatcher::PressResult::Pressed ? "pressed" : "refused"},
                    {"id", id},
                    {"key", key},
                    {"why", why}})
                .toJson(QJsonDocument::Compact)));
    });
}

void WebServer::sendToAll(const QByteArray &json)
{
    // Converted once, then sent to each panel.
    const QString text = QString::fromUtf8(json);
    for (QWebSocket *panel : std::as_const(m_panels))
        panel->sendTextMessage(text);
}

// Describes what stays the same while the server runs: keys, lamps, colours and the font. It is
// built anew for each panel, and its `usable` flags follow the same two options that
// panelMessage() enforces.
QByteArray WebServer::setupMessage() const
{
    QJsonArray keyList;
    for (const keys::FrontPanelAction &action : keys::frontPanelActionTable()) {
        QString caption = fromView(action.caption).trimmed();
        // The '&' is taken out of the shown text only; acceleratorOf() below works on the
        // untouched caption.
        caption.remove(QLatin1Char('&'));
        const bool power = isPowerKey(action.key);
        // With --view-only no key is usable; otherwise all are, except the power keys when
        // --allow-power is missing.
        const bool usable = !m_options.viewOnly && (!power || m_options.allowPower);
        const char32_t accelerator = keys::acceleratorOf(action.caption);
        keyList.append(QJsonObject{
            {"name", fromView(keys::keyName(action.key))},
            {"caption", caption},
            {"hint", fromView(action.hint)},
            {"group", action.category == keys::KeyCategory::LeftGroup ? "left" : "right"},
            {"accelerator", accelerator ? QString(QChar(char16_t(accelerator))) : QString()},
            {"usable", usable},
        });
    }
    QJsonArray lampList;
    for (const keys::FullLamp &lamp : keys::fullKeypadLamps()) {
        lampList.append(QJsonObject{
            {"caption", fromView(lamp.caption)},
            {"litBack", cssColour(lamp.lit.back)},
            {"litText", cssColour(lamp.lit.text)},
            {"unlitBack", cssColour(lamp.unlit.back)},
            {"unlitText", cssColour(lamp.unlit.text)},
        });
    }
    // JSON carries text only, so the font's raw bytes are sent as base64, as is each display in
    // terminalMessage().
    const QByteArray font(reinterpret_cast<const char *>(LcdFont.data()),
                          qsizetype(LcdFont.size()));
    return QJsonDocument(QJsonObject{
                             {"type", "setup"},
                             {"viewOnly", m_options.viewOnly},
                             {"font", QString::fromLatin1(font.toBase64())},
                             {"offlineBack", cssColour(OfflineBackColour)},
                             {"onlineBack", cssColour(OnlineBackColour)},
                             {"ink", cssColour(InkColour)},
                             {"keys", keyList},
                             {"lamps", lampList},
                         })
        .toJson(QJsonDocument::Compact);
}

// Carries the full state of one terminal and not just what changed, so a panel can replace what it
// held. The id is the bus name, which the browser sends back with a key press.
QByteArray WebServer::terminalMessage(const WatchedTerminal &terminal)
{
    return QJsonDocument(QJsonObject{
                             {"type", "terminal"},
                             {"id", terminal.service},
                             {"instance", terminal.instanceName},
                             {"online", terminal.online},
                             {"lamps", QJsonArray::fromStringList(terminal.lamps)},
                             {"display", QString::fromLatin1(terminal.display.toBase64())},
                         })
        .toJson(QJsonDocument::Compact);
}
