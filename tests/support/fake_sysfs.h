// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// A sysfs tree and a /dev folder in a temporary folder, shaped like the kernel's, for
// the serial back end's device discovery; pseudo-terminals stand in for the ports.
#pragma once

#include "core/link/serial/sysfs_devices.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

// One USB serial port as sysfs shows it; usbName is the USB device's
// directory name ("1-2"), release its bcdDevice.
struct FakeUsbDevice {
    std::string tty, usbName, vendor, product, release, serial, description;
    std::string bus = "1", devpath = "2";
    int interfaces = 1, interfaceNumber = 0;
};

// A sysfs tree shaped like the kernel's: class/tty/<tty> links into
// devices/.../<usb device>/<interface>/<tty>/tty/<tty>, whose `device` link
// points back at the port directory that holds latency_timer.
class FakeSysfs
{
public:
    FakeSysfs()
    {
        std::string pattern = (fs::temp_directory_path() / "quorvel-usb-XXXXXX").string();
        m_root = ::mkdtemp(pattern.data());
        fs::create_directories(m_root / "sys/class/tty");
        fs::create_directories(m_root / "dev");
        // A virtual console: no `device` link, never listed.
        fs::create_directories(m_root / "sys/devices/virtual/tty/tty0");
        fs::create_directory_symlink("../../devices/virtual/tty/tty0",
                                     m_root / "sys/class/tty/tty0");
    }
    ~FakeSysfs() { fs::remove_all(m_root); }

    void add(const FakeUsbDevice &d)
    {
        const fs::path usbRel = "devices/pci0000:00/0000:00:14.0/usb" + d.bus + "/" + d.usbName;
        const fs::path usb = m_root / "sys" / usbRel;
        const std::string interfaceName = d.usbName + ":1." + std::to_string(d.interfaceNumber);
        const fs::path port = usb / interfaceName / d.tty;
        fs::create_directories(port / "tty" / d.tty);
        Write(usb / "idVendor", d.vendor);
        Write(usb / "idProduct", d.product);
        Write(usb / "bcdDevice", d.release);
        Write(usb / "serial", d.serial);
        Write(usb / "product", d.description);
        Write(usb / "busnum", d.bus);
        Write(usb / "devpath", d.devpath);
        Write(usb / "bNumInterfaces", " " + std::to_string(d.interfaces));
        Write(usb / interfaceName / "bInterfaceNumber", "0" + std::to_string(d.interfaceNumber));
        Write(port / "latency_timer", "16");
        m_latency[d.tty] = port / "latency_timer";
        fs::create_directory_symlink("../../../" + d.tty, port / "tty" / d.tty / "device");
        fs::create_directory_symlink(fs::path("../..") / usbRel / interfaceName / d.tty / "tty"
                                         / d.tty,
                                     m_root / "sys/class/tty" / d.tty);
    }

    void SetNode(const std::string &tty, const fs::path &target)
    {
        fs::remove(m_root / "dev" / tty);
        fs::create_symlink(target, m_root / "dev" / tty);
    }

    std::string LatencyTimer(const std::string &tty) const { return Read(m_latency.at(tty)); }
    void RemoveLatencyTimers()
    {
        for (const auto &[tty, file] : m_latency)
            fs::remove(file);
    }

    SysfsPaths Paths() const { return {(m_root / "sys").string(), (m_root / "dev").string()}; }
    fs::path Root() const { return m_root; }

    static void Write(const fs::path &file, const std::string &text)
    {
        std::ofstream(file) << text << "\n";
    }
    static std::string Read(const fs::path &file)
    {
        std::ifstream in(file);
        std::string text;
        std::getline(in, text);
        return text;
    }

private:
    fs::path m_root;
    std::map<std::string, fs::path> m_latency;
};
