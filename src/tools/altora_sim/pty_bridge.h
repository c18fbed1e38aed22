// Serves one simulated amplifier on a pseudo-terminal: bytes a program writes to the
// pty's device reach the amplifier, and its answers come back at the pace of its own
// wire. The line settings that program sets with termios are handed to the amplifier,
// which answers only at the speed and format it understands.
#pragma once

#include "core/link/link.h"

#include <atomic>
#include <memory>
#include <string>
#include <termios.h>
#include <thread>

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

    // Carries bytes both ways until `stopFd` becomes readable.
    void run(int stopFd);

private:
    void forwardAnswers();
    void applyLineSettings();
    void writeToPty(const std::uint8_t *data, std::size_t count);

    std::unique_ptr<Link> m_amplifier;
    int m_master = -1;
    int m_slave = -1; // held open so that the pty lives between the programs that use it
    std::string m_devicePath;
    termios m_lastSettings{};
    bool m_haveSettings = false;
    std::atomic<bool> m_stop{false};
    std::thread m_answers;
};
