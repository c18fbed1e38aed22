// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Answers for the terminal's modal dialogs. A modal dialog waits for a person; a test or a
// script that sets these gets the answer without one, and nothing can hang on a box that
// nobody sees. Unset, the real dialog opens.
#pragma once

#include <QString>

#include <functional>

class ConnectionSettingsDialog;

struct DialogHooks {
    // The file chosen in the still-image save dialog; "" is a cancel.
    std::function<QString()> stillImageFileName;
    // The package chosen in the firmware update's open dialog; "" is a cancel.
    std::function<QString()> packageFileName;
    // Instead of the USB ID dialog's modal run: given the dialog as the window filled it,
    // returns QDialog::Accepted or QDialog::Rejected as the operator would have.
    std::function<int(ConnectionSettingsDialog &dialog)> connectionSettings;
    // Instead of an error box (caption "Quorvel_2_USB", error icon, OK): its text. Returns
    // when the box would have been closed.
    std::function<void(const QString &text)> errorBox;
};
