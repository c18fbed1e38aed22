// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The main window's side of the connection: it owns the link, the hand-over queue and
// the amplifier connection, and shows on screen what the connect procedure, the poll
// worker and the power-on sequence report, always on the UI thread.
#pragma once

#include "core/session/amplifier_connection.h"

#include <memory>
#include <string>

class MainWindow;

class ConnectionPresenter : public ConnectionView
{
public:
    explicit ConnectionPresenter(MainWindow &window);
    ~ConnectionPresenter() override;
    ConnectionPresenter(const ConnectionPresenter &) = delete;
    ConnectionPresenter &operator=(const ConnectionPresenter &) = delete;

    // The link the program chose (tests: with shorter waits), or why there is none (shown
    // when connecting).
    void setLink(std::unique_ptr<Link> link, const ConnectionTiming &timing = {},
                 const std::string &whyNone = {});
    AmplifierConnection *connection() const { return m_connection.get(); }
    // The link back end, for what is asked of it while no connection is open (the serial
    // string of the attached bridge); null when there is none.
    Link *link() const { return m_link.get(); }

    // Connect; without a link, the reason in an error box.
    void connect();
    void disconnect();
    void powerOn();
    // A front-panel key, and the console's call sign, as the state allows.
    void pressKey(std::uint8_t keyCode);
    void sendCallSign();
    void setPollingSuspended(bool suspended);
    void stopPollWorker();
    // Ends every worker; nothing draws into the image afterwards.
    void shutdown();

    // ConnectionView
    void onConnecting() override;
    void onAttempt() override;
    void onAttemptsOver() override;
    void onOnline() override;
    void onConnectFailed() override;
    void onScreen(const ReceivedScreen &screen) override;
    void onLostSync() override;
    void onOffline() override;
    void onStateChanged(const ConnectionState &state) override;
    void showLinkError(const std::string &message) override;

protected:
    MainWindow &window() { return m_window; }

private:
    MainWindow &m_window;
    std::unique_ptr<HandOverQueue> m_handOver;
    std::unique_ptr<Link> m_link;
    std::string m_linkError; // why there is no link
    std::unique_ptr<AmplifierConnection> m_connection;
};
