// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Reading the serial string of the one bridge attached.
#include "core/link/device_identity.h"
#include "support/listed_devices_link.h"

#include <gtest/gtest.h>

// Runs acquireDeviceIdentity on a fake link whose count, flags and statuses come from a table, and
// checks the result together with the serial string. Each row after the first changes one field of
// that good row, so a failure points at a single condition.
TEST(DeviceIdentity, OneReadableBridgeGivesItsSerialStringAndAnythingElseSaysWhy)
{
    using R = DeviceIdentity::Result;
    struct Case {
        const char *name;
        FT_STATUS countStatus;
        std::uint32_t count;
        FT_STATUS detailStatus;
        std::uint32_t flags;
        R expected;
    };
    // In the row where the count fails, the count is still 1: ignoring the status would lead on to
    // Found.
    const Case cases[] = {
        {"one bridge", FT_OK, 1, FT_OK, 0, R::Found},
        {"none", FT_OK, 0, FT_OK, 0, R::NoDevice},
        {"count fails", FT_IO_ERROR, 1, FT_OK, 0, R::NoDevice},
        {"two bridges", FT_OK, 2, FT_OK, 0, R::SeveralDevices},
        {"details fail", FT_OK, 1, FT_IO_ERROR, 0, R::Unreadable},
        {"opened elsewhere", FT_OK, 1, FT_OK, 1, R::Unreadable},
    };
    for (const Case &c : cases) {
        ListedDevicesLink link;
        link.countStatus = c.countStatus;
        link.count = c.count;
        link.detailStatus = c.detailStatus;
        link.flags = c.flags;
        const DeviceIdentity identity = acquireDeviceIdentity(link);
        EXPECT_EQ(identity.result, c.expected) << c.name;
        // Without Found the string must stay empty.
        EXPECT_EQ(identity.serialNumber, c.expected == R::Found ? "FT12AB34" : "") << c.name;
    }
}
