// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The network back end against a scripted RFC 2217 server: the bytes of the negotiation
// and of every command, servers that refuse, stay silent or answer otherwise.
#include "core/link/device_identity.h"
#include "core/link/rfc2217/rfc2217_link.h"
#include "rfc2217_link_test_util.h"
#include "support/rfc2217_test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

using namespace rfc2217_test;
using namespace std::chrono_literals;

// ---- opening -----------------------------------------------------------------

TEST(Rfc2217Link, OpensWithBinaryGoAheadComPortAndRefusesEverythingElse)
{
    Behaviour behaviour;
    // A server that also offers and asks for options a serial port has no use for.
    behaviour.greeting = {kIac, kWill, kEcho, kIac, kDo, kTerminalType, kIac, kDo, kWindowSize};
    Rfc2217TestServer server(behaviour);
    auto link = LinkTo(server);
    ASSERT_EQ(link.open(0), FT_OK);
    EXPECT_TRUE(link.isOpen());
    ASSERT_TRUE(server.waitUntil([](const auto &s) { return s.received().size() >= 27; }));
    std::this_thread::sleep_for(100ms); // nothing more may follow: no answer to an answer
    const Bytes refusals{kIac, kDont, kEcho, kIac, kWont, kTerminalType, kIac, kWont, kWindowSize};
    Bytes expected = kRequests;
    expected.insert(expected.end(), refusals.begin(), refusals.end());
    EXPECT_EQ(server.received(), expected);
    EXPECT_EQ(link.close(), FT_OK);
    EXPECT_FALSE(link.isOpen());
}

TEST(Rfc2217Link, DeviceListHoldsTheServerAsHostAndPort)
{
    Rfc2217TestServer server;
    auto link = LinkTo(server);
    std::uint32_t count = 0;
    ASSERT_EQ(link.createDeviceInfoList(count), FT_OK);
    EXPECT_EQ(count, 1u);
    DeviceInfo info;
    ASSERT_EQ(link.deviceInfoDetail(0, info), FT_OK);
    EXPECT_EQ(info.serialNumber, server.hostPort());
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(link.deviceInfoDetail(1, info), FT_DEVICE_NOT_FOUND);

    // What the connection settings' Acquire reads, and the ID string it then opens by.
    const DeviceIdentity identity = acquireDeviceIdentity(link);
    EXPECT_EQ(identity.result, DeviceIdentity::Result::Found);
    EXPECT_EQ(identity.serialNumber, server.hostPort());

    EXPECT_EQ(link.open(1), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(link.openBySerialNumber("127.0.0.1:1"), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(server.connections(), 0);
    ASSERT_EQ(link.openBySerialNumber(server.hostPort()), FT_OK);
    ASSERT_EQ(link.deviceInfoDetail(0, info), FT_OK);
    EXPECT_EQ(info.flags, 1u); // opened
}

TEST(Rfc2217Link, EveryCallOnTheHandleNeedsAnOpenConnection)
{
    Rfc2217TestServer server;
    auto link = LinkTo(server);
    std::uint8_t byte = 0;
    std::uint32_t done = 0;
    EXPECT_EQ(link.close(), FT_INVALID_HANDLE);
    EXPECT_EQ(link.setBaudRate(115200), FT_INVALID_HANDLE);
    EXPECT_EQ(link.setDataCharacteristics(8, 0, 0), FT_INVALID_HANDLE);
    EXPECT_EQ(link.setFlowControl(0, 0, 0), FT_INVALID_HANDLE);
    EXPECT_EQ(link.setTimeouts(1, 1), FT_INVALID_HANDLE);
    EXPECT_EQ(link.setDtr(), FT_INVALID_HANDLE);
    EXPECT_EQ(link.clearRts(), FT_INVALID_HANDLE);
    EXPECT_EQ(link.purge(FT_PURGE_RX | FT_PURGE_TX), FT_INVALID_HANDLE);
    EXPECT_EQ(link.write(&byte, 1, done), FT_INVALID_HANDLE);
    EXPECT_EQ(link.read(&byte, 1, done), FT_INVALID_HANDLE);
    EXPECT_EQ(link.resetDevice(), FT_INVALID_HANDLE);
}

TEST(Rfc2217Link, RefusedOrBusyServerGivesAStatusAndNoHandle)
{
    std::uint16_t freePort;
    {
        Rfc2217TestServer gone;
        freePort = gone.port();
    }
    Rfc2217Link nobody(Rfc2217Address{"127.0.0.1", freePort, false});
    EXPECT_EQ(nobody.open(0), FT_DEVICE_NOT_FOUND);
    EXPECT_FALSE(nobody.isOpen());

    Rfc2217Link unknownHost(Rfc2217Address{"no-such-host.invalid", 3000, false});
    EXPECT_EQ(unknownHost.open(0), FT_DEVICE_NOT_FOUND);

    // A port server takes one client; the second is hung up on.
    Rfc2217TestServer server;
    auto first = LinkTo(server);
    auto second = LinkTo(server);
    ASSERT_EQ(first.open(0), FT_OK);
    const auto start = Clock::now();
    EXPECT_EQ(second.open(0), FT_DEVICE_NOT_OPENED);
    EXPECT_LT(Since(start), 2 * std::chrono::milliseconds(Rfc2217Link::kReplyTimeoutMs));
    EXPECT_FALSE(second.isOpen());
    EXPECT_TRUE(first.isOpen());
}

// ser2net answers a client of a port in use with its negotiation, a line of text and a
// hang-up. Only the server's answer to what we asked last (or a word from its port) shows a
// live port; anything else is a failed attempt, which the connect procedure repeats.
TEST(Rfc2217Link, OpensOnlyOnALivePort)
{
    const auto busy = [](std::chrono::milliseconds hangUpAfter) {
        Behaviour behaviour;
        behaviour.busyText = "Port already in use\r\n";
        behaviour.busyHangUpAfter = hangUpAfter;
        return behaviour;
    };
    Behaviour hangUp;
    hangUp.hangUpOnAccept = true;
    Behaviour noReplies;
    noReplies.reply = [](std::uint8_t, const Bytes &) { return std::optional<Bytes>(); };
    Behaviour banner; // text before the answers, from a live port
    const std::string welcome = "Welcome to the shack\r\n";
    banner.greeting.assign(welcome.begin(), welcome.end());
    const auto negotiation = std::chrono::milliseconds(Rfc2217Link::kNegotiationTimeoutMs);
    struct OpenCase {
        const char *what;
        Behaviour behaviour;
        FT_STATUS status;
        std::chrono::milliseconds within; // room for a loaded machine included
    };
    const OpenCase cases[] = {
        {"busy, hangs up with the text", busy(0ms), FT_DEVICE_NOT_OPENED, 500ms},
        {"busy, hangs up 50 ms after the text", busy(50ms), FT_DEVICE_NOT_OPENED, 500ms},
        {"busy, hangs up 300 ms after the text", busy(300ms), FT_DEVICE_NOT_OPENED, 800ms},
        {"busy, does not hang up", busy(60s), FT_DEVICE_NOT_OPENED, negotiation + 500ms},
        {"hangs up without a word", hangUp, FT_DEVICE_NOT_OPENED, 500ms},
        {"live port", {}, FT_OK, 500ms},
        {"live port that never answers com-port commands", noReplies, FT_OK, 500ms},
        {"live port with a banner", banner, FT_OK, 500ms},
    };
    for (const OpenCase &c : cases) {
        SCOPED_TRACE(c.what);
        Rfc2217TestServer server(c.behaviour);
        auto link = LinkTo(server);
        const auto start = Clock::now();
        EXPECT_EQ(link.open(0), c.status);
        EXPECT_LT(Since(start), c.within);
        EXPECT_EQ(link.isOpen(), c.status == FT_OK);
        if (c.status == FT_OK)
            EXPECT_EQ(ConnectSequence(link), std::vector<FT_STATUS>(8, FT_OK));
        else
            EXPECT_EQ(link.resetDevice(), FT_INVALID_HANDLE);
    }
}

// ---- commands ------------------------------------------------------------------

TEST(Rfc2217Link, ConnectAndPowerOnSendTheirCommandsInOrder)
{
    Rfc2217TestServer server;
    auto link = LinkTo(server);
    ASSERT_EQ(link.open(0), FT_OK);
    EXPECT_EQ(ConnectSequence(link), std::vector<FT_STATUS>(8, FT_OK));
    // The ON key: DTR low and RTS high for a moment, then back to the connected state.
    EXPECT_EQ(link.clearDtr(), FT_OK);
    EXPECT_EQ(link.setRts(), FT_OK);
    EXPECT_EQ(link.setDtr(), FT_OK);
    EXPECT_EQ(link.clearRts(), FT_OK);
    std::vector<Bytes> expected = kConnectCommands;
    expected.insert(expected.end(), {{5, 9}, {5, 11}, {5, 8}, {5, 12}});
    ASSERT_TRUE(server.waitUntil([&](const auto &s) { return s.commands().size() >= 12; }));
    EXPECT_EQ(server.commands(), expected);
    // The bytes of one command exactly, as RFC 2217 frames it.
    EXPECT_TRUE(Contains(server.received(), {kIac, kSb, 44, 1, 0, 1, 0xc2, 0, kIac, kSe}));
    EXPECT_TRUE(server.data().empty());
}

TEST(Rfc2217Link, EachLineSettingBecomesItsCommand)
{
    struct SettingCase {
        const char *what;
        std::function<FT_STATUS(Link &)> call;
        FT_STATUS status;
        std::vector<Bytes> commands;
    };
    const SettingCase cases[] = {
        {"9600 baud", [](Link &l) { return l.setBaudRate(9600); }, FT_OK, {{1, 0, 0, 0x25, 0x80}}},
        // A value byte 0xFF is doubled inside the command like in data.
        {"255 baud", [](Link &l) { return l.setBaudRate(255); }, FT_OK, {{1, 0, 0, 0, 0xff}}},
        {"0 baud would ask instead of set",
         [](Link &l) { return l.setBaudRate(0); },
         FT_INVALID_BAUD_RATE,
         {}},
        {"7 bits, odd, 2 stop bits",
         [](Link &l) { return l.setDataCharacteristics(7, 2, 1); },
         FT_OK,
         {{2, 7}, {3, 2}, {4, 2}}},
        {"even",
         [](Link &l) { return l.setDataCharacteristics(8, 0, 2); },
         FT_OK,
         {{2, 8}, {3, 3}, {4, 1}}},
        {"mark",
         [](Link &l) { return l.setDataCharacteristics(8, 0, 3); },
         FT_OK,
         {{2, 8}, {3, 4}, {4, 1}}},
        {"space",
         [](Link &l) { return l.setDataCharacteristics(8, 0, 4); },
         FT_OK,
         {{2, 8}, {3, 5}, {4, 1}}},
        {"9 bits",
         [](Link &l) { return l.setDataCharacteristics(9, 0, 0); },
         FT_INVALID_PARAMETER,
         {}},
        {"parity 5",
         [](Link &l) { return l.setDataCharacteristics(8, 0, 5); },
         FT_INVALID_PARAMETER,
         {}},
        {"RTS/CTS", [](Link &l) { return l.setFlowControl(0x0100, 0, 0); }, FT_OK, {{5, 3}}},
        {"XON/XOFF", [](Link &l) { return l.setFlowControl(0x0400, 0x11, 0x13); }, FT_OK, {{5, 2}}},
        {"DTR/DSR", [](Link &l) { return l.setFlowControl(0x0200, 0, 0); }, FT_NOT_SUPPORTED, {}},
        {"purge of what was sent", [](Link &l) { return l.purge(FT_PURGE_TX); }, FT_OK, {}},
        {"purge of what was received",
         [](Link &l) { return l.purge(FT_PURGE_RX); },
         FT_OK,
         {{12, 1}}},
    };
    Rfc2217TestServer server;
    auto link = LinkTo(server);
    ASSERT_EQ(link.open(0), FT_OK);
    std::size_t seen = 0;
    for (const SettingCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(link), c.status);
        // A marker command closes each case, so that what the case sent is known whole.
        ASSERT_EQ(link.setDtr(), FT_OK);
        ASSERT_TRUE(server.waitUntil([&](const auto &s) { return s.commands().size() > seen; }));
        ASSERT_TRUE(server.waitUntil([&](const auto &s) {
            return s.commands().back() == Bytes{5, 8};
        }));
        const auto all = server.commands();
        const std::vector<Bytes> sent(all.begin() + std::ptrdiff_t(seen), all.end() - 1);
        EXPECT_EQ(sent, c.commands);
        seen = all.size();
    }
    EXPECT_TRUE(Contains(server.received(), {kIac, kSb, 44, 1, 0, 0, 0, kIac, kIac, kIac, kSe}));
}

TEST(Rfc2217Link, ALineSettingTheServerDoesNotTakeFails)
{
    Behaviour behaviour;
    behaviour.reply = [](std::uint8_t command, const Bytes &value) -> std::optional<Bytes> {
        if (command == 1)
            return Bytes{0, 0, 0x25, 0x80}; // stays at 9600
        if (command == 2)
            return Bytes{7};
        return value;
    };
    Rfc2217TestServer server(behaviour);
    auto link = LinkTo(server);
    ASSERT_EQ(link.open(0), FT_OK);
    EXPECT_EQ(link.setBaudRate(115200), FT_INVALID_BAUD_RATE);
    EXPECT_EQ(link.setBaudRate(9600), FT_OK);
    EXPECT_EQ(link.setDataCharacteristics(8, 0, 0), FT_INVALID_PARAMETER);
}

// Servers need not answer (one on a pseudo-terminal never answers the modem lines): no
// call waits for more than its short reply time-out, and the connection works.
TEST(Rfc2217Link, ASilentServerCostsOnlyTheReplyTimeOuts)
{
    Behaviour behaviour;
    behaviour.reply = [](std::uint8_t, const Bytes &) { return std::optional<Bytes>(); };
    Rfc2217TestServer server(behaviour);
    auto link = LinkTo(server);
    const auto reply = std::chrono::milliseconds(Rfc2217Link::kReplyTimeoutMs);

    auto start = Clock::now();
    ASSERT_EQ(link.open(0), FT_OK);
    EXPECT_LT(Since(start), 2 * reply);

    // Four commands wait for a reply (baud, size, parity, stop bits); none of the others.
    start = Clock::now();
    EXPECT_EQ(ConnectSequence(link), std::vector<FT_STATUS>(8, FT_OK));
    EXPECT_LT(Since(start), 6 * reply); // four reply time-outs and room for a loaded machine
    start = Clock::now();
    EXPECT_EQ(link.clearDtr(), FT_OK);
    EXPECT_EQ(link.setRts(), FT_OK);
    EXPECT_EQ(link.purge(FT_PURGE_RX | FT_PURGE_TX), FT_OK);
    EXPECT_LT(Since(start), reply);
    ASSERT_TRUE(server.waitUntil([](const auto &s) { return s.commands().size() == 11; }));
    EXPECT_EQ(server.commands(), [] {
        auto all = kConnectCommands;
        all.insert(all.end(), {{5, 9}, {5, 11}, {12, 1}});
        return all;
    }());

    // A read in progress does not wait for any reply either.
    const Bytes frame{0x55, 0x55, 0x55, 0x01, 0x80, 0x80};
    std::uint32_t done = 0;
    ASSERT_EQ(link.write(frame.data(), 6, done), FT_OK);
    server.send({'o', 'k'});
    std::uint8_t answer[2] = {};
    ASSERT_EQ(link.read(answer, 2, done), FT_OK);
    EXPECT_EQ(done, 2u);
    ASSERT_TRUE(server.waitUntil([&](const auto &s) { return s.data() == frame; }));
}

// A server that refuses COM-PORT-OPTION, or a raw TCP port that does not even answer the
// offer, carries data, but cannot set the line: the connect procedure must fail on that
// rather than pretend (and send the commands to the amplifier as data).
TEST(Rfc2217Link, AServerWithoutComPortCannotSetTheLine)
{
    for (const auto answer : {Behaviour::ComPort::Refuse, Behaviour::ComPort::Silent}) {
        SCOPED_TRACE(answer == Behaviour::ComPort::Refuse ? "refused" : "no answer");
        Behaviour behaviour;
        behaviour.comPort = answer;
        Rfc2217TestServer server(behaviour);
        auto link = LinkTo(server);
        const auto start = Clock::now();
        ASSERT_EQ(link.open(0), FT_OK);
        EXPECT_LT(Since(start),
                  std::chrono::milliseconds(Rfc2217Link::kNegotiationTimeoutMs) + 1000ms);
        EXPECT_EQ(link.setBaudRate(115200), FT_NOT_SUPPORTED);
        EXPECT_EQ(link.setDataCharacteristics(8, 0, 0), FT_NOT_SUPPORTED);
        EXPECT_EQ(link.setFlowControl(0, 0, 0), FT_NOT_SUPPORTED);
        EXPECT_EQ(link.setDtr(), FT_NOT_SUPPORTED);
        EXPECT_EQ(link.clearRts(), FT_NOT_SUPPORTED);
        EXPECT_EQ(link.resetDevice(), FT_OK);
        EXPECT_EQ(link.purge(FT_PURGE_RX), FT_OK);
        EXPECT_EQ(link.setTimeouts(500, 500), FT_OK);
        const Bytes frame{1, 2, 3};
        std::uint32_t done = 0;
        ASSERT_EQ(link.write(frame.data(), 3, done), FT_OK);
        ASSERT_TRUE(server.waitUntil([&](const auto &s) { return s.data() == frame; }));
        EXPECT_TRUE(server.commands().empty());
    }
}
