// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// What a back end gets from Link for the operations it leaves out.
#include "core/link/link.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Only what every back end must offer; the data calls are never reached here.
class BareLink : public Link
{
public:
    FT_STATUS open(int) override
    {
        m_open = true;
        return FT_OK;
    }
    FT_STATUS close() override
    {
        const bool wasOpen = m_open;
        m_open = false;
        return wasOpen ? FT_OK : FT_INVALID_HANDLE;
    }
    bool isOpen() const override { return m_open; }
    FT_STATUS purge(std::uint32_t) override { return FT_OTHER_ERROR; }
    FT_STATUS write(const std::uint8_t *, std::uint32_t, std::uint32_t &) override
    {
        return FT_OTHER_ERROR;
    }
    FT_STATUS read(std::uint8_t *, std::uint32_t, std::uint32_t &) override
    {
        return FT_OTHER_ERROR;
    }

private:
    bool m_open = false;
};

struct Call {
    const char *what;
    std::function<FT_STATUS(Link &)> call;
};

// The amplifier cannot be reached without these: leaving them out must fail
// the connect procedure, never let it pass on a pretended setting.
const Call kLineCalls[] = {
    {"setBaudRate", [](Link &l) { return l.setBaudRate(115200); }},
    {"setDataCharacteristics",
     [](Link &l) { return l.setDataCharacteristics(FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE); }},
    {"setFlowControl", [](Link &l) { return l.setFlowControl(FT_FLOW_NONE, 0, 0); }},
    {"setTimeouts", [](Link &l) { return l.setTimeouts(1200, 1200); }},
    {"setDtr", [](Link &l) { return l.setDtr(); }},
    {"clearDtr", [](Link &l) { return l.clearDtr(); }},
    {"setRts", [](Link &l) { return l.setRts(); }},
    {"clearRts", [](Link &l) { return l.clearRts(); }},
};

// These only tune or tidy the back end itself.
const Call kHousekeepingCalls[] = {
    {"minimiseLatency", [](Link &l) { return l.minimiseLatency(10000); }},
    {"resetDevice", [](Link &l) { return l.resetDevice(); }},
    {"discardPendingOutput", [](Link &l) { return l.discardPendingOutput(); }},
};

} // namespace

TEST(LinkDefaults, NoDeviceListAndNoOpeningBySerialNumber)
{
    BareLink link;
    std::uint32_t count = 99;
    EXPECT_EQ(link.createDeviceInfoList(count), FT_NOT_SUPPORTED);
    EXPECT_EQ(count, 0u) << "no stale count for a caller that reads it anyway";
    DeviceInfo info;
    info.serialNumber = "UNTOUCHED";
    EXPECT_EQ(link.deviceInfoDetail(0, info), FT_NOT_SUPPORTED);
    EXPECT_EQ(info.serialNumber, "UNTOUCHED");
    EXPECT_EQ(link.openBySerialNumber("A1B2C3"), FT_NOT_SUPPORTED);
    EXPECT_FALSE(link.isOpen());
}

TEST(LinkDefaults, LineSettingsAndModemLinesAreNotSupported)
{
    BareLink link;
    ASSERT_EQ(link.open(0), FT_OK);
    for (const auto &c : kLineCalls)
        EXPECT_EQ(c.call(link), FT_NOT_SUPPORTED) << c.what;
}

TEST(LinkDefaults, HousekeepingSucceedsWithNothingToDo)
{
    BareLink link;
    ASSERT_EQ(link.open(0), FT_OK);
    for (const auto &c : kHousekeepingCalls)
        EXPECT_EQ(c.call(link), FT_OK) << c.what;
    link.interruptReads(true);
    link.interruptReads(false);
    EXPECT_TRUE(link.isOpen());
}

TEST(LinkDefaults, CallsOnTheHandleReportItClosedFirst)
{
    BareLink link;
    for (int round = 0; round < 2; ++round) {
        for (const auto &c : kLineCalls)
            EXPECT_EQ(c.call(link), FT_INVALID_HANDLE) << c.what << ", round " << round;
        for (const auto &c : kHousekeepingCalls)
            EXPECT_EQ(c.call(link), FT_INVALID_HANDLE) << c.what << ", round " << round;
        // Round two: a link that was open and is closed again.
        ASSERT_EQ(link.open(0), FT_OK);
        ASSERT_EQ(link.close(), FT_OK);
    }
}
