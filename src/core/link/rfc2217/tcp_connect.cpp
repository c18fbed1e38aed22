// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/link/rfc2217/tcp_connect.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Rounds up so that 0.3 ms left becomes 1: rounded down it would be 0, and a poll would end before
// the deadline. A deadline already passed gives 0, never a negative number, which poll would take
// as no time limit at all.
int msUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, INT_MAX));
}

// The result is dropped on purpose to this function: an option the kernel refuses leaves a
// connection that still works, only less well tuned.
void setOption(int fd, int level, int name, int value)
{
    ::setsockopt(fd, level, name, &value, sizeof value);
}

} // namespace

int connectTcp(const Rfc2217Address &address, std::uint32_t timeoutMs, FT_STATUS &status)
{
    int fd = -1;
    // Either IP version will do, and the list is tried in the order getaddrinfo gives. With ipv6
    // set, the host must be a literal address and no name lookup takes place.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (address.ipv6 ? AI_NUMERICHOST : 0);
    addrinfo *found = nullptr;
    const std::string port = std::to_string(address.port);
    // This is the answer for every failure from here on, unless an attempt below times out and
    // changes it.
    status = FT_DEVICE_NOT_FOUND;
    if (::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return -1;

    // One deadline is shared by all the addresses, not started afresh for each, and it is taken
    // once the name is resolved.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
        const int s =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0)
            continue;
        int result = ::connect(s, a->ai_addr, a->ai_addrlen);
        if (result != 0 && errno == EINPROGRESS) {
            // A non-blocking connect goes on in the background. The socket turns writable when it
            // ends, well or badly, so SO_ERROR has to tell which.
            pollfd p{s, POLLOUT, 0};
            int ready;
            do {
                ready = ::poll(&p, 1, msUntil(deadline));
            } while (ready < 0 && errno == EINTR);
            int soError = 0;
            socklen_t length = sizeof soError;
            if (ready == 1 && ::getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &length) == 0) {
                result = soError == 0 ? 0 : -1;
                // The outcome goes into errno, where a direct failure of connect leaves it too, so
                // one test below serves both.
                errno = soError;
            } else {
                result = -1;
                errno = ETIMEDOUT;
            }
        }
        if (result == 0) {
            fd = s;
            break;
        }
        // Nothing answered in time: the server may be there but busy or filtered.
        if (errno == ETIMEDOUT)
            status = FT_DEVICE_NOT_OPENED;
        ::close(s);
        // With the time used up, the addresses left in the list are not tried.
        if (Clock::now() >= deadline)
            break;
    }
    ::freeaddrinfo(found);
    if (fd < 0)
        return -1;

    setOption(fd, IPPROTO_TCP, TCP_NODELAY, 1); // frames of a few bytes, answered at once
    setOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    setOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, 5);
    setOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, 2);
    setOption(fd, IPPROTO_TCP, TCP_KEEPCNT, 3);
    // This value is in milliseconds, while the keep-alive times above are in seconds.
    setOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, 10000);
    status = FT_OK;
    return fd;
}
