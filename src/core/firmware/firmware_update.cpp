#include "core/firmware/firmware_update.h"

#include "core/firmware/package_error.h"
#include "core/firmware/package_reader.h"
#include "core/link/diagnostics.h"
#include "core/protocol/key_codes.h"
#include "core/protocol/link_error.h"

#include <cstdio>
#include <exception>

std::string firmware_text::progress(unsigned percent)
{
    char text[48];
    std::snprintf(text, sizeof text, "    FIRMWARE UPDATE IN PROGRESS:%3u%%    ", percent);
    return text;
}

FirmwareUpdate::FirmwareUpdate(AmplifierConnection &connection, FirmwareUpdateView &view,
                               FirmwareUpdateTiming timing)
    : m_connection(connection)
    , m_view(view)
    , m_timing(timing)
    , m_transfer(connection.link(), connection.frameWrites())
{
}

void FirmwareUpdate::announce()
{
    m_connection.sendKeyCode(keycode::UpdateAnnounce);
}

void FirmwareUpdate::cancel()
{
    m_connection.sendKeyCode(keycode::LeaveUpdate);
}

void FirmwareUpdate::start(const std::string &path)
{
    if (m_running)
        return;
    m_connection.stopPollWorker();
    try {
        raiseLinkError(
            m_connection.link().setTimeouts(m_timing.updateTimeoutMs, m_timing.updateTimeoutMs),
            SiteUpdateTimeouts);
    } catch (const LinkError &) {
        // Nothing of the update has started; a terminal that says ON-LINE must be
        // polling, and polling finds out soon enough whether the link still works.
        m_connection.startPollWorker();
        throw;
    }
    m_connection.startTask([this, path](Worker &worker) { run(worker, path); });
    // Its hand-overs, the last one included, can only run once this returns.
    m_running = true;
}

void FirmwareUpdate::post(Worker &worker, const std::string &text)
{
    // The worker waits until the line is on the screen.
    worker.runOnUi([this, &text] { m_view.showUpdateStatus(text); });
}

void FirmwareUpdate::run(Worker &worker, const std::string &path)
{
    PackageReader package(path);
    std::exception_ptr escaped;
    try {
        worker.runOnUi([this] {
            m_view.setUpdateCommandsEnabled(false);
            m_view.setKeyActionsEnabled(false);
        });
        post(worker, firmware_text::Validating);
        // Outside the failure handlers: a broken link here ends the update without an
        // abort text; the failure is reported as the worker's own, after the final steps.
        m_transfer.drainInput();
        transfer(worker, package);
    } catch (...) {
        escaped = std::current_exception();
    }
    const std::exception_ptr finalFailure = finish(worker, package);
    // The first failure is the one the operator needs to see.
    if (escaped)
        std::rethrow_exception(escaped);
    if (finalFailure)
        std::rethrow_exception(finalFailure);
}

void FirmwareUpdate::transfer(Worker &worker, PackageReader &package)
{
    try {
        package.open();
        const PackageSummary summary = package.validate();
        Diagnostics::log(DiagnosticCategory::Firmware, [&] {
            return "package " + package.path() + ": " + std::to_string(summary.blockCount)
                   + " blocks, total " + std::to_string(summary.total);
        });
        // An update of nothing would leave the amplifier waiting for firmware it never
        // gets, or without any: such a package is refused before the amplifier hears of it.
        if (summary.blockCount == 0)
            raisePackageError(PackageInconsistent, package.path());
        post(worker, firmware_text::Starting);

        if (!m_transfer.requestUpdate())
            raisePackageError(PackageInconsistent, package.path());

        const std::uint32_t step = 10000 / summary.blockCount;
        std::uint32_t progress = 0;
        for (std::uint32_t done = 1; done <= summary.blockCount; ++done) {
            package.readNextRecord();
            if (!m_transfer.sendBlockHeader(package.tag()))
                raisePackageError(PackageInconsistent, package.path());
            if (!m_transfer.sendBlockData(package.block(), package.checksum()))
                raisePackageError(PackageInconsistent, package.path());
            progress += step;
            const std::string text = firmware_text::progress(progress / 100);
            worker.runOnUi([this, &text, done, &summary] {
                m_view.showUpdateStatus(text);
                m_view.showBlockProgress(done, summary.blockCount);
            });
        }

        m_transfer.writeEndOfPackage();
        // One try only: the end of the package is not sent twice.
        if (!m_transfer.readSumReply(summary.total))
            raisePackageError(PackageInconsistent, package.path());
        Diagnostics::log(DiagnosticCategory::Firmware, [] { return "update confirmed"; });
        post(worker, firmware_text::Updated);
        m_transfer.writeFinal();

        // The amplifier restarts with its new firmware and is switched on again. Polling
        // comes back with the final steps, after the time-outs are the usual ones again.
        m_connection.pulsePowerLines(worker);
        worker.runOnUi([this] { m_view.setKeyActionsEnabled(true); });
    } catch (const PackageError &e) {
        Diagnostics::log(DiagnosticCategory::Firmware,
                         [&] { return std::string("update failed: ") + e.what(); });
        post(worker, firmware_text::Failed);
        const std::string message = e.what();
        worker.runOnUi([this, &message] { m_view.showUpdateError(message); });
        m_transfer.sendCode(keycode::LeaveUpdate);
    } catch (const LinkError &e) {
        Diagnostics::log(DiagnosticCategory::Firmware,
                         [&] { return std::string("update interrupted: ") + e.what(); });
        post(worker, firmware_text::Interrupted);
        const std::string message = e.what();
        worker.runOnUi([this, &message] { m_view.showUpdateError(message); });
    }
}

std::exception_ptr FirmwareUpdate::finish(Worker &worker, PackageReader &package)
{
    // These run whatever happened before, each of them whatever the one before did.
    package.close();
    m_connection.link().setTimeouts(m_timing.restoredTimeoutMs, m_timing.restoredTimeoutMs);
    try {
        // When nobody serves hand-overs any more, the program is ending: nothing to bring back.
        worker.runOnUi([this] {
            m_running = false;
            if (!m_connection.hasPollWorker() && m_connection.isOnline())
                m_connection.startPollWorker();
            m_view.setUpdateCommandsEnabled(true);
            m_view.onUpdateFinished();
        });
    } catch (...) {
        return std::current_exception();
    }
    return {};
}
