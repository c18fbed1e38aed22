// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The serial-port back end of Link: FTDI bridges through the kernel's
// ftdi_sio driver (/dev/ttyUSB*), found in sysfs (see sysfs_devices.h).
//
/* Access on a desktop system
     The device nodes belong to group `dialout` with mode 0660; the operator's
     account needs that group (`sudo usermod -aG dialout $USER`, then log in
     again). A udev rule can make sure of the group and mode, keep
     ModemManager off the port and set the latency timer for every user:
       # /etc/udev/rules.d/60-altora-ftdi.rules
       SUBSYSTEM=="tty", ATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001|6015", \
           GROUP="dialout", MODE="0660", ENV{ID_MM_DEVICE_IGNORE}="1"
       SUBSYSTEM=="usb-serial", DRIVER=="ftdi_sio", ATTR{latency_timer}="1"
     then `sudo udevadm control --reload && sudo udevadm trigger`.
*/
//
// Behaviour in short
// - Open: O_NONBLOCK so that a port without carrier cannot block the open;
//   exclusive through flock (any process, root included) and TIOCEXCL (keeps
//   other non-root openers out before their open() touches the lines). A port
//   held by someone else gives FT_DEVICE_NOT_OPENED, a missing one
//   FT_DEVICE_NOT_FOUND, and so does a missing index or serial number.
// - Lines: the kernel raises DTR and RTS on open; the port is set to DTR on,
//   RTS off in one request right after. HUPCL stays on: the last close drops
//   both lines together, so a closed port (even after a crash in the middle of
//   the power-on sequence) never stays at "DTR low, RTS high".
// - Reads and writes wait for the whole count or the time-out and then report
//   FT_OK with the count done. A time-out of 0 means "what is there now", never
//   an endless wait. A hung-up or unplugged port gives FT_IO_ERROR at once.
// - Purge of the transmit side lets pending output drain (up to the write
//   time-out) before discarding what is still stuck, so a key frame written by
//   another thread just before the poll's purge is not lost.
// - Operation A lowers the latency timer to 1 ms: through sysfs latency_timer
//   when writable, else the low-latency flag (TIOCSSERIAL). A port with
//   neither (a pty) or a refusal gives FT_OK too: the timer only costs speed.
//   Only an I/O error from the device fails it.
// - Operation B discards pending output at once (the link is broken anyway),
//   so that the close after it cannot wait for the kernel's 30 s close drain.
// - Close drains pending output for at most the write time-out, then closes.
#pragma once

#include "core/link/descriptor_gate.h"
#include "core/link/link.h"
#include "core/link/serial/sysfs_devices.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class SerialPortLink : public Link
{
public:
    SerialPortLink(); // sysfs and /dev, or the environment's overrides
    explicit SerialPortLink(SysfsPaths paths);
    ~SerialPortLink() override;

    SerialPortLink(const SerialPortLink &) = delete;
    SerialPortLink &operator=(const SerialPortLink &) = delete;

    FT_STATUS createDeviceInfoList(std::uint32_t &count) override;
    FT_STATUS deviceInfoDetail(std::uint32_t index, DeviceInfo &info) override;

    FT_STATUS open(int deviceIndex) override;
    FT_STATUS openBySerialNumber(const std::string &serialNumber) override;
    FT_STATUS close() override;
    bool isOpen() const override;

    FT_STATUS minimiseLatency(std::uint32_t value) override;
    FT_STATUS resetDevice() override;
    FT_STATUS setBaudRate(std::uint32_t baud) override;
    FT_STATUS setDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                     std::uint8_t parity) override;
    FT_STATUS setFlowControl(std::uint16_t flow, std::uint8_t xon, std::uint8_t xoff) override;
    FT_STATUS setTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override;

    FT_STATUS setDtr() override;
    FT_STATUS clearDtr() override;
    FT_STATUS setRts() override;
    FT_STATUS clearRts() override;

    FT_STATUS purge(std::uint32_t mask) override;
    FT_STATUS write(const std::uint8_t *data, std::uint32_t count, std::uint32_t &written) override;
    FT_STATUS read(std::uint8_t *buffer, std::uint32_t count, std::uint32_t &got) override;
    void interruptReads(bool on) override;

    FT_STATUS discardPendingOutput() override;

    // The device node of the open port; empty when closed.
    std::string openDevicePath() const;

private:
    // Line settings as the driver calls set them; turned into termios on apply.
    struct LineSettings {
        std::uint32_t baud = 9600;
        std::uint8_t wordLength = 8;
        std::uint8_t stopBits = 0;
        std::uint8_t parity = 0;
        std::uint16_t flow = 0;
        std::uint8_t xon = 0x11;
        std::uint8_t xoff = 0x13;
    };

    FT_STATUS openDevice(const SerialDeviceInfo &device);
    void closeLocked(DescriptorGate::Seizure &seizure);
    FT_STATUS updateSettings(const std::function<FT_STATUS(LineSettings &)> &change);
    FT_STATUS applySettings(int fd, const LineSettings &settings);
    FT_STATUS changeLines(unsigned long request, int bits);
    FT_STATUS lowerLatencyTimer(int fd);
    FT_STATUS drainOutput(int fd, std::uint32_t boundMs);
    // With `interruptible`, an interruption of the reads ends the wait as a time-out.
    FT_STATUS waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline,
                      bool &timedOut, bool interruptible = false);

    const SysfsPaths m_paths;

    std::mutex m_listMutex;
    std::vector<SerialDeviceInfo> m_list; // guarded by m_listMutex
    bool m_listReady = false;             // guarded by m_listMutex

    // The port's descriptor; m_devicePath and m_latencyTimerPath change only under its
    // seizure and are read under its hold.
    DescriptorGate m_gate;
    std::string m_devicePath;
    std::string m_latencyTimerPath;
    int m_interruptFd = -1; // eventfd: readable while reads are interrupted
    std::atomic<bool> m_readsInterrupted{false};

    std::mutex m_writeMutex; // one frame at a time on the wire
    std::mutex m_configMutex;
    LineSettings m_settings; // guarded by m_configMutex
    std::atomic<std::uint32_t> m_readTimeoutMs{0};
    std::atomic<std::uint32_t> m_writeTimeoutMs{0};
};
