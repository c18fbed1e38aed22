// Reading the serial string of the one bridge attached.
#include "core/link/device_identity.h"

#include <gtest/gtest.h>

namespace {

// A driver with a given device list; opening is never asked for here.
class ListedDevices : public Link
{
public:
    FT_STATUS countStatus = FT_OK;
    std::uint32_t count = 1;
    FT_STATUS detailStatus = FT_OK;
    std::uint32_t flags = 0;
    std::string serial = "FT12AB34";

    FT_STATUS createDeviceInfoList(std::uint32_t &n) override
    {
        n = count; // also when failing: the count must not be believed then
        return countStatus;
    }
    FT_STATUS deviceInfoDetail(std::uint32_t index, DeviceInfo &info) override
    {
        if (index != 0)
            return FT_DEVICE_NOT_FOUND;
        info.flags = flags;
        info.serialNumber = serial;
        return detailStatus;
    }
    FT_STATUS open(int) override { return FT_DEVICE_NOT_FOUND; }
    FT_STATUS close() override { return FT_OK; }
    bool isOpen() const override { return false; }
    FT_STATUS purge(std::uint32_t) override { return FT_OK; }
    FT_STATUS write(const std::uint8_t *, std::uint32_t, std::uint32_t &written) override
    {
        written = 0;
        return FT_IO_ERROR;
    }
    FT_STATUS read(std::uint8_t *, std::uint32_t, std::uint32_t &got) override
    {
        got = 0;
        return FT_IO_ERROR;
    }
};

} // namespace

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
    const Case cases[] = {
        {"one bridge", FT_OK, 1, FT_OK, 0, R::Found},
        {"none", FT_OK, 0, FT_OK, 0, R::NoDevice},
        {"count fails", FT_IO_ERROR, 1, FT_OK, 0, R::NoDevice},
        {"two bridges", FT_OK, 2, FT_OK, 0, R::SeveralDevices},
        {"details fail", FT_OK, 1, FT_IO_ERROR, 0, R::Unreadable},
        {"opened elsewhere", FT_OK, 1, FT_OK, 1, R::Unreadable},
    };
    for (const Case &c : cases) {
        ListedDevices link;
        link.countStatus = c.countStatus;
        link.count = c.count;
        link.detailStatus = c.detailStatus;
        link.flags = c.flags;
        const DeviceIdentity identity = acquireDeviceIdentity(link);
        EXPECT_EQ(identity.result, c.expected) << c.name;
        EXPECT_EQ(identity.serialNumber, c.expected == R::Found ? "FT12AB34" : "") << c.name;
    }
}
