// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The USB serial string of the one bridge attached, for binding a terminal to it.
#pragma once

#include "core/link/link.h"

#include <string>

struct DeviceIdentity {
    enum class Result { Found, NoDevice, SeveralDevices, Unreadable };
    Result result = Result::NoDevice;
    std::string serialNumber; // Found only
};

// Counts the attached bridges (a failing count reads as none) and, when there is exactly
// one, reads its serial string; details that cannot be read, or a bridge whose flags say
// anything (opened elsewhere, for one), are Unreadable.
DeviceIdentity acquireDeviceIdentity(Link &link);
