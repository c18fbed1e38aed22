// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The network back end of Link: a serial port on another machine, served over TCP by an
// RFC 2217 server (ser2net), addressed as rfc2217://host:port (rfc2217_address.h).
//
// Behaviour in short
// - The device list holds one device, whose serial string is "host:port"; open(0) and
//   openBySerialNumber("host:port") open it, anything else is FT_DEVICE_NOT_FOUND.
// - Open: a TCP connect bounded by kConnectTimeoutMs. A refused or unreachable server gives
//   FT_DEVICE_NOT_FOUND, one that does not answer in time FT_DEVICE_NOT_OPENED. Then Telnet
//   option negotiation: BINARY and SUPPRESS-GO-AHEAD both ways, and COM-PORT-OPTION offered
//   by us (IAC WILL 44); every other option the server offers or asks for is refused. Last
//   comes DO TIMING-MARK. Open waits at most kNegotiationTimeoutMs for the server's answer to
//   the mark (or a com-port notification from its port): ser2net answers it only once it has
//   opened the serial port, and answers a port in use with its negotiation, a line of text
//   and a hang-up. A hang-up before that answer, or text and no answer within the time,
//   gives FT_DEVICE_NOT_OPENED, so the connect procedure tries again (text the answer
//   follows is a banner). A server that refuses COM-PORT-OPTION, or does not answer
//   at all (a raw TCP port, which no Telnet server is), opens, but line settings and modem
//   lines then report FT_NOT_SUPPORTED and the connect procedure fails on them as it must
//   (see link.h): the amplifier behind it could not be set up or switched on.
// - Line settings become SET-BAUDRATE, SET-DATASIZE, SET-PARITY, SET-STOPSIZE and
//   SET-CONTROL. All but SET-CONTROL wait at most kReplyTimeoutMs for the server's reply:
//   servers need not answer, so no reply is success; a reply with another value than asked
//   means the port runs otherwise and gives FT_INVALID_BAUD_RATE or FT_INVALID_PARAMETER.
//   SET-CONTROL carries the modem lines too, so its replies cannot be told apart.
// - resetDevice: PURGE-DATA of both of the server's buffers and the data buffered here.
// - Modem lines are SET-CONTROL DTR/RTS ON/OFF, sent without waiting for a reply: a server
//   on a pseudo-terminal never answers them, and a wait would stretch the power-on pulse.
//   TCP keeps them in order with everything else we send.
// - Purge of the receive side: PURGE-DATA 1 to the server and the data buffered here. The
//   transmit side is never purged at the server: a key frame written by another thread just
//   before a poll's purge would be lost, and what we sent is on its way anyway.
// - Data: 0xFF is doubled on the way out; on the way in, a reader thread takes Telnet
//   commands out of the data, answers negotiations and keeps the com-port replies, so a
//   reply never waits for a read and a read never waits for a reply. Reads and writes wait
//   for the whole count or their time-out (FT_OK with the count done). A connection that
//   ended (closed, reset, keep-alive failed) gives FT_IO_ERROR from every call that uses it
//   once the data that arrived before is read, and wakes a read waiting at that moment.
//   What arrives while nobody reads is kept up to kMaxBuffered bytes, oldest dropped first.
// - Keep-alive probes and a TCP user time-out notice a peer that vanished without closing
//   (a cable pulled, a machine switched off) within about ten seconds.
#pragma once

#include "core/link/descriptor_gate.h"
#include "core/link/link.h"
#include "core/link/rfc2217/rfc2217_address.h"
#include "core/link/rfc2217/telnet_decoder.h"
#include "core/link/rfc2217/telnet_negotiator.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class Rfc2217Link : public Link
{
public:
    static constexpr std::uint32_t kConnectTimeoutMs = 3000;
    static constexpr std::uint32_t kNegotiationTimeoutMs = 2000;
    static constexpr std::uint32_t kReplyTimeoutMs = 500;
    // A serial line far faster than ours fills this in a fraction of a second.
    static constexpr std::size_t kMaxBuffered = 64 * 1024;

    explicit Rfc2217Link(Rfc2217Address address);
    ~Rfc2217Link() override;

    Rfc2217Link(const Rfc2217Link &) = delete;
    Rfc2217Link &operator=(const Rfc2217Link &) = delete;

    const Rfc2217Address &address() const { return m_address; }

    FT_STATUS createDeviceInfoList(std::uint32_t &count) override;
    FT_STATUS deviceInfoDetail(std::uint32_t index, DeviceInfo &info) override;

    FT_STATUS open(int deviceIndex) override;
    FT_STATUS openBySerialNumber(const std::string &serialNumber) override;
    FT_STATUS close() override;
    bool isOpen() const override;

    FT_STATUS resetDevice() override;
    FT_STATUS setBaudRate(std::uint32_t baud) override;
    FT_STATUS setDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                     std::uint8_t parity) override;
    FT_STATUS setFlowControl(std::uint16_t flow, std::uint8_t xon, std::uint8_t xoff) override;
    FT_STATUS setTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override;

    FT_STATUS setDtr() override;
    FT_STATUS clearDtr() override;
    FT_STATUS setRts() override;
    FT_STATUS clearRts() override;

    FT_STATUS purge(std::uint32_t mask) override;
    FT_STATUS write(const std::uint8_t *data, std::uint32_t count, std::uint32_t &written) override;
    FT_STATUS read(std::uint8_t *buffer, std::uint32_t count, std::uint32_t &got) override;
    void interruptReads(bool on) override;

private:
    using Clock = std::chrono::steady_clock;
    using Bytes = std::vector<std::uint8_t>;

    enum class ComPort { Asked, Agreed, Refused };

    void readerLoop(int fd);
    void handleEvent(const TelnetEvent &event);
    void logRefusal() const;

    // A call on the open connection: `call(fd)` runs with the descriptor held, unless the
    // connection is closed (FT_INVALID_HANDLE) or has ended (FT_IO_ERROR).
    template <typename Call>
    FT_STATUS onConnection(Call &&call)
    {
        return m_gate.use([&](int fd) -> FT_STATUS {
            if (connectionEnded())
                return FT_IO_ERROR;
            return call(fd);
        });
    }
    bool connectionEnded() const;

    // Sends bytes as they are (already escaped), under m_writeMutex, until the deadline;
    // `sent` counts the bytes that went. Bytes owed from an earlier cut go first.
    FT_STATUS sendLocked(int fd, const std::uint8_t *bytes, std::size_t count,
                         Clock::time_point deadline, std::size_t &sent);
    FT_STATUS sendCommand(int fd, std::uint8_t command, const Bytes &value);
    // Sends the command and waits up to kReplyTimeoutMs for its reply, which it checks
    // against `value` (a different value gives `mismatch`).
    FT_STATUS setAndCheck(int fd, std::uint8_t command, const Bytes &value, FT_STATUS mismatch);
    FT_STATUS sendControl(int fd, std::uint8_t value); // SET-CONTROL, not waited for
    void closeLocked(DescriptorGate::Seizure &seizure);

    const Rfc2217Address m_address;

    // The connection's socket. A seizure (open, close) shuts it down and wakes every call
    // waiting on m_changed, so none waits out its time-out.
    DescriptorGate m_gate;
    std::thread m_reader;

    // One frame at a time on the wire, and the reader thread's negotiation answers
    // never inside one.
    std::mutex m_writeMutex;
    // Guarded by m_writeMutex: the rest of a command or of an IAC IAC that a time-out cut.
    Bytes m_owed;

    mutable std::mutex m_mutex; // guards what the reader thread shares, below
    std::condition_variable m_changed;
    std::deque<std::uint8_t> m_input;
    std::size_t m_readWanted = 0; // what the read in progress waits for
    bool m_broken = false;
    // The open's evidence: the server has read our requests, or its port has spoken...
    bool m_serverHeard = false;
    // Text came first: a port server whose port is taken, unless the answer follows (a banner).
    bool m_textBeforeHeard = false;
    ComPort m_comPort = ComPort::Asked;
    std::array<std::uint32_t, 256> m_replyCount{}; // per reply command
    std::array<Bytes, 256> m_lastReply;            // per reply command
    std::atomic<bool> m_readsInterrupted{false};

    // The reader thread's own.
    TelnetDecoder m_decoder;
    TelnetNegotiator m_negotiator;

    std::atomic<std::uint32_t> m_readTimeoutMs{0};
    std::atomic<std::uint32_t> m_writeTimeoutMs{0};
};
