// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Lines that order faults while altora-sim runs: from its standard input and from the
// clients of a Unix socket. Each line is handed to a handler whose answer goes back as one
// line, to the client that asked or, for standard input, to standard output.
#pragma once

#include <functional>
#include <poll.h>
#include <string>
#include <vector>

class FaultConsole
{
public:
    // Answers one line (without its line end) with one line (without its line end).
    using Handler = std::function<std::string(const std::string &line)>;

    explicit FaultConsole(Handler handler);
    ~FaultConsole();
    FaultConsole(const FaultConsole &) = delete;
    FaultConsole &operator=(const FaultConsole &) = delete;

    // Listens on a Unix socket at `path`, reachable by this user only. An older socket
    // there is replaced; any other file is kept and listening fails, with `error` set.
    bool listen(const std::string &path, std::string &error);
    // Reads standard input too, until it ends.
    void watchStandardInput();

    // The descriptors to wait on, appended to `fds`.
    void addPollFds(std::vector<pollfd> &fds) const;
    // Serves whatever is ready among the descriptors addPollFds() gave.
    void serve(const std::vector<pollfd> &fds);

private:
    struct Client {
        int fd;
        std::string pending;
    };
    void accept();
    // False when the client is done with.
    bool readFrom(Client &client);

    Handler m_handler;
    int m_listener = -1;
    std::string m_path;
    bool m_stdin = false;
    std::string m_stdinPending;
    std::vector<Client> m_clients;
};
