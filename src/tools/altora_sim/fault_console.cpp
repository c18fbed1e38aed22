// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "tools/altora_sim/fault_console.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A line longer than this is not a fault text; the client is cut off rather than buffered.
constexpr std::size_t kLongestLine = 1024;
// Counts clients connected at the same time; accept() turns away the next one with an error line.
constexpr std::size_t kMostClients = 16;

// Carries on after a partial write or an interruption and gives up silently on other errors.
// Client sockets are non-blocking, so one that does not read and has a full buffer loses the rest
// of its answer instead of holding up the caller's loop.
void writeAll(int fd, const std::string &text)
{
    const char *data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        left -= std::size_t(n);
    }
}

// Hands each whole line in `pending` to `handle`; false when a line is too long.
template <typename Handle>
bool takeLines(std::string &pending, Handle &&handle)
{
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        handle(line);
    }
    // Only the unfinished rest is measured, after the whole lines have been handled: 1024 bytes
    // without a line end are kept for the next read, 1025 give false.
    return pending.size() <= kLongestLine;
}

} // namespace

FaultConsole::FaultConsole(Handler handler)
    : m_handler(std::move(handler))
{
}

// A listener is open only after listen() has succeeded, so the path removed here is one that this
// object bound itself.
FaultConsole::~FaultConsole()
{
    for (const Client &client : m_clients)
        ::close(client.fd);
    if (m_listener >= 0) {
        ::close(m_listener);
        ::unlink(m_path.c_str());
    }
}

bool FaultConsole::listen(const std::string &path, std::string &error)
{
    sockaddr_un address{};
    // One byte of sun_path stays free for the terminating zero. The copy below does not write it;
    // it comes from the zeroed address.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        error = "the control socket's path must have 1 to "
                + std::to_string(sizeof address.sun_path - 1) + " characters";
        return false;
    }
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link is refused even when it leads to a
    // socket.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = path + " exists and is not a socket; not replaced";
            return false;
        }
        ::unlink(path.c_str());
    }
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listener < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    // Faults break the amplifier's link: only this user may order them.
    const mode_t old = ::umask(0077);
    const int bound = ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::umask(old);
    if (bound != 0 || ::listen(m_listener, 4) != 0) {
        // The text is built before the close, which could change errno.
        error = "cannot listen on " + path + ": " + std::strerror(errno);
        ::close(m_listener);
        // Back to -1, so that addPollFds() leaves the listener out and the destructor does not
        // remove the path.
        m_listener = -1;
        return false;
    }
    m_path = path;
    return true;
}

void FaultConsole::watchStandardInput()
{
    m_stdin = true;
}

// Call it anew before each poll: serve() can add and drop clients and end standard input, which
// makes an older list stale.
void FaultConsole::addPollFds(std::vector<pollfd> &fds) const
{
    if (m_stdin)
        fds.push_back({STDIN_FILENO, POLLIN, 0});
    if (m_listener >= 0)
        fds.push_back({m_listener, POLLIN, 0});
    for (const Client &client : m_clients)
        fds.push_back({client.fd, POLLIN, 0});
}

void FaultConsole::accept()
{
    const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return;
    // The surplus client is accepted first and then closed; left in the queue, it would make
    // poll() report the listener again and again.
    if (m_clients.size() >= kMostClients) {
        writeAll(fd, "error: too many clients\n");
        ::close(fd);
        return;
    }
    m_clients.push_back({fd, {}});
}

bool FaultConsole::readFrom(Client &client)
{
    char buffer[512];
    const ssize_t n = ::read(client.fd, buffer, sizeof buffer);
    // Nothing to read just now is no reason to drop the client.
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    // At 0 the other side has closed; a last line without its line end is not handled.
    if (n <= 0)
        return false;
    // One read takes at most 512 bytes, so a line may arrive in pieces that gather in pending
    // until its line end comes.
    client.pending.append(buffer, std::size_t(n));
    const bool fits = takeLines(client.pending, [&](const std::string &line) {
        writeAll(client.fd, m_handler(line) + "\n");
    });
    if (!fits)
        writeAll(client.fd, "error: line too long\n");
    return fits;
}

// The list may hold descriptors of the caller's own, such as the pty and the stop pipe in
// PtyBridge::run(). They match no client and are passed over.
void FaultConsole::serve(const std::vector<pollfd> &fds)
{
    // Finished clients are closed only after the loop, so a descriptor number in fds keeps its
    // meaning for the whole pass.
    std::vector<int> done;
    for (const pollfd &p : fds) {
        if (p.revents == 0)
            continue;
        if (m_stdin && p.fd == STDIN_FILENO) {
            char buffer[512];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            // An error other than an interruption counts as the end too, such as the EIO that a
            // background process gets from its terminal while SIGTTIN is ignored.
            if (n <= 0 && !(n < 0 && errno == EINTR)) {
                m_stdin = false; // ended: the program goes on without it
                continue;
            }
            if (n > 0)
                m_stdinPending.append(buffer, std::size_t(n));
            if (!takeLines(m_stdinPending, [&](const std::string &line) {
                    writeAll(STDOUT_FILENO, m_handler(line) + "\n");
                })) {
                // Unlike a client, standard input is not cut off: the text gathered so far is
                // dropped and reading goes on.
                writeAll(STDOUT_FILENO, "error: line too long\n");
                m_stdinPending.clear();
            }
        } else if (p.fd == m_listener) {
            accept();
        } else {
            auto it = std::find_if(m_clients.begin(), m_clients.end(),
                                   [&](const Client &c) { return c.fd == p.fd; });
            if (it != m_clients.end() && !readFrom(*it))
                done.push_back(it->fd);
        }
    }
    for (int fd : done) {
        ::close(fd);
        std::erase_if(m_clients, [fd](const Client &c) { return c.fd == fd; });
    }
}
