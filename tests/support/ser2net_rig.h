// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The simulated amplifier served the way a remote one is: altora-sim on a pseudo-terminal,
// and the real ser2net offering that pty as an RFC 2217 port on 127.0.0.1. Both are child
// processes of the test (or benchmark) and end with the rig.
#pragma once

#include "support/temp_folder.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class Ser2netRig
{
public:
    // `simArguments` go to altora-sim (--pacing, --traffic...), `options` are ser2net's
    // connection options ("chardelay: false"). Throws when either program cannot be started.
    Ser2netRig(const std::string &altoraSim, const std::string &ser2net,
               const std::vector<std::string> &simArguments,
               const std::vector<std::string> &options = {})
    {
        int output[2];
        if (::pipe(output) != 0)
            throw std::runtime_error("no pipe");
        std::vector<std::string> simCommand{altoraSim};
        simCommand.insert(simCommand.end(), simArguments.begin(), simArguments.end());
        m_sim = start(simCommand, output[1]);
        ::close(output[1]);
        // Its first line is the device.
        char c;
        while (::read(output[0], &c, 1) == 1 && c != '\n')
            m_device += c;
        ::close(output[0]);
        if (m_device.empty())
            throw std::runtime_error("altora-sim told no device");

        m_port = freePort();
        const std::string config = m_folder.file("ser2net.yaml");
        std::string yaml = "connection: &altora\n"
                           "  accepter: telnet(rfc2217),tcp,127.0.0.1,"
                           + std::to_string(m_port) + "\n  connector: serialdev," + m_device
                           + ",115200n81,local\n";
        if (!options.empty())
            yaml += "  options:\n";
        for (const std::string &option : options)
            yaml += "    " + option + "\n";
        writeWholeFile(config, yaml);
        // -n: stay in the foreground; -d: log to standard output (kept in a file).
        m_log = m_folder.file("ser2net.log");
        m_ser2net =
            start({ser2net, "-n", "-d", "-c", config, "-P", m_folder.file("pid")}, -1, m_log);
    }

    ~Ser2netRig()
    {
        killSer2net(SIGTERM);
        stop(m_sim, SIGTERM);
    }

    Ser2netRig(const Ser2netRig &) = delete;
    Ser2netRig &operator=(const Ser2netRig &) = delete;

    std::uint16_t port() const { return m_port; }
    const std::string &device() const { return m_device; }
    std::string log() const { return readWholeFile(m_log).value_or(""); }

    // Ends ser2net at once, as a crash or a pulled network cable on its side would.
    void killSer2net(int signal = SIGKILL) { stop(m_ser2net, signal); }

private:
    static std::uint16_t freePort()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(s, reinterpret_cast<sockaddr *>(&address), length);
        ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &length);
        ::close(s);
        return ntohs(address.sin_port);
    }

    static pid_t start(const std::vector<std::string> &command, int stdoutFd,
                       const std::string &stdoutFile = {})
    {
        std::vector<char *> argv;
        for (const std::string &word : command)
            argv.push_back(const_cast<char *>(word.c_str()));
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid < 0)
            throw std::runtime_error("cannot fork for " + command[0]);
        if (pid == 0) {
            // Only calls that are safe after a fork of a threaded process.
            if (!stdoutFile.empty())
                stdoutFd = ::open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (stdoutFd >= 0) {
                ::dup2(stdoutFd, STDOUT_FILENO);
                ::dup2(stdoutFd, STDERR_FILENO);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }

    static void stop(pid_t &pid, int signal)
    {
        if (pid <= 0)
            return;
        ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }

    TempFolder m_folder;
    pid_t m_sim = -1;
    pid_t m_ser2net = -1;
    std::string m_device;
    std::string m_log;
    std::uint16_t m_port = 0;
};
