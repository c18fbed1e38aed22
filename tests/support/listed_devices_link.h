// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// A driver with a given list of attached bridges and nothing to open: what the USB ID
// dialog and its acquisition rules are tried against.
#pragma once

#include "core/link/link.h"

#include <string>

// A driver with a given device list; opening is never asked for here.
class ListedDevicesLink : public Link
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
