// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// A scripted RFC 2217 server on 127.0.0.1 for tests of the network back end: it agrees to
// what a serial-port server agrees to, answers com-port commands as told, records every
// byte the client sends, and can send anything or hang up at any moment.
#pragma once

#include "core/link/rfc2217/telnet_decoder.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// What the server does; by default it agrees to all a serial-port server agrees to.
struct Rfc2217ServerBehaviour {
    // The answer to the client's IAC WILL COM-PORT-OPTION: DO, DONT, or none at all.
    enum class ComPort { Agree, Refuse, Silent } comPort = ComPort::Agree;
    // The reply to a com-port command (its payload after the command byte), or none.
    // By default the value asked for is echoed, as ser2net does.
    std::function<std::optional<std::vector<std::uint8_t>>(std::uint8_t command,
                                                           const std::vector<std::uint8_t> &value)>
        reply = [](std::uint8_t, const std::vector<std::uint8_t> &value) {
            return std::optional<std::vector<std::uint8_t>>(value);
        };
    std::vector<std::uint8_t> greeting; // raw bytes sent as soon as a client is accepted
    bool hangUpOnAccept = false;        // close every connection at once
    int hangUpAfterCommands = -1;       // close after this many com-port commands;
                                        // 0: right after agreeing to COM-PORT-OPTION
    bool refuseWhileBusy = true;        // a second client is closed at once (like ser2net)
    // Not empty: the server's serial port is taken by someone else, and it answers as ser2net
    // then does: it negotiates the client's first requests like a live port, except that it
    // never answers a timing mark (it reads nothing more), writes this text once it has
    // failed to open its port (`busyTextAfter`) and hangs up `busyHangUpAfter` later.
    std::string busyText;
    std::chrono::milliseconds busyTextAfter{20};
    std::chrono::milliseconds busyHangUpAfter{0};
};

class Rfc2217TestServer
{
public:
    using Bytes = std::vector<std::uint8_t>;

    using Behaviour = Rfc2217ServerBehaviour;

    explicit Rfc2217TestServer(Behaviour behaviour = {})
        : m_behaviour(std::move(behaviour))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), length) != 0
            || ::listen(m_listen, 4) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("test server: no listening socket");
        m_port = ntohs(address.sin_port);
        if (::pipe(m_wake) != 0)
            throw std::runtime_error("test server: no pipe");
        m_thread = std::thread([this] { run(); });
    }

    ~Rfc2217TestServer()
    {
        m_stop = true;
        [[maybe_unused]] const auto n = ::write(m_wake[1], "x", 1);
        m_thread.join();
        if (m_client >= 0)
            ::close(m_client);
        ::close(m_listen);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }

    Rfc2217TestServer(const Rfc2217TestServer &) = delete;
    Rfc2217TestServer &operator=(const Rfc2217TestServer &) = delete;

    std::uint16_t port() const { return m_port; }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(m_port); }

    // Raw bytes to the client, as they are (a test escapes them itself).
    void send(const Bytes &bytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_client >= 0)
            sendLocked(bytes);
    }

    // Closes the current connection, as a server that ends or crashes does.
    void hangUp()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        hangUpLocked();
    }

    // Stops taking bytes from the client, so that its sending fills the sockets, and
    // takes them again.
    void stopReading() { m_reading = false; }
    void resumeReading() { m_reading = true; }

    Bytes received() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    Bytes data() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_data;
    }
    std::size_t dataSize() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_data.size();
    }
    // The com-port commands in order, each as its command byte and value.
    std::vector<Bytes> commands() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_commands;
    }
    std::vector<TelnetEvent> negotiations() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_negotiations;
    }
    int connections() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_connections;
    }
    bool connected() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_client >= 0;
    }

    // Waits until `condition` holds, looking every few milliseconds.
    bool waitUntil(const std::function<bool(const Rfc2217TestServer &)> &condition,
                   std::chrono::milliseconds limit = std::chrono::seconds(5)) const
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition(*this)) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

private:
    void sendLocked(const Bytes &bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::send(m_client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += std::size_t(n);
        }
    }

    void hangUpLocked()
    {
        if (m_client < 0)
            return;
        ::close(m_client);
        m_client = -1;
    }

    static constexpr std::uint8_t kTimingMark = 6;

    void answer(const TelnetEvent &event)
    {
        using namespace telnet;
        using Kind = TelnetEvent::Kind;
        const std::uint8_t o = event.option;
        switch (event.kind) {
        case Kind::Will:
            if (o == kOptionComPort) {
                if (m_behaviour.comPort == Behaviour::ComPort::Agree)
                    sendLocked({kIac, kDo, o});
                if (m_behaviour.hangUpAfterCommands == 0)
                    hangUpLocked();
                else if (m_behaviour.comPort == Behaviour::ComPort::Refuse)
                    sendLocked({kIac, kDont, o});
            } else if (o == kOptionBinary || o == kOptionSuppressGoAhead) {
                sendLocked({kIac, kDo, o});
            } else {
                sendLocked({kIac, kDont, o});
            }
            break;
        case Kind::Do:
            if (o == kTimingMark && !m_behaviour.busyText.empty())
                break;
            sendLocked(
                {kIac,
                 std::uint8_t(o == kOptionBinary || o == kOptionSuppressGoAhead ? kWill : kWont),
                 o});
            break;
        case Kind::Subnegotiation: {
            if (o != kOptionComPort || event.payload.empty())
                break;
            const Bytes value(event.payload.begin() + 1, event.payload.end());
            m_commands.push_back(event.payload);
            if (const auto reply = m_behaviour.reply(event.payload.front(), value)) {
                Bytes bytes{kIac, kSb, kOptionComPort, std::uint8_t(event.payload.front() + 100)};
                for (const std::uint8_t b : *reply) {
                    bytes.push_back(b);
                    if (b == kIac)
                        bytes.push_back(kIac);
                }
                bytes.push_back(kIac);
                bytes.push_back(kSe);
                sendLocked(bytes);
            }
            if (m_behaviour.hangUpAfterCommands >= 0
                && int(m_commands.size()) >= m_behaviour.hangUpAfterCommands)
                hangUpLocked();
            break;
        }
        default:
            break;
        }
    }

    void run()
    {
        std::uint8_t chunk[4096];
        // When a busy server writes its text, and when it hangs up; never by default.
        using TimePoint = std::chrono::steady_clock::time_point;
        TimePoint busyText = TimePoint::max();
        TimePoint busyHangUp = TimePoint::max();
        while (!m_stop) {
            int client;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                const auto now = std::chrono::steady_clock::now();
                if (now >= busyText) {
                    sendLocked(Bytes(m_behaviour.busyText.begin(), m_behaviour.busyText.end()));
                    busyText = TimePoint::max();
                    busyHangUp = now + m_behaviour.busyHangUpAfter;
                }
                if (now >= busyHangUp) {
                    hangUpLocked();
                    busyHangUp = TimePoint::max();
                }
                client = m_client;
            }
            pollfd fds[3] = {{m_listen, POLLIN, 0},
                             {m_wake[0], POLLIN, 0},
                             {m_reading ? client : -1, POLLIN, 0}};
            if (::poll(fds, 3, 5) <= 0)
                continue;
            std::lock_guard<std::mutex> lock(m_mutex);
            if (fds[0].revents & POLLIN) {
                const int accepted = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (accepted >= 0) {
                    ++m_connections;
                    if (m_behaviour.hangUpOnAccept
                        || (m_client >= 0 && m_behaviour.refuseWhileBusy)) {
                        ::close(accepted);
                    } else {
                        hangUpLocked();
                        m_client = accepted;
                        m_decoder.reset();
                        sendLocked(m_behaviour.greeting);
                        busyText = TimePoint::max();
                        busyHangUp = TimePoint::max();
                    }
                }
            }
            if (m_client >= 0 && m_client == client && (fds[2].revents & (POLLIN | POLLHUP))) {
                const ssize_t n = ::recv(m_client, chunk, sizeof chunk, 0);
                if (n <= 0) {
                    hangUpLocked();
                    continue;
                }
                if (busyText != TimePoint::max() || busyHangUp != TimePoint::max())
                    continue; // a busy server reads nothing after its first requests
                m_received.insert(m_received.end(), chunk, chunk + n);
                std::vector<TelnetEvent> events;
                m_decoder.feed(chunk, std::size_t(n), m_data, events);
                for (const TelnetEvent &event : events) {
                    if (event.kind != TelnetEvent::Kind::Subnegotiation)
                        m_negotiations.push_back(event);
                    if (m_client >= 0)
                        answer(event);
                }
                if (!m_behaviour.busyText.empty() && m_client >= 0)
                    busyText = std::chrono::steady_clock::now() + m_behaviour.busyTextAfter;
            }
        }
    }

    Behaviour m_behaviour;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_reading{true};

    mutable std::mutex m_mutex;
    int m_client = -1;
    int m_connections = 0;
    TelnetDecoder m_decoder;
    Bytes m_received;
    Bytes m_data;
    std::vector<Bytes> m_commands;
    std::vector<TelnetEvent> m_negotiations;
};
