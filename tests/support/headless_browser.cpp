// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "support/headless_browser.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

// Drives Chromium over a single WebSocket. start() launches it, learns its port from the profile
// folder, connects and attaches to the blank page, whose session id then goes into each command.
// call() sends a numbered command and runs the event loop until the handler set here stores the
// reply with that number; the page methods are built on it. m_reply and m_waitingFor have room for
// one command, so an onEvent handler must not use call() while another is pending.
HeadlessBrowser::HeadlessBrowser()
{
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        // Ids start at 1, so 0 means no command is pending. A late reply to a command that timed
        // out has an id that no longer matches and is dropped, not passed on as an event.
        if (m_waitingFor != 0 && message.value(QLatin1String("id")).toInt() == m_waitingFor)
            m_reply = message;
        else if (!message.contains(QLatin1String("id")) && m_onEvent)
            m_onEvent(message);
    });
}

HeadlessBrowser::~HeadlessBrowser()
{
    if (m_socket.state() == QAbstractSocket::ConnectedState) {
        // Browser.close is meant for the browser and not the page, so the session id must be gone
        // before call() builds the command.
        m_session.clear();
        call(QStringLiteral("Browser.close"), {}, std::chrono::seconds(5));
        m_socket.close();
    }
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString HeadlessBrowser::program()
{
    for (const char *name : {"chromium", "chromium-browser"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

bool HeadlessBrowser::start(int width, int height)
{
    if (program().isEmpty() || !m_profile.isValid()) {
        m_error = QStringLiteral("no chromium, or no profile folder");
        return false;
    }
    QStringList arguments{
        QStringLiteral("--headless=new"),
        QStringLiteral("--remote-debugging-port=0"), // a free port, written to the profile
        QStringLiteral("--user-data-dir=") + m_profile.path(),
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--disable-dev-shm-usage"),
        QStringLiteral("--disable-extensions"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--force-device-scale-factor=1"),
        QStringLiteral("--window-size=%1,%2").arg(width).arg(height),
        QStringLiteral("about:blank"),
    };
    // Chromium's sandbox refuses to run as root.
    if (::geteuid() == 0)
        arguments.prepend(QStringLiteral("--no-sandbox"));
    // It talks a lot about buses and devices a headless test does not have.
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(program(), arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("chromium did not start");
        return false;
    }
    QFile active(m_profile.filePath(QStringLiteral("DevToolsActivePort")));
    QDeadlineTimer deadline(std::chrono::seconds(30));
    QList<QByteArray> lines;
    // The file holds the port on its first line and the socket path on its second. It may be read
    // while half written, so the loop goes on until the second line has text.
    while (lines.size() < 2 || lines[1].isEmpty()) {
        // A browser that has already exited ends the wait at once instead of using up the 30
        // seconds.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("chromium opened no DevTools port");
            return false;
        }
        QTest::qWait(50);
        if (active.open(QIODevice::ReadOnly)) {
            lines = active.readAll().split('\n');
            active.close();
        }
    }
    const QString url = QStringLiteral("ws://127.0.0.1:%1%2")
                            .arg(QString::fromLatin1(lines[0]), QString::fromLatin1(lines[1]));
    m_socket.open(QUrl(url));
    deadline = QDeadlineTimer(std::chrono::seconds(10));
    // open() returns before the connection stands; qWait runs the event loop that completes it.
    while (m_socket.state() != QAbstractSocket::ConnectedState) {
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("no DevTools connection: ") + m_socket.errorString();
            return false;
        }
        QTest::qWait(20);
    }
    // m_session is still empty here, so this and the attach command go to the browser itself.
    const QJsonArray targets =
        call(QStringLiteral("Target.getTargets")).value(QLatin1String("targetInfos")).toArray();
    QString page;
    for (const QJsonValue &target : targets) {
        if (target[QLatin1String("type")].toString() == QLatin1String("page"))
            page = target[QLatin1String("targetId")].toString();
    }
    if (page.isEmpty()) {
        m_error = QStringLiteral("chromium has no page");
        return false;
    }
    // With flatten, the page's messages travel over this same socket, marked by a sessionId, which
    // is the form call() writes.
    m_session =
        call(QStringLiteral("Target.attachToTarget"), {{"targetId", page}, {"flatten", true}})
            .value(QLatin1String("sessionId"))
            .toString();
    if (m_session.isEmpty())
        return false;
    // Page and runtime events are sent only once their domains are enabled, so onEvent depends on
    // these two.
    call(QStringLiteral("Page.enable"));
    call(QStringLiteral("Runtime.enable"));
    return true;
}

QJsonObject HeadlessBrowser::call(const QString &method, const QJsonObject &params,
                                  std::chrono::milliseconds limit)
{
    const int id = m_nextId++;
    QJsonObject command{{"id", id}, {"method", method}, {"params", params}};
    if (!m_session.isEmpty())
        command.insert(QStringLiteral("sessionId"), m_session);
    // A reply left from the command before would end the loop below at once and be taken for this
    // answer.
    m_reply = {};
    m_waitingFor = id;
    m_socket.sendTextMessage(
        QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact)));
    QDeadlineTimer deadline(limit);
    // A closed socket also ends the wait, so a dead browser does not cost the full limit.
    while (m_reply.isEmpty() && !deadline.hasExpired()
           && m_socket.state() == QAbstractSocket::ConnectedState)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    m_waitingFor = 0;
    if (m_reply.isEmpty()) {
        m_error = method + QStringLiteral(": no answer");
        return {};
    }
    if (m_reply.contains(QLatin1String("error"))) {
        m_error =
            method + QStringLiteral(": ")
            + QString::fromUtf8(QJsonDocument(m_reply.value(QLatin1String("error")).toObject())
                                    .toJson(QJsonDocument::Compact));
        return {};
    }
    // Some commands, such as Page.enable, succeed with an empty result, so an empty object alone
    // does not prove failure.
    return m_reply.value(QLatin1String("result")).toObject();
}

QJsonValue HeadlessBrowser::evaluate(const QString &expression)
{
    // returnByValue asks for the value as JSON; without it an object would come back as a mere
    // handle.
    const QJsonObject result =
        call(QStringLiteral("Runtime.evaluate"),
             {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
    // A script that throws still gets a normal protocol reply, so call() reports no error and the
    // exception has to be looked for here.
    if (result.contains(QLatin1String("exceptionDetails"))) {
        m_error = QString::fromUtf8(
            QJsonDocument(result.value(QLatin1String("exceptionDetails")).toObject())
                .toJson(QJsonDocument::Compact));
        return QJsonValue(QJsonValue::Undefined);
    }
    // After a failed call the result is empty, and these lookups end in undefined.
    return result.value(QLatin1String("result")).toObject().value(QLatin1String("value"));
}

bool HeadlessBrowser::navigate(const QString &url)
{
    if (call(QStringLiteral("Page.navigate"), {{"url", url}}).isEmpty())
        return false;
    // The initial blank page is already complete, so readyState alone could pass before the new
    // document has replaced it.
    return waitFor(QStringLiteral("document.readyState === 'complete' && location.href !== "
                                  "'about:blank'"));
}

// The limit is checked between tries only, and a single evaluate() may itself take up to call()'s
// default of 20 seconds. With a limit of zero the expression is not tried at all.
bool HeadlessBrowser::waitFor(const QString &expression, std::chrono::milliseconds limit)
{
    QDeadlineTimer deadline(limit);
    while (!deadline.hasExpired()) {
        // toBool() is false for anything but a boolean, so !! is needed for a count of 3 or an
        // element to pass. An expression that throws yields undefined and is tried again.
        if (evaluate(QStringLiteral("!!(%1)").arg(expression)).toBool())
            return true;
        QTest::qWait(20);
    }
    return false;
}

bool HeadlessBrowser::click(const QString &selector)
{
    // The selector is wrapped in a JSON array and the brackets are cut off, leaving a quoted,
    // escaped string: a[name="x"] becomes "a[name=\"x\"]". Scrolling comes before measuring
    // because mouse positions are relative to the viewport; a box with left 100 and width 40 gives
    // x = 120.
    const QJsonObject box =
        evaluate(
            QStringLiteral("(() => { const e = document.querySelector(%1); if (!e) return null;"
                           " e.scrollIntoView({block: 'center'});"
                           " const r = e.getBoundingClientRect();"
                           " return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()")
                .arg(QString::fromUtf8(QJsonDocument(QJsonArray{selector})
                                           .toJson(QJsonDocument::Compact)
                                           .mid(1)
                                           .chopped(1))))
            .toObject();
    // No matching element gives null, which turns into an empty object, as does a failed
    // evaluation.
    if (box.isEmpty())
        return false;
    for (const char *type : {"mousePressed", "mouseReleased"}) {
        call(QStringLiteral("Input.dispatchMouseEvent"), {{"type", type},
                                                          {"x", box.value(QLatin1String("x"))},
                                                          {"y", box.value(QLatin1String("y"))},
                                                          {"button", "left"},
                                                          {"clickCount", 1}});
    }
    return true;
}

void HeadlessBrowser::typeKey(const QString &key, const QString &code, int virtualKey)
{
    // The text field makes the key down produce a character, so key should be a single one, for
    // example "a" with code "KeyA" and virtual key 65.
    call(QStringLiteral("Input.dispatchKeyEvent"), {{"type", "keyDown"},
                                                    {"key", key},
                                                    {"code", code},
                                                    {"text", key},
                                                    {"windowsVirtualKeyCode", virtualKey}});
    call(QStringLiteral("Input.dispatchKeyEvent"),
         {{"type", "keyUp"}, {"key", key}, {"code", code}, {"windowsVirtualKeyCode", virtualKey}});
}

QByteArray HeadlessBrowser::canvasPixels(const QString &selector)
{
    // Base64 carries the bytes as one string, where returnByValue would spell the pixel array out
    // entry by entry; a 2 x 1 canvas has 8 bytes and travels as 12 characters. The selector is
    // pasted between single quotes, so it must not contain one. With no such canvas the script
    // throws and the result is empty.
    const QString encoded =
        evaluate(
            QStringLiteral("(() => { const c = document.querySelector('%1');"
                           " const d = c.getContext('2d').getImageData(0, 0, c.width,"
                           " c.height).data; let s = '';"
                           " for (let i = 0; i < d.length; ++i) s += String.fromCharCode(d[i]);"
                           " return btoa(s); })()")
                .arg(selector))
            .toString();
    return QByteArray::fromBase64(encoded.toLatin1());
}
