// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Finding FTDI USB serial bridges through sysfs.
//
// Every tty under <sysfs>/class/tty whose `device` link leads up to a USB
// device with idVendor 0403 is reported, with the USB serial string and
// product text the bridge carries. Nothing is opened: reading sysfs never
// touches the modem lines.
//
// Order: by USB serial string, then by tty name in natural order (ttyUSB2
// before ttyUSB10). The ttyUSB numbers follow the order of plugging in, the
// serial strings do not, so device index 0 stays the same bridge across
// re-plugging and reboots. A bridge without a serial string sorts first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where to look. Tests point both at a tree they built; the real binaries can
// be pointed elsewhere through QUORVEL_SYSFS_ROOT and QUORVEL_DEV_ROOT.
struct SysfsPaths {
    std::string sysfsRoot = "/sys";
    std::string devRoot = "/dev";
};

// Defaults, overridden by QUORVEL_SYSFS_ROOT and QUORVEL_DEV_ROOT when set and not empty.
SysfsPaths sysfsPathsFromEnvironment();

struct SerialDeviceInfo {
    std::string ttyName;    // "ttyUSB0"
    std::string devicePath; // <devRoot>/ttyUSB0
    // The USB serial string; on a bridge with several ports, followed by the
    // port's letter (A for interface 0, B for 1, ...) so each port has its own.
    std::string serialNumber;
    std::string description; // the USB product string
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint32_t chipType = 3; // the driver library's device type; 3 = unknown
    // Bits 24..31 the USB bus number, then one 4-bit digit per port of the
    // device path, outermost first ("1.4" on bus 2 gives 0x02140000).
    std::uint32_t locationId = 0;
    std::string latencyTimerPath; // the driver's latency_timer attribute; empty when absent
};

std::vector<SerialDeviceInfo> enumerateFtdiDevices(const SysfsPaths &paths);

// True when `a` sorts before `b` in the order described above.
bool serialDeviceOrder(const SerialDeviceInfo &a, const SerialDeviceInfo &b);
