// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// What altora-web refuses, as a table: no token on an address other machines reach, a wrong
// token, a foreign Origin (read at the socket: no 101 anywhere on that connection), an
// oversized or foreign message, a power key without --allow-power, a key while the terminal
// updates its firmware, and any key with --view-only. Nothing refused reaches the amplifier.
#include "web_test_support.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

namespace {

// One request on a connection of its own, and everything the server sent until it closed.
QByteArray rawExchange(quint16 port, const QByteArray &request)
{
    // The answer is gathered on each poll until the server closes. When the server keeps the
    // connection open, as it may after a granted upgrade, the wait ends after five seconds and
    // whatever has come by then is returned.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return "no connection";
    socket.write(request);
    QByteArray answer;
    waitUntil(
        [&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        std::chrono::seconds(5));
    // Bytes that arrived between the last read in the loop and the close are still in the socket's
    // buffer, so it is read once more.
    return answer + socket.readAll();
}

// An empty origin or cookie leaves that header out altogether, which is how the rows for a missing
// one are made. An empty host means the server's own address and port.
QByteArray upgradeRequest(quint16 port, const QByteArray &origin, const QByteArray &cookie,
                          const QByteArray &host = {})
{
    QByteArray request = "GET /panel HTTP/1.1\r\nHost: "
                         + (host.isEmpty() ? "127.0.0.1:" + QByteArray::number(port) : host)
                         + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                           "Sec-WebSocket-Version: 13\r\n";
    if (!origin.isEmpty())
        request += "Origin: " + origin + "\r\n";
    if (!cookie.isEmpty())
        request += "Cookie: " + cookie + "\r\n";
    // Each header line brings its own line end, so this extra one makes the blank line that ends
    // the request head.
    return request + "\r\n";
}

// A panel connection as the page makes it, with what it hears.
struct PanelClient {
    // Returns once the socket is connected or five seconds have passed, whichever is first. A
    // refused connection is therefore no error here, and a caller that needs the connection checks
    // open().
    PanelClient(quint16 port, const QByteArray &cookie = {})
    {
        // Connected before open(), so that the first messages after the handshake are recorded
        // too. The handler holds this object's address, so the object must stay where it was
        // built.
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString &text) { heard << text; });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/panel").arg(port)));
        request.setRawHeader("Origin", "http://127.0.0.1:" + QByteArray::number(port));
        if (!cookie.isEmpty())
            request.setRawHeader("Cookie", cookie);
        socket.open(request);
        waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; },
                  std::chrono::seconds(5));
    }
    bool open() const { return socket.state() == QAbstractSocket::ConnectedState; }
    // The answer to a key press: "pressed" or "refused: why".
    QString press(const QString &id, const QString &key)
    {
        // Only messages after this position are looked at, so the reply to an earlier press is not
        // taken for this one. Replies are not matched by id or key, which means one press at a
        // time on each client.
        const qsizetype before = heard.size();
        send(QJsonObject{{"type", "press"}, {"id", id}, {"key", key}});
        QString answer;
        waitUntil([&] {
            for (qsizetype i = before; i < heard.size() && answer.isEmpty(); ++i) {
                const QJsonObject m = QJsonDocument::fromJson(heard[i].toUtf8()).object();
                const QString type = m.value(QLatin1String("type")).toString();
                if (type == QLatin1String("pressed"))
                    answer = type;
                else if (type == QLatin1String("refused"))
                    answer = type + QStringLiteral(": ") + m.value(QLatin1String("why")).toString();
            }
            // A closed connection ends the wait as well, since no answer can follow it.
            return !answer.isEmpty() || !open();
        });
        // The result is "closed" whenever the connection has ended, even if an answer came first,
        // and empty when the wait ran out with the connection still open.
        return open() ? answer : QStringLiteral("closed");
    }
    void send(const QJsonObject &message)
    {
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson()));
    }
    // The bus name of the terminal with that instance, from what the panel was told.
    QString terminalId(const QString &instance)
    {
        // Each poll goes through all messages heard so far, so it does not matter whether the
        // terminal was announced before or after this call. Entries not marked online are passed
        // over, and if several match, the latest gives the id. Empty when none came in time.
        QString id;
        waitUntil([&] {
            for (const QString &text : std::as_const(heard)) {
                const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
                if (m.value(QLatin1String("instance")).toString() == instance
                    && m.value(QLatin1String("online")).toBool())
                    id = m.value(QLatin1String("id")).toString();
            }
            return !id.isEmpty();
        });
        return id;
    }
    QWebSocket socket;
    QStringList heard;
};

// Whether a key got through is judged at the simulated amplifier and not only by the reply on the
// panel connection. The usual order is the terminal, then altora-web, then a PanelClient, whose
// terminalId() waits until the terminal is online.
class AltoraWebSecurityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(world.isValid());
        ASSERT_TRUE(EndToEndWorld::hasPrivateBus());
    }
    QString writeToken(const QByteArray &token, QFile::Permissions permissions)
    {
        // Each call writes the same path and replaces the token that was there. The permissions
        // are set last, after the content is written and the file closed.
        const QString path = world.path(QStringLiteral("token"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(token + '\n');
        file.close();
        file.setPermissions(permissions);
        return path;
    }
    quint16 startWeb(const QStringList &arguments)
    {
        // The process belongs to the fixture and runs on after this returns. The tests take a port
        // of 0 as a failed start and then show the log.
        web = std::make_unique<WebProcess>(world, arguments);
        return web->waitForPort();
    }
    QProcess &startTerminal()
    {
        QProcess &terminal = world.start(QStringLiteral(QUORVEL_TERMINAL_BINARY), {"LINEAR_1"});
        terminal.waitForStarted(10000);
        return terminal;
    }
    // The front-panel key codes the amplifier heard (the terminal's own codes after a
    // connect left out).
    QList<int> keys() const
    {
        QList<int> heard = world.keys(QStringLiteral("QSIMLINEAR1"));
        // Keeps codes 1 to 31: a 13 stays in the list, while 0 or 32 is dropped.
        heard.removeIf([](int code) { return code < 1 || code > 31; });
        return heard;
    }

    EndToEndWorld world;
    // Declared after the world it was started in, so it is destroyed before it.
    std::unique_ptr<WebProcess> web;
};

// 48 characters, which the tests shorten or alter to get wrong tokens.
const QByteArray kToken = "0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

TEST_F(AltoraWebSecurityTest, StartsOnlyWhereItIsSafe)
{
    const QString good = writeToken(kToken, kOwnerOnly);
    QFile::copy(good, world.path(QStringLiteral("shared")));
    // The copy holds the good token and differs only in that others may read it, so the
    // permissions alone can be the cause of the refusal.
    QFile::setPermissions(world.path(QStringLiteral("shared")), kOwnerOnly | QFile::ReadOther);
    QFile shortToken(world.path(QStringLiteral("short")));
    shortToken.open(QIODevice::WriteOnly);
    shortToken.write("abc\n");
    shortToken.close();
    // Owner-only like the good file, so that this row is about the token's three characters and
    // not about the file's mode.
    shortToken.setPermissions(kOwnerOnly);
    struct Row {
        QStringList arguments;
        const char *said;
    };
    const Row rows[] = {
        {{"--listen", "0.0.0.0:0"}, "give --token-file"},
        {{"--listen", "[::]:0"}, "give --token-file"},
        {{"--listen", "0.0.0.0:0", "--token-file", world.path("shared")}, "chmod 600"},
        {{"--listen", "0.0.0.0:0", "--token-file", world.path("short")}, "no token of at least"},
        {{"--listen", "0.0.0.0:0", "--token-file", world.path("missing")}, "cannot read"},
        {{"--listen", "localhost:8733"}, "numeric address"},
        {{"--view-only", "--allow-power"}, "does not go with it"},
        {{"--bogus"}, "unknown argument"},
    };
    // The program has to end by itself, with code 2. As every row shares that code, the text in
    // the log is what shows that it stopped for the expected reason.
    for (const Row &row : rows) {
        WebProcess refused(world, row.arguments);
        ASSERT_TRUE(refused.process().waitForFinished(10000));
        EXPECT_EQ(refused.process().exitCode(), 2) << row.arguments.join(' ').toStdString();
        EXPECT_TRUE(refused.log().contains(QLatin1String(row.said)))
            << row.arguments.join(' ').toStdString() << ": " << refused.log().toStdString();
    }
    // --new-token writes a file only its owner reads, and a token that then starts it.
    QProcess made;
    made.start(QStringLiteral(QUORVEL_ALTORA_WEB_BINARY),
               {"--new-token", world.path("new"), "--listen", "0.0.0.0:8733"});
    ASSERT_TRUE(made.waitForFinished(10000));
    EXPECT_EQ(made.exitCode(), 0);
    // The mask drops the separate owner bits and keeps those for user, group and others. The rest
    // must be exactly 0x0600, so one read bit for the group, 0x0640, would already fail.
    EXPECT_EQ(QFile::permissions(world.path("new")) & 0x0FFF, QFile::ReadUser | QFile::WriteUser);
    EXPECT_TRUE(made.readAllStandardOutput().contains("http://0.0.0.0:8733/?token="));
}

TEST_F(AltoraWebSecurityTest, RequestsWithoutTheTokenOrFromAnotherOriginAreRefused)
{
    startTerminal();
    const quint16 port =
        startWeb({"--listen", "127.0.0.1:0", "--token-file", writeToken(kToken, kOwnerOnly)});
    ASSERT_NE(port, 0) << web->log().toStdString();
    const QByteArray host = "127.0.0.1:" + QByteArray::number(port);
    const QByteArray origin = "http://" + host;
    const QByteArray cookie = QByteArray("altora_web_token=") + kToken;
    // %1 is the target and %2 stands for further header lines, each with its own line end. With no
    // further headers the line end after %2 directly follows the Host line and closes the head.
    const QByteArray get = "GET %1 HTTP/1.1\r\nHost: " + host + "\r\n%2\r\n";
    const auto page = [&](const QByteArray &target, const QByteArray &headers = {}) {
        return rawExchange(port, QByteArray(get).replace("%1", target).replace("%2", headers));
    };
    struct Row {
        const char *name;
        QByteArray answer;
        const char *status;
    };
    // The exchanges run while this table is built, one after the other, and the loop below only
    // judges the answers. The first wrong token has the right length and differs in its last
    // character alone, 0 for f; others are cut to 10 or 40 characters. In the foreign-name row
    // Origin and Host agree with each other and the cookie is right, so 421 shows that the Host
    // itself is checked.
    const Row rows[] = {
        {"page without the token", page("/"), "HTTP/1.1 403"},
        {"page with a wrong token", page("/?token=" + kToken.left(47) + "0"), "HTTP/1.1 403"},
        {"page with a short token", page("/?token=" + kToken.left(10)), "HTTP/1.1 403"},
        {"page with a wrong cookie", page("/", "Cookie: altora_web_token=x\r\n"), "HTTP/1.1 403"},
        {"upgrade without the token", rawExchange(port, upgradeRequest(port, origin, {})),
         "HTTP/1.1 403"},
        {"upgrade with a wrong token",
         rawExchange(port, upgradeRequest(port, origin, "altora_web_token=" + kToken.left(40))),
         "HTTP/1.1 403"},
        {"upgrade from a foreign origin",
         rawExchange(port, upgradeRequest(port, "http://evil.example", cookie)), "HTTP/1.1 403"},
        {"upgrade without an origin", rawExchange(port, upgradeRequest(port, {}, cookie)),
         "HTTP/1.1 403"},
        {"upgrade through a foreign name",
         rawExchange(port, upgradeRequest(port, "http://evil.example:1", cookie, "evil.example:1")),
         "HTTP/1.1 421"},
        {"oversized request head",
         rawExchange(port, "GET / HTTP/1.1\r\nHost: " + host + "\r\nX: " + QByteArray(9000, 'a')
                               + "\r\n\r\n"),
         "HTTP/1.1 431"},
    };
    for (const Row &row : rows) {
        EXPECT_TRUE(row.answer.startsWith(row.status))
            << row.name << ": " << row.answer.left(200).constData();
        // Searched for in the whole answer, because a second reply on the same connection would
        // stand after the first status line.
        EXPECT_FALSE(row.answer.contains("101")) << row.name;
        EXPECT_FALSE(row.answer.contains("Set-Cookie")) << row.name;
    }

    // The right token once in the address: a cookie scripts cannot read, for this site alone.
    const QByteArray welcomed = page("/?token=" + kToken);
    EXPECT_TRUE(welcomed.startsWith("HTTP/1.1 303")) << welcomed.constData();
    EXPECT_TRUE(welcomed.contains("Set-Cookie: " + cookie + "; HttpOnly; SameSite=Strict; Path=/"))
        << welcomed.constData();
    // The cookie alone is enough from here on, with no token in the address.
    EXPECT_TRUE(page("/", "Cookie: " + cookie + "\r\n").startsWith("HTTP/1.1 200"));
    EXPECT_TRUE(rawExchange(port, upgradeRequest(port, origin, cookie)).startsWith("HTTP/1.1 101"));

    // Over the panel: an oversized message, something other than a key, a power key.
    const QString offlineId = PanelClient(port, cookie).terminalId(QStringLiteral("LINEAR_1"));
    // The id was read over a short-lived connection that is already gone. It names the terminal
    // and not the connection, so the clients below can all use it.
    ASSERT_FALSE(offlineId.isEmpty());
    {
        PanelClient big(port, cookie);
        ASSERT_TRUE(big.open());
        big.send(QJsonObject{
            {"type", "press"}, {"id", offlineId}, {"key", QString(2000, QLatin1Char('O'))}});
        // The connection is closed instead of answered. An unknown key of ordinary length only
        // gets "no such key" further down, so it is the size that ends this one.
        EXPECT_TRUE(waitUntil([&] { return !big.open(); }, std::chrono::seconds(5)));
    }
    {
        PanelClient other(port, cookie);
        // The id and the key are both valid here, so only the type can be the cause of the close.
        other.send(QJsonObject{{"type", "settings"}, {"id", offlineId}, {"key", "Operate"}});
        EXPECT_TRUE(waitUntil([&] { return !other.open(); }, std::chrono::seconds(5)));
    }
    PanelClient panel(port, cookie);
    // The three refusals share one connection: a refused key leaves it open, otherwise press()
    // would return "closed".
    EXPECT_EQ(panel.press(offlineId, QStringLiteral("Off")),
              QStringLiteral("refused: power keys are not allowed"));
    EXPECT_EQ(panel.press(offlineId, QStringLiteral("On")),
              QStringLiteral("refused: power keys are not allowed"));
    EXPECT_EQ(panel.press(offlineId, QStringLiteral("Reboot")),
              QStringLiteral("refused: no such key"));
    // Gives a key that was passed on after all the time to arrive; without the pause an empty list
    // would prove little.
    QTest::qWait(300);
    EXPECT_TRUE(keys().isEmpty()) << keys().size();
    // The same panel's key does go through: what was refused was refused for its reason.
    EXPECT_EQ(panel.press(offlineId, QStringLiteral("Operate")), QStringLiteral("pressed"));
    // The whole list is compared, so a refused key among the codes would keep it from matching.
    EXPECT_TRUE(waitUntil([&] { return keys() == QList<int>{13}; }));
}

TEST_F(AltoraWebSecurityTest, ViewOnlyPressesNothing)
{
    startTerminal();
    const quint16 port = startWeb({"--listen", "127.0.0.1:0", "--view-only"});
    ASSERT_NE(port, 0) << web->log().toStdString();
    PanelClient panel(port);
    const QString id = panel.terminalId(QStringLiteral("LINEAR_1"));
    ASSERT_FALSE(id.isEmpty());
    // The first message a panel hears describes the setup. terminalId() has already waited for a
    // later or equal one, so there is something to read.
    const QJsonObject setup = QJsonDocument::fromJson(panel.heard.value(0).toUtf8()).object();
    EXPECT_TRUE(setup.value(QLatin1String("viewOnly")).toBool());
    // "Off" gets the view-only reason and not the one about power keys, although --allow-power is
    // not given either.
    for (const char *key : {"Operate", "Power", "Off"})
        EXPECT_EQ(panel.press(id, QLatin1String(key)), QStringLiteral("refused: view only"));
    // On the bus itself a name that is no key is an error, not a silent no.
    QDBusMessage call = QDBusMessage::createMethodCall(id, QStringLiteral("/ControlMessages"),
                                                       QStringLiteral("com.norvane.Terminal"),
                                                       QStringLiteral("PressKey"));
    call << QStringLiteral("Bogus");
    // Goes from the test straight to the terminal, with the id as the bus name, so altora-web's
    // own refusal plays no part in this reply.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    EXPECT_EQ(reply.errorName(), QStringLiteral("com.norvane.Terminal.UnknownKey"));
    QTest::qWait(300);
    EXPECT_TRUE(keys().isEmpty());
}

TEST_F(AltoraWebSecurityTest, KeyWhileUpdatingFirmwareIsRefused)
{
    InProcessTerminal terminal;
    ASSERT_TRUE(terminal.started);
    // Power keys are allowed here, so that "Off" and "On" get past that rule and are refused for
    // the terminal's state.
    const quint16 port = startWeb({"--listen", "127.0.0.1:0", "--allow-power"});
    ASSERT_NE(port, 0) << web->log().toStdString();
    ASSERT_TRUE(terminal.connect());
    PanelClient panel(port);
    const QString id = panel.terminalId(QStringLiteral("LINEAR_1"));
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(terminal.startSlowUpdate());
    for (const char *key : {"Operate", "Off", "On"}) {
        EXPECT_EQ(panel.press(id, QLatin1String(key)),
                  QStringLiteral("refused: the terminal refuses keys now"))
            << key;
    }
    // Shows that the update was still running after the last of the three presses, so each was
    // really refused during it.
    EXPECT_EQ(terminal.form.connection()->state().phase, LinkPhase::Updating);
    ASSERT_TRUE(
        waitUntil([&] { return terminal.form.connection()->state().phase == LinkPhase::Online; },
                  std::chrono::seconds(60)));
    // Counted only after the update has ended, so that a key let through at any moment of it would
    // show.
    EXPECT_EQ(terminal.heard(13), 0);
    EXPECT_EQ(terminal.heard(10), 0);
    // Online again, the key goes through.
    EXPECT_EQ(panel.press(id, QStringLiteral("Operate")), QStringLiteral("pressed"));
    // Exactly one, since the count was still 0 after the update.
    EXPECT_TRUE(waitUntil([&] { return terminal.heard(13) == 1; }));
}

} // namespace
