// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// A real Chromium, headless, driven over its DevTools protocol from a Qt WebSocket client:
// the page altora-web serves, loaded, clicked, typed on and read back as a browser has it.
// The browser runs on a DevTools port of its own, with a profile in a private folder, and
// ends with the object.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QWebSocket>

#include <chrono>
#include <functional>
#include <memory>

class HeadlessBrowser
{
public:
    HeadlessBrowser();
    ~HeadlessBrowser();
    HeadlessBrowser(const HeadlessBrowser &) = delete;
    HeadlessBrowser &operator=(const HeadlessBrowser &) = delete;

    // The Chromium binary, or empty when none is installed.
    static QString program();

    // Starts the browser with one blank page and attaches to it. False with error().
    bool start(int width = 900, int height = 1000);
    QString error() const { return m_error; }

    // One DevTools command on the page; its result, or an empty object with error() set.
    QJsonObject call(const QString &method, const QJsonObject &params = {},
                     std::chrono::milliseconds limit = std::chrono::seconds(20));
    // The value of a JavaScript expression (promises awaited); undefined on failure.
    QJsonValue evaluate(const QString &expression);
    // Loads `url` and waits until the document has loaded.
    bool navigate(const QString &url);
    // Runs the event loop until `expression` is true in the page, or the time is up.
    bool waitFor(const QString &expression,
                 std::chrono::milliseconds limit = std::chrono::seconds(20));

    // A left click with the mouse at the centre of the element `selector` finds.
    bool click(const QString &selector);
    // A key typed as a keyboard does: key down (with its character), key up.
    void typeKey(const QString &key, const QString &code, int virtualKey);

    // Every event the page sends (a message with a method and no id), as it comes.
    void onEvent(std::function<void(const QJsonObject &event)> handler)
    {
        m_onEvent = std::move(handler);
    }

    // The canvas's pixels at scale 1, as RGBA bytes row by row.
    QByteArray canvasPixels(const QString &selector);

private:
    QTemporaryDir m_profile;
    QProcess m_process;
    QWebSocket m_socket;
    QString m_session;
    QString m_error;
    int m_nextId = 1;
    QJsonObject m_reply;
    std::function<void(const QJsonObject &)> m_onEvent;
    int m_waitingFor = 0;
};
