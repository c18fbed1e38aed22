// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/link/device_identity.h"

// Asks the link for its device list and reads the details of index 0 only when the count is
// exactly one; otherwise it returns early with the reason.
DeviceIdentity acquireDeviceIdentity(Link &link)
{
    DeviceIdentity identity;
    std::uint32_t count = 0;
    // A back end without a device list answers FT_NOT_SUPPORTED and so ends as NoDevice.
    if (link.createDeviceInfoList(count) != FT_OK)
        count = 0;
    if (count == 0) {
        identity.result = DeviceIdentity::Result::NoDevice;
        return identity;
    }
    if (count > 1) {
        identity.result = DeviceIdentity::Result::SeveralDevices;
        return identity;
    }
    DeviceInfo info;
    if (link.deviceInfoDetail(0, info) != FT_OK || info.flags != 0) {
        identity.result = DeviceIdentity::Result::Unreadable;
        return identity;
    }
    identity.result = DeviceIdentity::Result::Found;
    identity.serialNumber = info.serialNumber;
    return identity;
}
