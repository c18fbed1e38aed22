// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The main window's settings: what it keeps between runs, read at start and saved at the
// end, and the connection settings the operator chooses in their dialog.
#include "terminal/main_window/main_window.h"

#include "core/link/device_identity.h"
#include "core/settings/settings_store.h"
#include "core/settings/terminal_settings.h"
#include "terminal/dialogs/connection_settings_dialog.h"
#include "terminal/dialogs/window_frame.h"
#include "terminal/keypads/full_keypad_window.h"
#include "terminal/main_window/connection_presenter.h"

#include <QAction>

#include <cstdio>

namespace {

constexpr int kFallbackKeyTop = kFallbackKeypadTop;
constexpr int kFallbackKeyLeft = kFallbackKeypadLeft;

} // namespace

TerminalSettings MainWindow::currentSettings() const
{
    TerminalSettings settings;
    settings.idString = m_state.idString;
    settings.idAddressing = m_state.idAddressing;
    const QRect frame = frameGeometry();
    settings.top = frame.top();
    settings.left = frame.left();
    const QSize outer = outerSize();
    settings.height = outer.height();
    settings.width = outer.width();
    // The full keypad's place once it exists: where both keypads start next time.
    const QPoint keypad =
        fullKeypad() ? fullKeypad()->pos() : QPoint(m_state.FKeyLeft, m_state.FKeyTop);
    settings.keypadTop = keypad.y();
    settings.keypadLeft = keypad.x();
    settings.keypadVisible = actKeypad->isChecked();
    settings.basicKeypadVisible = actJKeypad->isChecked();
    settings.presets = m_presets;
    return settings;
}

void MainWindow::loadSettings()
{
    if (m_settingsFile.empty()) {
        applySettingsFallback();
        return;
    }
    // What the window has before loading; the load keeps what it does not set.
    TerminalSettings settings = currentSettings();
    loadTerminalSettings(SettingsStore(m_settingsFile).load(m_state.instanceName), settings);

    m_state.idString = settings.idString;
    m_state.idAddressing = settings.idAddressing;
    // A place on no screen (another desktop's, or a number written by hand) would leave the
    // window out of reach: it goes onto the primary screen.
    const std::vector<ScreenArea> screens = availableScreenAreas();
    const WindowExtent extent = fitExtent({settings.width, settings.height}, screens);
    const WindowPlace place = fitPlace({settings.left, settings.top}, extent, screens);
    move(place.left, place.top);
    setOuterSize(settings.height, settings.width);
    const WindowPlace keypad = fitPlace({settings.keypadLeft, settings.keypadTop}, {}, screens);
    m_state.FKeyTop = keypad.top;
    m_state.FKeyLeft = keypad.left;
    actKeypad->setChecked(settings.keypadVisible);
    actJKeypad->setChecked(settings.basicKeypadVisible);
    m_presets = settings.presets;
}

bool MainWindow::saveSettings()
{
    if (m_settingsFile.empty())
        return true;
    const TerminalSettings settings = currentSettings();
    std::string error;
    if (SettingsStore(m_settingsFile)
            .save(m_state.instanceName, terminalSettingsSection(settings), error))
        return true;
    // One line, and no box: a terminate request must end the terminal at once, also when
    // nobody is there to answer (a logout, the console's close).
    const std::string line = "the settings could not be saved: " + error;
    std::fprintf(stderr, "Quorvel_2_USB: %s\n", line.c_str());
    // The store has put it in the log (quorvel.settings) already.
    return false;
}

void MainWindow::applySettingsFallback()
{
    m_presets.applyFallback();
    m_state.FKeyTop = kFallbackKeyTop;
    m_state.FKeyLeft = kFallbackKeyLeft;
    actKeypad->setChecked(true);
    move(0, 0);
}

void MainWindow::configureConnection()
{
    // While the dialog is open it may read the bridge; a connect asked for meanwhile (the
    // start message) waits for it and then uses what the operator chose.
    AmplifierConnection *link = connection();
    if (link && !link->beginConfiguring())
        return;
    struct Configured {
        AmplifierConnection *link;
        ~Configured()
        {
            if (link)
                link->endConfiguring();
        }
    } configured{link};
    std::unique_ptr<ConnectionSettingsDialog> made;
    ConnectionSettingsDialog *dialog = m_settingsDialog;
    if (!dialog) {
        made = std::make_unique<ConnectionSettingsDialog>(this);
        dialog = made.get();
    }
    dialog->setDeviceSource([this] {
        Link *link = m_presenter->link();
        return link ? acquireDeviceIdentity(*link) : DeviceIdentity{};
    });
    const QString idString = QString::fromStdString(m_state.idString);
    const bool idAddressing = m_state.idAddressing;
    dialog->setIdSettings(idString, idAddressing);
    const int answer = m_dialogHooks.connectionSettings ? m_dialogHooks.connectionSettings(*dialog)
                                                        : dialog->exec();
    if (answer == QDialog::Accepted) {
        // No string, no addressing by it.
        const QString chosen = dialog->idString();
        // A stored ID that is not UTF-8 shows with replacement characters; unless another
        // ID was acquired, the stored bytes stay as they are.
        if (chosen != idString)
            m_state.idString = chosen.toStdString();
        m_state.idAddressing = dialog->idAddressing() && !chosen.isEmpty();
        dialog->setIdSettings(chosen, m_state.idAddressing);
    } else {
        dialog->setIdSettings(idString, idAddressing);
    }
    paintNow(); // the status bar's USB_ID panel
}
