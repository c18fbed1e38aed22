// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The hand-over queue and the workers on their own, with the test's thread as the UI thread.
#include "core/session/hand_over_queue.h"
#include "core/session/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

using namespace std::chrono_literals;

TEST(Workers, EscapedFailureIsReportedOnTheUiThread)
{
    HandOverQueue handOver;
    std::string reported;
    std::thread::id reportedOn;
    TaskWorker worker(
        handOver, [](Worker &) { throw std::runtime_error("package vanished"); },
        [&](const std::string &m) {
            reported = m;
            reportedOn = std::this_thread::get_id();
        });
    worker.start();
    worker.waitFor();
    EXPECT_EQ(reported, "package vanished");
    EXPECT_EQ(reportedOn, std::this_thread::get_id());
}

TEST(Workers, ClosedHandOverReleasesAWaitingWorker)
{
    auto handOver = std::make_unique<HandOverQueue>();
    std::atomic<bool> ran{false};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        const bool served = handOver->run([&] { ran = true; });
        EXPECT_FALSE(served);
        returned = true;
    });
    std::this_thread::sleep_for(20ms);
    handOver->close();
    worker.join();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(returned);
}
