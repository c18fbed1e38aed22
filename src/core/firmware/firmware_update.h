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
    // actLoadUpdate, actClose, actExit and actKeypad together.
    virtual void setUpdateCommandsEnabled(bool enabled) = 0;
    // The eighteen front-panel actions.
    virtual void setKeyActionsEnabled(bool enabled) = 0;
    // Rows 2..6 blanked, the text drawn from column 0 of row 3 (a line feed goes on in the
    // next row), painted at once; rows 0, 1 and 7 keep what they show.
    virtual void showUpdateStatus(const std::string &text) = 0;
    // After each block: `done` of `count` blocks sent.
    virtual void showBlockProgress(std::uint32_t done, std::uint32_t count) = 0;
    // The error box; returns once the operator has closed it.
    virtual void showUpdateError(const std::string &message) = 0;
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
    // UI thread. Stops polling, raises the time-outs and starts the transfer of the
    // package at `path` on a one-shot worker. When the time-outs cannot be raised it
    // throws LinkError before anything else happens, with polling running again.
    void start(const std::string &path);
    // UI thread: from start() until the final steps have run.
    bool running() const { return m_running; }

private:
    void run(Worker &worker, const std::string &path);
    // Validation, the blocks and the closing frames, with the failure handlers.
    void transfer(Worker &worker, PackageReader &package);
    // The final steps; what failed in them is returned, not thrown.
    std::exception_ptr finish(Worker &worker, PackageReader &package);
    void post(Worker &worker, const std::string &text);

    AmplifierConnection &m_connection;
    FirmwareUpdateView &m_view;
    const FirmwareUpdateTiming m_timing;
    FirmwareTransfer m_transfer;
    bool m_running = false; // UI thread only
};
