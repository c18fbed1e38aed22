// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The main window's side of the firmware update: the command (the package chosen in the
// open dialog), and what the update shows while it runs: progress lines on the mirrored
// display, a progress bar in the status bar, the actions it takes away and gives back, and
// its error boxes. Everything here runs on the UI thread.
#pragma once

#include "core/firmware/firmware_update.h"

#include <QString>

#include <memory>

class MainWindow;
class QFileDialog;
class QProgressBar;
class QWidget;

class FirmwareUpdatePresenter : public FirmwareUpdateView
{
public:
    FirmwareUpdatePresenter(MainWindow &window, QProgressBar &progressBar);
    ~FirmwareUpdatePresenter() override;
    FirmwareUpdatePresenter(const FirmwareUpdatePresenter &) = delete;
    FirmwareUpdatePresenter &operator=(const FirmwareUpdatePresenter &) = delete;

    // Tests shorten the update's waits; the product keeps its figures.
    void setTiming(const FirmwareUpdateTiming &timing) { m_timing = timing; }

    // The open dialog as the command shows it (its title, filter and owner).
    static std::unique_ptr<QFileDialog> makePackageDialog(QWidget *owner);

    // The command: the amplifier is told, the operator picks a package, the update starts.
    void execute();
    // From the start of the transfer until its final steps have run.
    bool running() const;

    // FirmwareUpdateView
    void showUpdateStatus(const std::string &text) override;
    void showBlockProgress(std::uint32_t done, std::uint32_t count) override;
    void showUpdateError(const std::string &message) override;
    void showStartError(const std::string &message) override;
    void onUpdateFinished() override;

private:
    // The chosen package's full path, or "" when the operator cancelled.
    QString askPackageFileName();

    MainWindow &m_window;
    QProgressBar &m_progressBar;
    FirmwareUpdateTiming m_timing;
    // Made for the connection it works on; made again when the window has a new one.
    std::unique_ptr<FirmwareUpdate> m_update;
    AmplifierConnection *m_updateConnection = nullptr;
};
