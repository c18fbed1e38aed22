// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Serves one simulated amplifier on a pseudo-terminal: bytes a program writes to the
// pty's device reach the amplifier, and its answers come back at the pace of its own
// wire. The line settings that program sets with termios are handed to the amplifier,
// which answers only at the speed and format it understands.
#pragma once

#include "core/link/link.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <termios.h>
#include <thread>

class FaultConsole;

class PtyBridge
{
public:
    // Takes an open link to the amplifier. Throws std::runtime_error when no pty can be made.
    explicit PtyBridge(std::unique_ptr<Link> amplifier);
    ~PtyBridge();
    PtyBridge(const PtyBridge &) = delete;
    PtyBridge &operator=(const PtyBridge &) = delete;

    // The device a serial program opens (/dev/pts/N).
    const std::string &devicePath() const { return m_devicePath; }

    // Carries bytes both ways until `stopFd` becomes readable; serves `console` meanwhile.
    void run(int stopFd, FaultConsole *console = nullptr);

    // Unplugs the device for `seconds`: the pty is closed, so a program using it sees the
    // line hang up, and a new one is made afterwards. Safe from any thread; done by run().
    void requestVanish(std::uint32_t seconds) { m_vanishSeconds = seconds; }
    // Told when the device is gone and when it is back with its new path, on run()'s thread.
    std::function<void()> onGone;
    std::function<void(const std::string &devicePath)> onBack;

private:
    void openPty();
    void closePty();
    // Waits out the absence, serving the console; false when told to stop meanwhile.
    bool stayAway(std::uint32_t seconds, int stopFd, FaultConsole *console);
    void forwardAnswers();
    void applyLineSettings();
    void writeToPty(const std::uint8_t *data, std::size_t count);

    std::unique_ptr<Link> m_amplifier;
    std::mutex m_ptyMutex; // the answer side writes to m_master while run() may replace it
    std::atomic<std::uint32_t> m_vanishSeconds{0};
    int m_master = -1;
    int m_slave = -1; // held open so that the pty lives between the programs that use it
    std::string m_devicePath;
    termios m_lastSettings{};
    bool m_haveSettings = false;
    std::atomic<bool> m_stop{false};
    std::thread m_answers;
};
