// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/link/serial/sysfs_devices.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// Finds FTDI serial ports by walking sysfs and returns them in a fixed order. enumerateFtdiDevices
// resolves each tty's device link, and describeTty climbs from there to the USB device directory
// and fills in what its attribute files say. The small helpers above them turn attribute text into
// numbers, a chip type and a location. Attributes that are missing or malformed become an empty
// string or a fallback value, so only the vendor check decides whether a port is listed. No state
// is kept between calls.
constexpr std::uint16_t kFtdiVendor = 0x0403;
// A USB device sits a few levels above its tty (interface, port, tty); the
// bound only keeps a strange tree from making the walk long.
constexpr int kMaxWalkUp = 12;

// A sysfs attribute without its trailing newline and padding; empty if unreadable.
std::string readAttribute(const fs::path &file)
{
    std::ifstream in(file);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    std::string value = text.str();
    const auto last = value.find_last_not_of(" \t\r\n");
    value.erase(last == std::string::npos ? 0 : last + 1);
    const auto first = value.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : value.substr(first);
}

long parseNumber(const std::string &text, int base, long fallback)
{
    // The whole text has to be a number in the given base: "0403" in base 16 gives 0x0403, while
    // "12x" gives the fallback.
    if (text.empty())
        return fallback;
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, base);
    return (end && *end == '\0') ? value : fallback;
}

// Device type numbers of the driver library, told apart by the chip's release number.
std::uint32_t chipTypeFromRelease(long bcdDevice)
{
    // The release number is read as hexadecimal, so the text "0600" arrives here as 0x0600 and
    // gives 5. An unreadable attribute arrives as -1 and ends in the default.
    switch (bcdDevice) {
    case 0x0200:
        return 1; // AM
    case 0x0400:
        return 0; // BM
    case 0x0500:
        return 4; // 2232C
    case 0x0600:
        return 5; // 232R
    case 0x0700:
        return 6; // 2232H
    case 0x0800:
        return 7; // 4232H
    case 0x0900:
        return 8; // 232H
    case 0x1000:
        return 9; // X series
    default:
        return 3; // unknown
    }
}

std::uint32_t locationFromBusPath(const std::string &busnum, const std::string &devpath)
{
    // The bus number is masked to 8 bits so that it cannot spill out of the top byte.
    std::uint32_t location = std::uint32_t(parseNumber(busnum, 10, 0) & 0xFF) << 24;
    int shift = 20;
    std::istringstream ports(devpath);
    std::string port;
    // Six ports fit, at shifts 20 down to 0. Testing the shift first stops a deeper path before it
    // would shift by a negative amount.
    while (shift >= 0 && std::getline(ports, port, '.')) {
        // A port above 15 is held at 15, because a larger value would overwrite the digit of the
        // port before it.
        const long number = std::clamp(parseNumber(port, 10, 0), 0L, 15L);
        location |= std::uint32_t(number) << shift;
        shift -= 4;
    }
    return location;
}

// Compares whole path components rather than characters, so /sys2 is not inside /sys. The root
// counts as inside itself.
bool isInside(const fs::path &path, const fs::path &root)
{
    auto r = root.begin();
    for (auto p = path.begin(); r != root.end(); ++p, ++r) {
        if (p == path.end() || *p != *r)
            return false;
    }
    return true;
}

// Fills everything but the names from the tty's `device` directory; false when
// the tty does not belong to an FTDI USB device.
bool describeTty(const fs::path &portDir, const fs::path &root, SerialDeviceInfo &info)
{
    fs::path interfaceDir;
    fs::path dir = portDir;
    // The first directory upwards that has an idVendor decides the outcome, so a hub further up is
    // never consulted. `info` is left untouched when the result is false.
    for (int level = 0; level < kMaxWalkUp && isInside(dir, root); ++level) {
        std::error_code ec;
        if (fs::exists(dir / "idVendor", ec)) {
            const long vendor = parseNumber(readAttribute(dir / "idVendor"), 16, -1);
            if (vendor != kFtdiVendor)
                return false;
            info.vendorId = kFtdiVendor;
            info.productId = std::uint16_t(parseNumber(readAttribute(dir / "idProduct"), 16, 0));
            info.serialNumber = readAttribute(dir / "serial");
            info.description = readAttribute(dir / "product");
            info.chipType =
                chipTypeFromRelease(parseNumber(readAttribute(dir / "bcdDevice"), 16, -1));
            info.locationId =
                locationFromBusPath(readAttribute(dir / "busnum"), readAttribute(dir / "devpath"));
            const long interfaces = parseNumber(readAttribute(dir / "bNumInterfaces"), 10, 1);
            // interfaceDir is the directory passed just before this one, which is the USB
            // interface the port belongs to. Interface 1 of a two-port bridge with serial "X7"
            // gives "X7B".
            if (interfaces > 1 && !interfaceDir.empty()) {
                const long number =
                    parseNumber(readAttribute(interfaceDir / "bInterfaceNumber"), 16, 0);
                info.serialNumber += char('A' + std::clamp(number, 0L, 25L));
            }
            if (fs::exists(portDir / "latency_timer", ec))
                info.latencyTimerPath = (portDir / "latency_timer").string();
            return true;
        }
        if (!dir.has_parent_path() || dir.parent_path() == dir)
            break;
        interfaceDir = dir;
        dir = dir.parent_path();
    }
    return false;
}

// "ttyUSB10" -> ("ttyUSB", 10); a name without trailing digits gets -1.
std::pair<std::string, long> splitTrailingNumber(const std::string &name)
{
    // For a name made of digits alone the search returns npos, and adding 1 wraps it to 0, so the
    // whole name is the number.
    const auto digits = name.find_last_not_of("0123456789") + 1;
    // Nine digits at most keep std::stol within a 32-bit long, so it cannot throw out_of_range.
    if (digits >= name.size() || name.size() - digits > 9)
        return {name, -1};
    return {name.substr(0, digits), std::stol(name.substr(digits))};
}

} // namespace

SysfsPaths sysfsPathsFromEnvironment()
{
    SysfsPaths paths;
    if (const char *root = std::getenv("QUORVEL_SYSFS_ROOT"); root && *root)
        paths.sysfsRoot = root;
    if (const char *dev = std::getenv("QUORVEL_DEV_ROOT"); dev && *dev)
        paths.devRoot = dev;
    return paths;
}

bool serialDeviceOrder(const SerialDeviceInfo &a, const SerialDeviceInfo &b)
{
    // std::tie binds references to lvalues, so the split results need names. The full tty name
    // comes last to separate names such as ttyUSB1 and ttyUSB01, which split alike.
    const auto na = splitTrailingNumber(a.ttyName);
    const auto nb = splitTrailingNumber(b.ttyName);
    return std::tie(a.serialNumber, na.first, na.second, a.ttyName)
           < std::tie(b.serialNumber, nb.first, nb.second, b.ttyName);
}

std::vector<SerialDeviceInfo> enumerateFtdiDevices(const SysfsPaths &paths)
{
    std::vector<SerialDeviceInfo> devices;
    std::error_code ec;
    // Both the root and the port directory are made canonical, because isInside compares plain
    // components and would fail on an unresolved symlink.
    const fs::path root = fs::canonical(paths.sysfsRoot, ec);
    if (ec)
        return devices;
    for (fs::directory_iterator it(root / "class" / "tty", ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path entry = it->path();
        const std::string name = entry.filename().string();
        // Virtual terminals and ptys have no `device` link and fail here.
        std::error_code linkError;
        // The separate error code matters: the loop condition tests `ec`, so a tty without a
        // device link must not set it and end the listing early.
        const fs::path portDir = fs::canonical(entry / "device", linkError);
        if (linkError || !isInside(portDir, root))
            continue;
        SerialDeviceInfo info;
        if (!describeTty(portDir, root, info))
            continue;
        info.ttyName = name;
        info.devicePath = (fs::path(paths.devRoot) / name).string();
        devices.push_back(std::move(info));
    }
    // Directory iteration has no specified order, so the sort is what makes an index into the list
    // repeatable.
    std::sort(devices.begin(), devices.end(), serialDeviceOrder);
    return devices;
}
