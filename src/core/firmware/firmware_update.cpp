// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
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

Verdict FirmwareUpdate::start(const std::string &path)
{
    if (m_running)
        return Verdict::Refused;
    return m_connection.takeLinkForUpdate([this, path] { begin(path); });
}

void FirmwareUpdate::begin(const std::string &path)
{
    // The link is ours and polling has stopped.
    m_running = true;
    try {
        raiseLinkError(
            m_connection.link().setTimeouts(m_timing.updateTimeoutMs, m_timing.updateTimeoutMs),
            SiteUpdateTimeouts);
    } catch (const LinkError &e) {
        // Nothing of the update has started: the keys stay, and polling finds out soon
        // enough whether the link still works.
        m_running = false;
        m_connection.giveBackLink(true);
        m_view.showStartError(e.what());
        return;
    }
    m_transfer.setReadTimeout(m_timing.updateTimeoutMs);
    m_connection.startTask([this, path](Worker &worker) { run(worker, path); });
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
    bool succeeded = false;
    try {
        post(worker, firmware_text::Validating);
        // Outside the failure handlers: a broken link here ends the update without an
        // abort text; the failure is reported as the worker's own, after the final steps.
        const bool drained = m_transfer.drainInput();
        succeeded = transfer(worker, package, drained);
    } catch (...) {
        escaped = std::current_exception();
    }
    const std::exception_ptr finalFailure = finish(worker, package, succeeded);
    // The first failure is the one the operator needs to see.
    if (escaped)
        std::rethrow_exception(escaped);
    if (finalFailure)
        std::rethrow_exception(finalFailure);
}

bool FirmwareUpdate::transfer(Worker &worker, PackageReader &package, bool inputDrained)
{
    try {
        // A line that never went quiet cannot carry acknowledgements: a failed try, told
        // as a package that could not be sent.
        if (!inputDrained)
            raisePackageError(PackageInconsistent, package.path());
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
        return true;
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
    return false;
}

std::exception_ptr FirmwareUpdate::finish(Worker &worker, PackageReader &package, bool succeeded)
{
    // However the hand-over below ends, the update is over.
    struct Over {
        std::atomic<bool> &running;
        ~Over() { running = false; }
    } over{m_running};
    std::exception_ptr failure;
    // These run whatever happened before, each of them whatever the one before did.
    try {
        package.close();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        m_connection.link().setTimeouts(m_timing.restoredTimeoutMs, m_timing.restoredTimeoutMs);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    try {
        // When nobody serves hand-overs any more, the program is ending: nothing to bring back.
        worker.runOnUi([this, succeeded] {
            m_running = false;
            m_connection.giveBackLink(succeeded);
            m_view.onUpdateFinished();
        });
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    return failure;
}
