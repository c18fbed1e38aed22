// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "tools/altora_sim/pty_bridge.h"
#include "tools/altora_sim/fault_console.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

std::uint32_t baudOf(speed_t speed)
{
    static const struct {
        speed_t code;
        std::uint32_t baud;
    } speeds[] = {{B1200, 1200},     {B2400, 2400},     {B4800, 4800},    {B9600, 9600},
                  {B19200, 19200},   {B38400, 38400},   {B57600, 57600},  {B115200, 115200},
                  {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
    for (const auto &s : speeds) {
        if (s.code == speed)
            return s.baud;
    }
    return 0;
}

// How long the answer side waits for the amplifier's first byte before looking at the
// stop flag again.
constexpr std::uint32_t kAnswerWaitMs = 50;

} // namespace

PtyBridge::PtyBridge(std::unique_ptr<Link> amplifier)
    : m_amplifier(std::move(amplifier))
{
    openPty();
    applyLineSettings();
}

void PtyBridge::openPty()
{
    std::lock_guard lock(m_ptyMutex);
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        fail("posix_openpt");
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        fail("unlockpt");
    char name[128];
    if (::ptsname_r(m_master, name, sizeof name) != 0)
        fail("ptsname");
    m_devicePath = name;
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0)
        fail(name);

    // Raw at the amplifier's own line settings until a program sets others. Without this
    // the pty would echo the amplifier's answers back to it as if they had been sent.
    termios settings{};
    if (::tcgetattr(m_slave, &settings) != 0)
        fail("tcgetattr");
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B115200);
    ::cfsetospeed(&settings, B115200);
    settings.c_cflag |= CLOCAL | CREAD;
    if (::tcsetattr(m_slave, TCSANOW, &settings) != 0)
        fail("tcsetattr");

    // A full pty (nobody reading) drops answers, as a serial line does, instead of
    // blocking the amplifier.
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

void PtyBridge::closePty()
{
    std::lock_guard lock(m_ptyMutex);
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_slave = m_master = -1;
}

PtyBridge::~PtyBridge()
{
    m_stop = true;
    if (m_answers.joinable())
        m_answers.join();
    m_amplifier->close();
    closePty();
}

void PtyBridge::applyLineSettings()
{
    termios settings{};
    if (::tcgetattr(m_slave, &settings) != 0)
        return;
    if (m_haveSettings && std::memcmp(&settings, &m_lastSettings, sizeof settings) == 0)
        return;
    m_lastSettings = settings;
    m_haveSettings = true;
    m_amplifier->setBaudRate(baudOf(::cfgetospeed(&settings)));
    const std::uint8_t bits = (settings.c_cflag & CSIZE) == CS8 ? FT_BITS_8 : 7;
    const std::uint8_t stop = (settings.c_cflag & CSTOPB) ? 2 : FT_STOP_BITS_1;
    const std::uint8_t parity =
        (settings.c_cflag & PARENB) ? ((settings.c_cflag & PARODD) ? 1 : 2) : FT_PARITY_NONE;
    m_amplifier->setDataCharacteristics(bits, stop, parity);
}

void PtyBridge::writeToPty(const std::uint8_t *data, std::size_t count)
{
    std::lock_guard lock(m_ptyMutex);
    if (m_master < 0)
        return; // unplugged: the answer goes nowhere
    while (count > 0) {
        const ssize_t n = ::write(m_master, data, count);
        if (n > 0) {
            data += n;
            count -= std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return; // full or gone: the rest is lost on the line
        }
    }
}

void PtyBridge::forwardAnswers()
{
    std::uint8_t buffer[4096];
    while (!m_stop) {
        // Wait for the first byte, then take whatever else has arrived by now: the
        // bytes leave as soon as the amplifier's wire delivers them.
        std::uint32_t got = 0;
        m_amplifier->setTimeouts(kAnswerWaitMs, kAnswerWaitMs);
        if (m_amplifier->read(buffer, 1, got) != FT_OK || got == 0)
            continue;
        std::uint32_t more = 0;
        m_amplifier->setTimeouts(0, kAnswerWaitMs);
        m_amplifier->read(buffer + 1, sizeof buffer - 1, more);
        writeToPty(buffer, 1 + more);
    }
}

bool PtyBridge::stayAway(std::uint32_t seconds, int stopFd, FaultConsole *console)
{
    using Clock = std::chrono::steady_clock;
    const auto back = Clock::now() + std::chrono::seconds(seconds);
    for (auto now = Clock::now(); now < back; now = Clock::now()) {
        std::vector<pollfd> fds{{stopFd, POLLIN, 0}};
        if (console)
            console->addPollFds(fds);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(back - now);
        if (::poll(fds.data(), fds.size(), int(left.count()) + 1) < 0 && errno != EINTR)
            return false;
        if (fds[0].revents != 0)
            return false;
        if (console)
            console->serve(fds);
    }
    return true;
}

void PtyBridge::run(int stopFd, FaultConsole *console)
{
    m_answers = std::thread([this] { forwardAnswers(); });
    std::uint8_t buffer[4096];
    std::vector<pollfd> fds;
    for (;;) {
        if (const std::uint32_t seconds = m_vanishSeconds.exchange(0); seconds > 0) {
            closePty();
            if (onGone)
                onGone();
            const bool goOn = stayAway(seconds, stopFd, console);
            // What was on its way to or from the unplugged device is lost with it.
            m_amplifier->purge(FT_PURGE_RX | FT_PURGE_TX);
            openPty();
            if (onBack)
                onBack(m_devicePath);
            if (!goOn)
                break;
        }
        fds.assign({{m_master, POLLIN, 0}, {stopFd, POLLIN, 0}});
        if (console)
            console->addPollFds(fds);
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents != 0)
            break;
        if (console)
            console->serve(fds);
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                // The program sets its line before it writes; what it wrote went out
                // at the settings in force now.
                applyLineSettings();
                std::uint32_t written = 0;
                m_amplifier->write(buffer, std::uint32_t(n), written);
            }
        } else if (fds[0].revents & (POLLERR | POLLHUP)) {
            // Cannot happen while the slave side is held open; avoid spinning if it does.
            ::usleep(10000);
        }
    }
    m_stop = true;
    m_answers.join();
}
