// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The firmware update from the command on: the package validated before the amplifier
// hears of it, the amplifier asked for its update mode, every block sent with its own
// acknowledgement and sum, the package total confirmed, and the link and polling brought
// back whatever happened.
//
// The command's steps run on the UI thread; the transfer runs on a one-shot worker of the
// connection, which is then the only user of the link apart from key frames. What the
// window shows or changes goes to the UI thread by hand-overs the worker waits for; the
// worker holds no lock across them.
#pragma once

#include "core/firmware/firmware_transfer.h"
#include "core/session/amplifier_connection.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>

class PackageReader;

namespace firmware_text {
// One display row each; the failure texts are two rows joined by a line feed.
inline constexpr const char *Validating = "    PACKAGE VALIDATION IN PROGRESS...   ";
inline constexpr const char *Starting = "       STARTING FIRMWARE UPDATE...      ";
inline constexpr const char *Updated = "    FIRMWARE SUCCESSFULLY UPDATED...    ";
inline constexpr const char *Failed = "             PROCESS FAILED.            \n"
                                      "       FIRMWARE UPDATE ABORTED...       ";
inline constexpr const char *Interrupted = "          PROCESS INTERRUPTED.          \n"
                                           "       FIRMWARE UPDATE ABORTED...       ";
// "    FIRMWARE UPDATE IN PROGRESS:%3d%%    "
std::string progress(unsigned percent);
} // namespace firmware_text

// What the update asks of the main window; every call comes on the UI thread.
class FirmwareUpdateView
{
public:
    virtual ~FirmwareUpdateView() = default;
    // Rows 2..6 blanked, the text drawn from column 0 of row 3 (a line feed goes on in the
    // next row), painted at once; rows 0, 1 and 7 keep what they show.
    virtual void showUpdateStatus(const std::string &text) = 0;
    // After each block: `done` of `count` blocks sent.
    virtual void showBlockProgress(std::uint32_t done, std::uint32_t count) = 0;
    // The error box; returns once the operator has closed it.
    virtual void showUpdateError(const std::string &message) = 0;
    // The update could not start (the time-outs could not be raised): its error box,
    // opened later from the event loop, never blocking the caller.
    virtual void showStartError(const std::string &message) = 0;
    // The final steps have run: polling is back, the commands are enabled again.
    virtual void onUpdateFinished() = 0;
};

struct FirmwareUpdateTiming {
    // The driver's time-outs while the update runs and after it; a drain lasts at
    // least one update time-out. Tests shorten the first; the product keeps both.
    std::uint32_t updateTimeoutMs = 3000;
    std::uint32_t restoredTimeoutMs = 1200;
    // How long an error box of the update waits for the operator once the terminal has
    // been asked to end; the update's final steps, and the end, come after the box.
    std::uint32_t boxGraceWhenEndingMs = 20000;
};

class FirmwareUpdate
{
public:
    FirmwareUpdate(AmplifierConnection &connection, FirmwareUpdateView &view,
                   FirmwareUpdateTiming timing = {});
    FirmwareUpdate(const FirmwareUpdate &) = delete;
    FirmwareUpdate &operator=(const FirmwareUpdate &) = delete;

    // UI thread. The command is chosen: the amplifier hears of it before a package is.
    void announce();
    // UI thread. No package was chosen: the amplifier leaves its update mode; polling
    // went on all along.
    void cancel();
    // UI thread. Takes the link (the terminal is updating before this returns; during
    // the ON pulse, once the pulse has ended), raises the time-outs and starts the
    // transfer of the package at `path` on a one-shot worker. When the time-outs cannot
    // be raised, nothing of the update starts and polling runs again. Refused when the
    // link is gone (it went while the package was being chosen): nothing is sent.
    Verdict start(const std::string &path);
    // UI thread: from the moment the update holds the link until its final steps have run.
    bool running() const { return m_running; }

private:
    void begin(const std::string &path);
    void run(Worker &worker, const std::string &path);
    // Validation, the blocks and the closing frames, with the failure handlers; true
    // when the amplifier confirmed the package.
    bool transfer(Worker &worker, PackageReader &package, bool inputDrained);
    // The final steps; what failed in them is returned, not thrown.
    std::exception_ptr finish(Worker &worker, PackageReader &package, bool succeeded);
    void post(Worker &worker, const std::string &text);

    AmplifierConnection &m_connection;
    FirmwareUpdateView &m_view;
    const FirmwareUpdateTiming m_timing;
    FirmwareTransfer m_transfer;
    // Set on the UI thread when the link is taken, cleared when the final steps have run
    // (on the worker if the UI no longer serves it).
    std::atomic<bool> m_running{false};
};
