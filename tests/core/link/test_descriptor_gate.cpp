// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The descriptor gate of the link back ends: calls on several threads racing a close and a
// reopen never run on a closed or replaced descriptor, and a close does not wait for a call
// that waits. Run by the ThreadSanitizer build too, where `current` below is the witness: it
// is a plain int, written under the seizure and read under use(), so a gate that let the two
// overlap is a reported data race.
#include "core/link/descriptor_gate.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(DescriptorGate, CallsRacingACloseAndAReopenNeverRunOnAStaleDescriptor)
{
    DescriptorGate gate;
    int current = -1; // the open descriptor as the opener left it; see the file's comment
    std::atomic<bool> done{false};
    std::atomic<int> ran{0};
    std::atomic<int> turnedAway{0};
    std::atomic<int> stale{0};

    const auto caller = [&](bool waits) {
        while (!done) {
            const FT_STATUS status = gate.use([&](int fd) {
                if (fd != current || ::fcntl(fd, F_GETFD) < 0 || ::write(fd, "x", 1) != 1)
                    ++stale;
                if (waits) {
                    // A read with a long time-out: the seizure must cut it short.
                    pollfd wake{gate.wakeDescriptor(), POLLIN, 0};
                    ::poll(&wake, 1, 10000);
                }
                ++ran;
                return FT_OK;
            });
            if (status == FT_INVALID_HANDLE) {
                ++turnedAway;
                std::this_thread::sleep_for(100us); // as a worker waits before its next try
            } else
                EXPECT_EQ(status, FT_OK);
        }
    };
    std::vector<std::thread> callers;
    for (const bool waits : {false, false, true})
        callers.emplace_back(caller, waits);

    const auto start = Clock::now();
    for (int round = 0; round < 150; ++round) {
        const int before = ran;
        {
            auto seizure = gate.seize();
            if (seizure.descriptor() >= 0)
                ::close(seizure.descriptor());
            // Every third round ends closed, as a disconnect leaves the link.
            const int fd = round % 3 == 2 ? -1 : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            seizure.setDescriptor(fd);
            current = fd;
        }
        // Lets the callers in before the next seizure, so that each one races calls.
        const auto until = Clock::now() + 100ms;
        while (round % 3 != 2 && ran == before && Clock::now() < until)
            std::this_thread::yield();
    }
    const auto elapsed = Clock::now() - start;
    done = true;
    for (std::thread &t : callers)
        t.join();
    {
        auto seizure = gate.seize();
        if (seizure.descriptor() >= 0)
            ::close(seizure.descriptor());
        seizure.setDescriptor(-1);
    }

    EXPECT_EQ(stale, 0);
    EXPECT_GT(ran, 0);
    EXPECT_GT(turnedAway, 0);
    // 150 seizures, each of which may find the waiting call inside its 10 s poll.
    EXPECT_LT(elapsed, 10s);
    EXPECT_FALSE(gate.isOpen());
}

TEST(DescriptorGate, ASeizureTurnsNewCallsAwayWhileItWaitsForTheCallsInProgress)
{
    DescriptorGate gate;
    std::atomic<bool> seizing{false};
    gate.setWaker([&](int) { seizing = true; });
    {
        auto seizure = gate.seize();
        seizure.setDescriptor(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    }
    seizing = false;
    EXPECT_EQ(gate.use([](int) { return FT_IO_ERROR; }), FT_IO_ERROR); // runs, says its own

    // A call that does not watch the wake descriptor keeps the gate until it is let go.
    const int letGo = ::eventfd(0, EFD_CLOEXEC);
    std::atomic<bool> inCall{false};
    std::thread call([&] {
        gate.use([&](int) {
            inCall = true;
            std::uint64_t value = 0;
            [[maybe_unused]] const auto n = ::read(letGo, &value, sizeof value);
            return FT_OK;
        });
    });
    while (!inCall)
        std::this_thread::sleep_for(1ms);
    std::atomic<bool> seized{false};
    std::thread closer([&] {
        auto seizure = gate.seize();
        seized = true;
        ::close(seizure.descriptor());
        seizure.setDescriptor(-1);
    });
    while (!seizing)
        std::this_thread::sleep_for(1ms);

    EXPECT_TRUE(gate.seizing());
    bool ran = false;
    EXPECT_EQ(gate.use([&](int) {
        ran = true;
        return FT_OK;
    }),
              FT_INVALID_HANDLE);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(seized);

    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(letGo, &one, sizeof one);
    call.join();
    closer.join();
    ::close(letGo);
    EXPECT_TRUE(seized);
    EXPECT_FALSE(gate.isOpen());
    EXPECT_FALSE(gate.seizing());
    EXPECT_EQ(gate.use([](int) { return FT_OK; }), FT_INVALID_HANDLE);
}
