// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The network back end against a scripted RFC 2217 server: data both ways, reads and
// writes at their time-outs, and a server that hangs up.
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

// ---- data ------------------------------------------------------------------------

TEST(Rfc2217Link, EveryByteValueCrossesBothWaysWith0xFFDoubledOnTheWire)
{
    Rfc2217TestServer server;
    auto link = LinkTo(server);
    ASSERT_EQ(link.open(0), FT_OK);
    ASSERT_EQ(link.setTimeouts(2000, 2000), FT_OK);
    const Bytes all = AllByteValues();
    std::uint32_t done = 0;
    ASSERT_EQ(link.write(all.data(), 256, done), FT_OK);
    EXPECT_EQ(done, 256u);
    ASSERT_TRUE(server.waitUntil([&](const auto &s) { return s.data().size() >= 256; }));
    EXPECT_EQ(server.data(), all);
    const Bytes raw = server.received();
    EXPECT_EQ(Bytes(raw.end() - 257, raw.end()), Escaped(all));

    server.send(Escaped(all));
    Bytes got(256);
    ASSERT_EQ(link.read(got.data(), 256, done), FT_OK);
    EXPECT_EQ(done, 256u);
    EXPECT_EQ(got, all);
}

// Telnet commands may come anywhere in the data, also cut by the network: the data
// comes out whole, the commands are answered.
TEST(Rfc2217Link, TelnetCommandsInTheMiddleOfDataAreTakenOut)
{
    const Bytes stream{'a', kIac, 241 /* NOP */, 'b',  kIac, kSb,  44,    107,   0x30, kIac,
                       kSe, 'c',  kIac,          kIac, 'd',  kIac, kWill, kEcho, 'e',  kIac,
                       kSb, 44,   106,           kIac, kIac, kIac, kSe,   'f'};
    const Bytes data{'a', 'b', 'c', 0xff, 'd', 'e', 'f'};
    for (const bool pieces : {false, true}) {
        SCOPED_TRACE(pieces ? "byte by byte" : "in one piece");
        Rfc2217TestServer server;
        auto link = LinkTo(server);
        ASSERT_EQ(link.open(0), FT_OK);
        ASSERT_EQ(link.setTimeouts(3000, 3000), FT_OK);
        std::thread sender([&] {
            if (!pieces)
                return server.send(stream);
            for (const std::uint8_t b : stream) {
                server.send({b});
                std::this_thread::sleep_for(1ms);
            }
        });
        Bytes got(data.size());
        std::uint32_t done = 0;
        EXPECT_EQ(link.read(got.data(), std::uint32_t(got.size()), done), FT_OK);
        sender.join();
        EXPECT_EQ(got, data);
        ASSERT_TRUE(server.waitUntil([](const auto &s) {
            return Contains(s.received(), {kIac, kDont, kEcho});
        }));
    }
}

TEST(Rfc2217Link, ReadWaitsForTheWholeCountOrTheTimeOut)
{
    Rfc2217TestServer server;
    auto link = LinkTo(server);
    ASSERT_EQ(link.open(0), FT_OK);
    ASSERT_EQ(link.setTimeouts(300, 300), FT_OK);
    std::uint8_t buffer[5] = {};
    std::uint32_t got = 0;

    server.send({1, 2, 3});
    auto start = Clock::now();
    ASSERT_EQ(link.read(buffer, 5, got), FT_OK);
    EXPECT_EQ(got, 3u);
    EXPECT_GE(Since(start), 290ms);

    // Pieces arriving apart complete one read.
    std::thread sender([&] {
        server.send({4, 5});
        std::this_thread::sleep_for(50ms);
        server.send({6, 7, 8});
    });
    ASSERT_EQ(link.read(buffer, 5, got), FT_OK);
    sender.join();
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(Bytes(buffer, buffer + 5), (Bytes{4, 5, 6, 7, 8}));

    // A stopping worker does not wait out the time-out.
    ASSERT_EQ(link.setTimeouts(5000, 5000), FT_OK);
    std::thread interrupter([&] {
        std::this_thread::sleep_for(50ms);
        link.interruptReads(true);
    });
    start = Clock::now();
    ASSERT_EQ(link.read(buffer, 5, got), FT_OK);
    interrupter.join();
    EXPECT_EQ(got, 0u);
    EXPECT_LT(Since(start), 2000ms);
    link.interruptReads(false);
    ASSERT_EQ(link.setTimeouts(0, 0), FT_OK);
    ASSERT_EQ(link.read(buffer, 5, got), FT_OK); // a time-out of 0: what is there now
    EXPECT_EQ(got, 0u);
}

TEST(Rfc2217Link, PurgeDropsWhatWasReceivedButNotAFrameJustWritten)
{
    Rfc2217TestServer server;
    auto link = LinkTo(server);
    ASSERT_EQ(link.open(0), FT_OK);
    ASSERT_EQ(link.setTimeouts(1000, 1000), FT_OK);
    server.send({'o', 'l', 'd'});
    std::uint8_t buffer[3] = {};
    std::uint32_t done = 0;
    ASSERT_EQ(link.read(buffer, 1, done), FT_OK);
    ASSERT_EQ(done, 1u);
    std::this_thread::sleep_for(50ms);
    const Bytes key{0x55, 0x55, 0x55, 0x01, 0x12, 0x12};
    ASSERT_EQ(link.write(key.data(), 6, done), FT_OK);
    ASSERT_EQ(link.purge(FT_PURGE_RX | FT_PURGE_TX), FT_OK);
    server.send({'n', 'e', 'w'});
    ASSERT_EQ(link.read(buffer, 3, done), FT_OK);
    EXPECT_EQ(Bytes(buffer, buffer + done), (Bytes{'n', 'e', 'w'}));
    ASSERT_TRUE(server.waitUntil([&](const auto &s) { return s.data() == key; }));
    EXPECT_EQ(server.commands(), (std::vector<Bytes>{{12, 1}}));
}

// A key frame from the window and the poll's purge, query and read from the worker at the
// same time: every frame reaches the server whole.
TEST(Rfc2217Link, ConcurrentWriterAndPollerKeepFramesWhole)
{
    Rfc2217TestServer server;
    auto link = LinkTo(server);
    ASSERT_EQ(link.open(0), FT_OK);
    ASSERT_EQ(link.setTimeouts(5, 1000), FT_OK);
    constexpr int kFrames = 300;
    const Bytes key{0x55, 0x55, 0x55, 0x01, 0xff, 0xff};
    const Bytes query{0x55, 0x55, 0x55, 0x01, 0x80, 0x80};
    std::thread window([&] {
        for (int i = 0; i < kFrames; ++i) {
            std::uint32_t done = 0;
            EXPECT_EQ(link.write(key.data(), 6, done), FT_OK);
            EXPECT_EQ(done, 6u);
        }
    });
    std::thread poller([&] {
        for (int i = 0; i < kFrames; ++i) {
            std::uint32_t done = 0;
            std::uint8_t answer[4];
            EXPECT_EQ(link.purge(FT_PURGE_RX | FT_PURGE_TX), FT_OK);
            EXPECT_EQ(link.write(query.data(), 6, done), FT_OK);
            EXPECT_EQ(link.read(answer, 4, done), FT_OK);
        }
    });
    std::thread talker([&] {
        for (int i = 0; i < kFrames; ++i)
            server.send({'x', kIac, kIac, kIac, 241});
    });
    window.join();
    poller.join();
    talker.join();
    ASSERT_TRUE(server.waitUntil([](const auto &s) { return s.data().size() >= 2 * kFrames * 6; }));
    const Bytes data = server.data();
    ASSERT_EQ(data.size(), std::size_t(2 * kFrames * 6));
    int keys = 0;
    for (std::size_t at = 0; at < data.size(); at += 6) {
        const Bytes frame(data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at) + 6);
        ASSERT_TRUE(frame == key || frame == query) << "frame at " << at;
        keys += frame == key;
    }
    EXPECT_EQ(keys, kFrames);
    EXPECT_EQ(server.commands().size(), std::size_t(kFrames));
}

// A server that takes nothing for a while cuts a write at its time-out; what went and
// what follows still make one well-formed stream.
TEST(Rfc2217Link, AWriteCutByItsTimeOutLeavesTheStreamWhole)
{
    Rfc2217TestServer server;
    auto link = LinkTo(server);
    ASSERT_EQ(link.open(0), FT_OK);
    ASSERT_EQ(link.setTimeouts(200, 200), FT_OK);
    // More than the sockets hold once doubled on the way (their limits are a few MB).
    // The kernel tends to cut at an even offset; a leading plain byte in every other round
    // puts such a cut in the middle of a doubled 0xFF.
    Bytes lots(8 * 1024 * 1024, 0xff);
    std::size_t total = 0;
    for (int round = 1; round <= 4; ++round) {
        lots[0] = round % 2 ? 0x00 : 0xff;
        SCOPED_TRACE("round " + std::to_string(round));
        server.stopReading();
        std::uint32_t written = 0;
        const auto start = Clock::now();
        ASSERT_EQ(link.write(lots.data(), std::uint32_t(lots.size()), written), FT_OK);
        EXPECT_LT(Since(start), 5000ms); // the time-out, plus doubling 8 MB under a sanitizer
        ASSERT_GT(written, 0u);
        ASSERT_LT(written, lots.size());
        total += written;
        server.resumeReading();
        // Whatever half of a doubled 0xFF was cut goes first, then the command as a command.
        ASSERT_EQ(link.setDtr(), FT_OK);
        ASSERT_TRUE(server.waitUntil(
            [&](const auto &s) { return s.commands().size() == std::size_t(round); }));
        EXPECT_EQ(server.commands(), std::vector<Bytes>(std::size_t(round), Bytes{5, 8}));
        EXPECT_EQ(server.dataSize(), total);
    }
}

// ---- a connection that ends --------------------------------------------------------

// The server hangs up at each step of the connect procedure: the first failing call says
// FT_IO_ERROR (or the open fails), and nothing waits for long.
TEST(Rfc2217Link, AServerHangingUpAtAnyStepGivesAnIoErrorNotAHang)
{
    for (int step = -1; step <= int(kConnectCommands.size()); ++step) {
        SCOPED_TRACE("hang-up after command " + std::to_string(step));
        Behaviour behaviour;
        behaviour.hangUpOnAccept = step < 0;
        behaviour.hangUpAfterCommands = step;
        Rfc2217TestServer server(behaviour);
        auto link = LinkTo(server);
        const auto start = Clock::now();
        const FT_STATUS opened = link.open(0);
        if (step < 0) {
            EXPECT_EQ(opened, FT_DEVICE_NOT_OPENED);
            EXPECT_FALSE(link.isOpen());
            continue;
        }
        // Right after agreeing, the hang-up may be seen by the open or by the next call.
        if (step == 0 && opened == FT_DEVICE_NOT_OPENED)
            continue;
        ASSERT_EQ(opened, FT_OK);
        std::vector<FT_STATUS> statuses = ConnectSequence(link);
        // Then a poll exchange, as the worker would make it.
        const Bytes query{0x55, 0x55, 0x55, 0x01, 0x80, 0x80};
        std::uint32_t done = 0;
        std::uint8_t answer[8];
        statuses.push_back(link.purge(FT_PURGE_RX | FT_PURGE_TX));
        statuses.push_back(link.write(query.data(), 6, done));
        statuses.push_back(link.read(answer, 8, done));
        const auto failed =
            std::find_if(statuses.begin(), statuses.end(), [](FT_STATUS s) { return s != FT_OK; });
        ASSERT_NE(failed, statuses.end());
        EXPECT_EQ(*failed, FT_IO_ERROR);
        // The poll exchange at the end fails whatever step the hang-up came at.
        EXPECT_EQ(statuses.back(), FT_IO_ERROR);
        EXPECT_LT(Since(start), 3000ms);
        EXPECT_EQ(link.close(), FT_OK);
    }
}

TEST(Rfc2217Link, HangUpDuringAReadEndsItAfterTheDataThatCameFirst)
{
    Rfc2217TestServer server;
    auto link = LinkTo(server);
    ASSERT_EQ(link.open(0), FT_OK);
    ASSERT_EQ(link.setTimeouts(10000, 10000), FT_OK);
    std::thread ender([&] {
        std::this_thread::sleep_for(100ms);
        server.send({1, 2, 3});
        server.hangUp();
    });
    std::uint8_t buffer[10] = {};
    std::uint32_t got = 0;
    const auto start = Clock::now();
    // Asks for two first: what arrived before the hang-up is handed out.
    EXPECT_EQ(link.read(buffer, 2, got), FT_OK);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(link.read(buffer, 10, got), FT_IO_ERROR);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(buffer[0], 3);
    ender.join();
    EXPECT_LT(Since(start), 3000ms);
    std::uint32_t done = 0;
    EXPECT_EQ(link.write(buffer, 1, done), FT_IO_ERROR);
    EXPECT_EQ(link.setDtr(), FT_IO_ERROR);
    EXPECT_EQ(link.purge(FT_PURGE_RX), FT_IO_ERROR);
    EXPECT_TRUE(link.isOpen()); // until the terminal closes it
    EXPECT_EQ(link.discardPendingOutput(), FT_OK);
    EXPECT_EQ(link.close(), FT_OK);
    // And a fresh open after the server is back works as the first did.
    ASSERT_EQ(link.open(0), FT_OK);
    EXPECT_EQ(link.setDtr(), FT_OK);
}

TEST(Rfc2217Link, CloseEndsAReadInProgress)
{
    Rfc2217TestServer server;
    auto link = LinkTo(server);
    ASSERT_EQ(link.open(0), FT_OK);
    ASSERT_EQ(link.setTimeouts(10000, 10000), FT_OK);
    std::thread closer([&] {
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(link.close(), FT_OK);
    });
    std::uint8_t buffer[4];
    std::uint32_t got = 0;
    const auto start = Clock::now();
    EXPECT_NE(link.read(buffer, 4, got), FT_OK);
    closer.join();
    EXPECT_LT(Since(start), 3000ms);
    EXPECT_FALSE(link.isOpen());
}
