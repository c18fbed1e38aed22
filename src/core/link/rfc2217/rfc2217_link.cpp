// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/link/rfc2217/rfc2217_link.h"
#include "core/link/diagnostics.h"
#include "core/link/rfc2217/tcp_connect.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

using namespace telnet;

namespace {

// RFC 2217 commands, client to server; the server's replies are these plus 100.
constexpr std::uint8_t kSetBaudRate = 1;
constexpr std::uint8_t kSetDataSize = 2;
constexpr std::uint8_t kSetParity = 3;
constexpr std::uint8_t kSetStopSize = 4;
constexpr std::uint8_t kSetControl = 5;
constexpr std::uint8_t kPurgeData = 12;
constexpr std::uint8_t kReplyOffset = 100;

constexpr std::uint8_t kControlNoFlow = 1;
constexpr std::uint8_t kControlXonXoff = 2;
constexpr std::uint8_t kControlHardware = 3;
constexpr std::uint8_t kControlDtrOn = 8;
constexpr std::uint8_t kControlDtrOff = 9;
constexpr std::uint8_t kControlRtsOn = 11;
constexpr std::uint8_t kControlRtsOff = 12;

constexpr std::uint8_t kPurgeReceive = 1;
constexpr std::uint8_t kPurgeBoth = 3;

constexpr std::uint16_t kFlowRtsCts = 0x0100;
constexpr std::uint16_t kFlowDtrDsr = 0x0200;
constexpr std::uint16_t kFlowXonXoff = 0x0400;

constexpr std::uint32_t kFlagOpened = 1;

using Clock = std::chrono::steady_clock;

int msUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, INT_MAX));
}

} // namespace

Rfc2217Link::Rfc2217Link(Rfc2217Address address)
    : m_address(std::move(address))
{
    m_gate.setWaker([this](int fd) {
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_changed.notify_all();
    });
}

Rfc2217Link::~Rfc2217Link()
{
    close();
}

// ---- device list -----------------------------------------------------------

FT_STATUS Rfc2217Link::createDeviceInfoList(std::uint32_t &count)
{
    count = 1;
    return FT_OK;
}

FT_STATUS Rfc2217Link::deviceInfoDetail(std::uint32_t index, DeviceInfo &info)
{
    if (index != 0)
        return FT_DEVICE_NOT_FOUND;
    info = {};
    info.flags = isOpen() ? kFlagOpened : 0;
    info.serialNumber = m_address.text();
    info.description = "RFC 2217 serial port";
    return FT_OK;
}

// ---- opening and closing ---------------------------------------------------

FT_STATUS Rfc2217Link::open(int deviceIndex)
{
    if (deviceIndex != 0)
        return FT_DEVICE_NOT_FOUND;

    auto seizure = m_gate.seize();
    // One link holds one connection: a handle that is opened again lets the old one go.
    if (seizure.descriptor() >= 0)
        closeLocked(seizure);

    FT_STATUS status = FT_OK;
    const int fd = connectTcp(m_address, kConnectTimeoutMs, status);
    if (fd < 0)
        return status;

    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_input.clear();
        m_broken = false;
        m_serverHeard = false;
        m_textBeforeHeard = false;
        m_comPort = ComPort::Asked;
        m_replyCount.fill(0);
        for (auto &reply : m_lastReply)
            reply.clear();
    }
    m_decoder.reset();
    m_owed.clear();
    m_readTimeoutMs = 0;
    m_writeTimeoutMs = 0;
    seizure.setDescriptor(fd);

    // What we ask for; the answers come to the reader thread.
    const Bytes requests = m_negotiator.start();
    {
        std::lock_guard<std::mutex> writing(m_writeMutex);
        std::size_t sent = 0;
        status = sendLocked(fd, requests.data(), requests.size(),
                            Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs), sent);
        if (status == FT_OK && sent != requests.size())
            status = FT_DEVICE_NOT_OPENED;
    }
    if (status == FT_OK) {
        m_reader = std::thread([this, fd] { readerLoop(fd); });
        std::unique_lock<std::mutex> lock(m_mutex);
        // A port server whose port is taken may still negotiate (ser2net does), then writes
        // a line of text and hangs up: only what it sends once it has read all we asked
        // (the answer to the timing mark) or a word from its port says the port is ours.
        // Text before that is a refusal unless that answer follows: ser2net sends the
        // banner an operator may have set up before it.
        m_changed.wait_for(lock, std::chrono::milliseconds(kNegotiationTimeoutMs),
                           [this] { return m_serverHeard || m_broken; });
        if (m_broken || (m_textBeforeHeard && !m_serverHeard)) {
            status = FT_DEVICE_NOT_OPENED;
            logRefusal();
        }
        // Every Telnet server answers an offer; silence is a raw port, where commands would
        // reach the amplifier as data. A late agreement still counts.
        if (m_comPort == ComPort::Asked)
            m_comPort = ComPort::Refused;
        m_serverHeard = true; // from here on data is data
    } else {
        status = FT_DEVICE_NOT_OPENED;
    }
    if (status != FT_OK)
        closeLocked(seizure);
    return status;
}

// Under m_mutex: what the server said instead of opening its port, for the link log.
void Rfc2217Link::logRefusal() const
{
    Diagnostics::log(DiagnosticCategory::Link, [&] {
        std::string text;
        for (const std::uint8_t c : m_input) {
            if (text.size() >= 80)
                break;
            text += (c >= 0x20 && c < 0x7f) ? char(c) : ' ';
        }
        return m_address.text() + " did not open its port"
               + (text.empty() ? std::string(" (hung up)") : ": \"" + text + '"');
    });
}

FT_STATUS Rfc2217Link::openBySerialNumber(const std::string &serialNumber)
{
    if (serialNumber != m_address.text())
        return FT_DEVICE_NOT_FOUND;
    return open(0);
}

void Rfc2217Link::closeLocked(DescriptorGate::Seizure &seizure)
{
    ::shutdown(seizure.descriptor(), SHUT_RDWR);
    if (m_reader.joinable())
        m_reader.join();
    ::close(seizure.descriptor());
    seizure.setDescriptor(-1);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_input.clear();
    m_broken = false;
}

FT_STATUS Rfc2217Link::close()
{
    auto seizure = m_gate.seize();
    if (seizure.descriptor() < 0)
        return FT_INVALID_HANDLE;
    closeLocked(seizure);
    return FT_OK;
}

bool Rfc2217Link::isOpen() const
{
    return m_gate.isOpen();
}

bool Rfc2217Link::connectionEnded() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_broken;
}

// ---- the reader thread -----------------------------------------------------

void Rfc2217Link::readerLoop(int fd)
{
    std::uint8_t chunk[4096];
    Bytes data;
    std::vector<TelnetEvent> events;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, -1) < 0 && errno != EINTR)
            break;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            break; // closed by the server, reset, or shut down by close()

        data.clear();
        events.clear();
        m_decoder.feed(chunk, std::size_t(n), data, events);
        Bytes answers;
        for (const TelnetEvent &event : events) {
            const Bytes answer = m_negotiator.answer(event);
            answers.insert(answers.end(), answer.begin(), answer.end());
        }
        if (!answers.empty()) {
            std::lock_guard<std::mutex> writing(m_writeMutex);
            std::size_t sent = 0;
            sendLocked(fd, answers.data(), answers.size(),
                       Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs), sent);
            if (sent < answers.size())
                m_owed.insert(m_owed.end(), answers.begin() + std::ptrdiff_t(sent), answers.end());
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const TelnetEvent &event : events)
            handleEvent(event);
        if (!data.empty() && !m_serverHeard)
            m_textBeforeHeard = true;
        m_input.insert(m_input.end(), data.begin(), data.end());
        if (m_input.size() > kMaxBuffered)
            m_input.erase(m_input.begin(),
                          m_input.begin() + std::ptrdiff_t(m_input.size() - kMaxBuffered));
        // A server may send a frame a few bytes at a time: a read waiting for all of it is
        // woken once, not for every piece.
        if (!events.empty() || m_input.size() >= m_readWanted)
            m_changed.notify_all();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_broken = true;
    m_changed.notify_all();
}

// What the calls waiting on m_changed learn from an event; under m_mutex.
void Rfc2217Link::handleEvent(const TelnetEvent &event)
{
    using Kind = TelnetEvent::Kind;
    if (event.option == kOptionTimingMark && (event.kind == Kind::Will || event.kind == Kind::Wont))
        m_serverHeard = true;
    if (event.option != kOptionComPort)
        return;
    if (event.kind == TelnetEvent::Kind::Do)
        m_comPort = ComPort::Agreed;
    else if (event.kind == TelnetEvent::Kind::Dont)
        m_comPort = ComPort::Refused;
    else if (event.kind == TelnetEvent::Kind::Subnegotiation && !event.payload.empty()) {
        m_serverHeard = true; // a notification from its port, or a reply
        const std::uint8_t command = event.payload.front();
        m_lastReply[command].assign(event.payload.begin() + 1, event.payload.end());
        ++m_replyCount[command];
    }
}

// ---- sending ---------------------------------------------------------------

FT_STATUS Rfc2217Link::sendLocked(int fd, const std::uint8_t *bytes, std::size_t count,
                                  Clock::time_point deadline, std::size_t &sent)
{
    sent = 0;
    const auto sendAll = [&](const std::uint8_t *what, std::size_t size,
                             std::size_t &done) -> FT_STATUS {
        done = 0;
        while (done < size) {
            const ssize_t n = ::send(fd, what + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                done += std::size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_broken = true;
                m_changed.notify_all();
                return FT_IO_ERROR;
            }
            if (Clock::now() >= deadline)
                return FT_OK;
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, msUntil(deadline));
        }
        return FT_OK;
    };
    // The rest of a command or an IAC IAC that an earlier time-out cut goes first, or the
    // server would read what follows as part of it.
    if (!m_owed.empty()) {
        std::size_t done = 0;
        const FT_STATUS status = sendAll(m_owed.data(), m_owed.size(), done);
        m_owed.erase(m_owed.begin(), m_owed.begin() + std::ptrdiff_t(done));
        if (status != FT_OK || !m_owed.empty())
            return status;
    }
    return sendAll(bytes, count, sent);
}

FT_STATUS Rfc2217Link::sendCommand(int fd, std::uint8_t command, const Bytes &value)
{
    Bytes bytes{kIac, kSb, kOptionComPort, command};
    for (const std::uint8_t b : value) {
        bytes.push_back(b);
        if (b == kIac)
            bytes.push_back(kIac);
    }
    bytes.push_back(kIac);
    bytes.push_back(kSe);
    std::lock_guard<std::mutex> writing(m_writeMutex);
    std::size_t sent = 0;
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs + m_writeTimeoutMs.load());
    const FT_STATUS status = sendLocked(fd, bytes.data(), bytes.size(), deadline, sent);
    if (status != FT_OK)
        return status;
    if (sent < bytes.size()) {
        // The server takes nothing more: keep the stream whole for a later call, but say so.
        m_owed.insert(m_owed.end(), bytes.begin() + std::ptrdiff_t(sent), bytes.end());
        return FT_IO_ERROR;
    }
    return FT_OK;
}

FT_STATUS Rfc2217Link::setAndCheck(int fd, std::uint8_t command, const Bytes &value,
                                   FT_STATUS mismatch)
{
    const std::uint8_t reply = command + kReplyOffset;
    std::uint32_t before;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_comPort == ComPort::Refused)
            return FT_NOT_SUPPORTED;
        before = m_replyCount[reply];
    }
    if (const FT_STATUS status = sendCommand(fd, command, value); status != FT_OK)
        return status;
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool answered = m_changed.wait_for(lock, std::chrono::milliseconds(kReplyTimeoutMs), [&] {
        return m_replyCount[reply] != before || m_broken || m_gate.seizing();
    });
    if (m_gate.seizing())
        return FT_INVALID_HANDLE;
    if (m_replyCount[reply] != before)
        return m_lastReply[reply] == value ? FT_OK : mismatch;
    if (m_broken)
        return FT_IO_ERROR;
    (void)answered; // no reply: servers need not send one
    return FT_OK;
}

// ---- configuration ---------------------------------------------------------

FT_STATUS Rfc2217Link::resetDevice()
{
    return onConnection([&](int fd) -> FT_STATUS {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_input.clear();
            if (m_comPort == ComPort::Refused)
                return FT_OK;
        }
        return sendCommand(fd, kPurgeData, {kPurgeBoth});
    });
}

FT_STATUS Rfc2217Link::setBaudRate(std::uint32_t baud)
{
    return onConnection([&](int fd) -> FT_STATUS {
        if (baud == 0) // 0 would ask the server for its rate instead of setting one
            return FT_INVALID_BAUD_RATE;
        return setAndCheck(fd, kSetBaudRate,
                           {std::uint8_t(baud >> 24), std::uint8_t(baud >> 16),
                            std::uint8_t(baud >> 8), std::uint8_t(baud)},
                           FT_INVALID_BAUD_RATE);
    });
}

FT_STATUS Rfc2217Link::setDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                              std::uint8_t parity)
{
    return onConnection([&](int fd) -> FT_STATUS {
        if (wordLength < 5 || wordLength > 8 || (stopBits != 0 && stopBits != 2) || parity > 4)
            return FT_INVALID_PARAMETER;
        // The driver's parity numbers (none, odd, even, mark, space) are RFC 2217's minus
        // one; its stop bits are 0 for one and 2 for two.
        if (const FT_STATUS status =
                setAndCheck(fd, kSetDataSize, {wordLength}, FT_INVALID_PARAMETER);
            status != FT_OK)
            return status;
        if (const FT_STATUS status =
                setAndCheck(fd, kSetParity, {std::uint8_t(parity + 1)}, FT_INVALID_PARAMETER);
            status != FT_OK)
            return status;
        return setAndCheck(fd, kSetStopSize, {std::uint8_t(stopBits == 2 ? 2 : 1)},
                           FT_INVALID_PARAMETER);
    });
}

// Not checked against the reply: SET-CONTROL also carries DTR and RTS, which are not
// waited for, so a reply seen here may belong to one of them.
FT_STATUS Rfc2217Link::setFlowControl(std::uint16_t flow, std::uint8_t /*xon*/,
                                      std::uint8_t /*xoff*/)
{
    return onConnection([&](int fd) -> FT_STATUS {
        switch (flow) {
        case FT_FLOW_NONE:
            return sendControl(fd, kControlNoFlow);
        case kFlowRtsCts:
            return sendControl(fd, kControlHardware);
        case kFlowXonXoff:
            // The characters stay the server's (RFC 2217 cannot set them).
            return sendControl(fd, kControlXonXoff);
        default:
            return flow == kFlowDtrDsr ? FT_NOT_SUPPORTED : FT_INVALID_PARAMETER;
        }
    });
}

FT_STATUS Rfc2217Link::sendControl(int fd, std::uint8_t value)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_comPort == ComPort::Refused)
            return FT_NOT_SUPPORTED;
    }
    return sendCommand(fd, kSetControl, {value});
}

FT_STATUS Rfc2217Link::setTimeouts(std::uint32_t readMs, std::uint32_t writeMs)
{
    return m_gate.use([&](int) -> FT_STATUS {
        m_readTimeoutMs = readMs;
        m_writeTimeoutMs = writeMs;
        return FT_OK;
    });
}

// ---- modem lines -----------------------------------------------------------

FT_STATUS Rfc2217Link::setDtr()
{
    return onConnection([this](int fd) -> FT_STATUS { return sendControl(fd, kControlDtrOn); });
}
FT_STATUS Rfc2217Link::clearDtr()
{
    return onConnection([this](int fd) -> FT_STATUS { return sendControl(fd, kControlDtrOff); });
}
FT_STATUS Rfc2217Link::setRts()
{
    return onConnection([this](int fd) -> FT_STATUS { return sendControl(fd, kControlRtsOn); });
}
FT_STATUS Rfc2217Link::clearRts()
{
    return onConnection([this](int fd) -> FT_STATUS { return sendControl(fd, kControlRtsOff); });
}

// ---- data ------------------------------------------------------------------

FT_STATUS Rfc2217Link::purge(std::uint32_t mask)
{
    return onConnection([&](int fd) -> FT_STATUS {
        if (mask & FT_PURGE_TX) {
            // Only waits for a frame being written to be whole (see the header).
            std::lock_guard<std::mutex> writing(m_writeMutex);
        }
        if (!(mask & FT_PURGE_RX))
            return FT_OK;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_input.clear();
            if (m_comPort == ComPort::Refused)
                return FT_OK;
        }
        return sendCommand(fd, kPurgeData, {kPurgeReceive});
    });
}

FT_STATUS Rfc2217Link::write(const std::uint8_t *data, std::uint32_t count, std::uint32_t &written)
{
    written = 0;
    return onConnection([&](int fd) -> FT_STATUS {
        if (count > 0 && data == nullptr)
            return FT_INVALID_PARAMETER;
        Bytes escaped;
        escaped.reserve(count + 8);
        for (std::uint32_t i = 0; i < count; ++i) {
            escaped.push_back(data[i]);
            if (data[i] == kIac)
                escaped.push_back(kIac);
        }
        std::lock_guard<std::mutex> writing(m_writeMutex);
        std::size_t sent = 0;
        const FT_STATUS status =
            sendLocked(fd, escaped.data(), escaped.size(),
                       Clock::now() + std::chrono::milliseconds(m_writeTimeoutMs.load()), sent);
        // Count the data bytes that went; a doubled 0xFF cut in half counts as gone and its
        // second half is owed to the next send.
        std::size_t position = 0;
        while (written < count && position < sent) {
            position += data[written] == kIac ? 2 : 1;
            ++written;
        }
        if (position > sent)
            m_owed.push_back(kIac);
        return status;
    });
}

// Not on onConnection: data that arrived before the connection ended is read first.
FT_STATUS Rfc2217Link::read(std::uint8_t *buffer, std::uint32_t count, std::uint32_t &got)
{
    got = 0;
    return m_gate.use([&](int) -> FT_STATUS {
        if (count > 0 && buffer == nullptr)
            return FT_INVALID_PARAMETER;
        const auto deadline = Clock::now() + std::chrono::milliseconds(m_readTimeoutMs.load());
        std::unique_lock<std::mutex> lock(m_mutex);
        m_readWanted = count;
        m_changed.wait_until(lock, deadline, [&] {
            return m_input.size() >= count || m_broken || m_readsInterrupted || m_gate.seizing();
        });
        m_readWanted = 0;
        got = std::uint32_t(std::min<std::size_t>(count, m_input.size()));
        std::copy_n(m_input.begin(), got, buffer);
        m_input.erase(m_input.begin(), m_input.begin() + got);
        if (got < count && m_broken)
            return FT_IO_ERROR;
        if (got < count && m_gate.seizing())
            return FT_INVALID_HANDLE;
        return FT_OK;
    });
}

void Rfc2217Link::interruptReads(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_readsInterrupted = on;
    m_changed.notify_all();
}
