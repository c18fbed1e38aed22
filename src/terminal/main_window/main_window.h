// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The terminal's main window: the mirrored display, menus and status bar, the window
// lifecycle (a close goes through only after a terminate request), and the owner of the
// state every part of the terminal shares. What it shows is drawn by LcdView and
// StatusPanels; the connection's side is ConnectionPresenter's, the keypads and the
// keyboard model KeypadController's.
#pragma once

#include "core/firmware/firmware_update.h"
#include "core/lcd/screen_text.h"
#include "core/session/amplifier_connection.h"
#include "core/session/display_presets.h"
#include "core/session/terminal_state.h"
#include "terminal/keypads/keypad_host.h"
#include "terminal/main_window/dialog_hooks.h"

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class AboutDialog;
class BasicKeypadWindow;
class ConnectionPresenter;
class ConnectionSettingsDialog;
class ConnectProgressWindow;
class FirmwareUpdatePresenter;
class FrontPanelActions;
class FullKeypadWindow;
class KeypadController;
class LcdBitmap;
class LcdView;
class QAction;
class QActionGroup;
class QFrame;
class QMenu;
class QProgressBar;
class StatusPanels;
struct TerminalSettings;

class MainWindow : public QMainWindow, public KeypadHost
{
    Q_OBJECT

public:
    // Builds the window in its start state: its settings loaded from `settingsFile` (none:
    // every start is a first start, and nothing is saved), sized, the image made and
    // cleared, the actions enabled and disabled as at start.
    explicit MainWindow(const QString &instanceName, const std::string &settingsFile = {},
                        QWidget *parent = nullptr);
    ~MainWindow() override;

    // ---- The other windows, set once by the program (any may stay unset) -------------
    void setProgressWindow(ConnectProgressWindow *window);
    void setAboutDialog(AboutDialog *dialog);
    void setConnectionSettingsDialog(ConnectionSettingsDialog *dialog);
    // The keypads as created at start-up; from then on the main window's keys reach them.
    void setKeypads(FullKeypadWindow *fullKeypad, BasicKeypadWindow *basicKeypad);
    FullKeypadWindow *fullKeypad() const;
    // The eighteen front-panel actions and the keypad view actions. The window's own
    // actions, menus and widgets are found by their object names ("actOpen", "PopupMenu1").
    FrontPanelActions *frontPanel() const { return m_frontPanel; }
    // The connection's side; tests may put their own presenter in place before a link.
    ConnectionPresenter &presenter() const { return *m_presenter; }
    void setPresenter(std::unique_ptr<ConnectionPresenter> presenter);

    // ---- Shared state -----------------------------------------------------------------
    TerminalState &state() { return m_state; }
    DisplayPresets &presets() { return m_presets; }
    // Registered control-message names, in registration order.
    const std::array<QString, kTerminalMessageNames.size()> &messageNames() const
    {
        return m_messageNames;
    }
    // The display image; null once the close has freed it. Nothing may draw then.
    LcdBitmap *lcd() const { return m_lcd.get(); }
    // The close has been accepted: no box opens any more.
    bool isClosed() const { return m_closed; }

    // ---- Lifecycle --------------------------------------------------------------------
    // The terminate request (control message, SIGTERM, SIGINT): sets the terminate flag
    // and closes the window, which then saves the settings and ends the terminal. During a
    // firmware update the close waits until the update's final steps have run: cut short,
    // the update could leave the amplifier without firmware.
    void requestTerminate();
    // Reaction to one control message by name; false for names the terminal does not
    // handle. The start message opens the connection without looking at actOpen.
    bool handleControlMessage(const QString &name);
    // A control message from the bus, while its sender waits: as handleControlMessage,
    // except that the terminate request only sets the flag and schedules the close (which
    // saves and ends), so that the sender is not held while the terminal shuts down.
    bool deliverControlMessage(const QString &name);

    // ---- What it shows ----------------------------------------------------------------
    // Paints at once (status bar, image, preset slot), not deferred.
    void paintNow();
    QWidget *displayView() const;
    QString statusPanelText(int panel) const;
    // Outer size (frame included) of this window.
    QSize outerSize() const;
    // The eight rows the image shows now, 40 characters each (screen readers, the bus).
    QStringList screenRows() const;
    // The lit lamps by caption, in the keypad's order: "AL", "TUNE", "SET", "OP", "TX", "ON".
    QStringList litLamps() const { return m_litLamps; }
    // The screen the display shows, as the amplifier sent it: 360 display bytes and the
    // StatusFlags byte; empty while it shows none (offline, sync lost).
    QByteArray displayBytes() const { return m_displayBytes; }
    // A full keypad key by its name ("Input" ... "On"), through its action exactly as a
    // click on its button: nothing for a name that is no key, false when the state
    // refuses the key now.
    std::optional<bool> pressKeyByName(const QString &name);
    // Answers for the modal dialogs (tests, scripts); see DialogHooks.
    void setDialogHooks(DialogHooks hooks) { m_dialogHooks = std::move(hooks); }

    // ---- Connection ---------------------------------------------------------------------
    // The link the program chose (none: `whyNone` is shown when connecting); tests give
    // shorter waits.
    void setLink(std::unique_ptr<Link> link, const ConnectionTiming &timing = {},
                 const std::string &whyNone = {});
    AmplifierConnection *connection() const;
    // Tests shorten the update's waits; the product keeps its figures.
    void setFirmwareUpdateTiming(const FirmwareUpdateTiming &timing);

signals:
    // The close was accepted after a terminate request; the program quits on it.
    void terminated();
    // Sent when what they report changes, never for a repeated equal frame.
    void screenTextChanged(const QStringList &rows);
    void lampsChanged(const QStringList &litLamps);
    void displayBytesChanged(const QByteArray &display);
    void onlineChanged(bool online);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    // The window's own parts that show the connection and the update.
    friend class ConnectionPresenter;
    friend class FirmwareUpdatePresenter;

    // KeypadHost: what the keypads ask of the window.
    void sendKeyCode(std::uint8_t keyCode) override;
    void powerOn() override;
    bool isOnline() const override { return m_state.online; }
    int keyTop() const override { return m_state.FKeyTop; }
    int keyLeft() const override { return m_state.FKeyLeft; }
    QWidget *hostWindow() override { return this; }

    ConnectProgressWindow *progressWindow() const;
    BasicKeypadWindow *basicKeypad() const;
    QString instanceName() const { return QString::fromStdString(m_state.instanceName); }
    // Window colour and the image's colour pair together, then a cleared image.
    void setOfflineLook();
    void setOnlineLook();
    // The connection's state: every command's control enabled as commandsFor() says, the
    // freeze check mark, the online flag.
    void showState(const ConnectionState &state);
    // Checks preset n's action and makes it current; n outside 1..5 does nothing.
    void selectPreset(int n);
    // Places the keypads under the window and the progress window on it.
    void parkWindows();
    // Outer size of this window; height first, then width; the minimum size applies.
    void setOuterSize(int height, int width);
    const DialogHooks &dialogHooks() const { return m_dialogHooks; }
    // The error box of the terminal, owned by this window; returns once it is closed.
    void showErrorBox(const QString &text);
    // The lamps of both keypads (LampMask: 1 = lit).
    void updateKeypadLamps(std::uint8_t lampMask);
    void openConnection();
    void closeConnection();
    // An update holds the link: a terminate waits for it.
    bool firmwareUpdateRunning() const;
    // The update's final steps have run; a terminate request that came meanwhile is
    // carried out now.
    void onFirmwareUpdateFinished();

    // ---- Actions of the window, the file and the view (object names as captioned) ----
    QAction *actOpen = nullptr;
    QAction *actClose = nullptr;
    QAction *actConfigureConnection = nullptr;
    QAction *actLoadUpdate = nullptr;
    QAction *actExit = nullptr;
    QAction *actSave = nullptr;
    QAction *actFreeze = nullptr;
    QAction *actKeypad = nullptr;
    QAction *actJKeypad = nullptr;
    QAction *actHome = nullptr;
    QAction *actPark = nullptr;
    std::array<QAction *, kPresetCount> actPreset{};    // F1..F5
    std::array<QAction *, kPresetCount> actDefPreset{}; // Ctrl+F1..F5
    QAction *About1 = nullptr;
    QAction *actCopyScreenText = nullptr; // View menu, Ctrl+E
    QMenu *MainMenuFile = nullptr;
    QMenu *MainMenuView = nullptr;
    QMenu *MainMenuHelp = nullptr;
    QMenu *PopupMenu1 = nullptr;

    // main_window.cpp
    void createActions();
    void createMenus();
    void applyStartState();
    // What the settings file keeps, as the window holds it now.
    TerminalSettings currentSettings() const;
    void loadSettings();
    // False when the file could not be written (after the operator has been told).
    bool saveSettings();
    // The values a failed settings load leaves behind.
    void applySettingsFallback();
    void applyBackColour(std::uint32_t backColour);
    void configureConnection();
    void startFirmwareUpdate();

    // main_window_text.cpp
    void createScreenTextCommand();
    // Reads the image's cells; tells the view and the listeners when the text changed.
    void refreshScreenText();
    void copyScreenText();
    void trackLamps(std::uint8_t lampMask);
    // The screen received (empty: none shown); announced when it differs.
    void trackDisplayBytes(const QByteArray &display);

    // main_window_view.cpp
    void createView();
    void updateStatusBar();
    void rememberPresetSize();
    void syncFrameExtra();
    void applyPreset(int n);
    void applyDefaultPresetSize(int n);
    void homeWindows();
    void toggleFreeze();
    void saveStillImage();
    void showAbout();
    QString askStillImageFileName();

    TerminalState m_state;
    DisplayPresets m_presets;
    std::unique_ptr<LcdBitmap> m_lcd;
    std::array<QString, kTerminalMessageNames.size()> m_messageNames;
    ScreenText m_screenText;
    QStringList m_litLamps;
    QByteArray m_displayBytes;

    QActionGroup *m_presetGroup = nullptr;
    QWidget *m_client = nullptr;
    QFrame *m_topPanel = nullptr;
    QFrame *m_leftPanel = nullptr;
    QFrame *m_rightPanel = nullptr;
    LcdView *m_view = nullptr;
    StatusPanels *m_panels = nullptr;
    QProgressBar *m_updateProgress = nullptr;
    QSize m_frameExtra;

    QPointer<ConnectProgressWindow> m_progressWindow;
    QPointer<AboutDialog> m_aboutDialog;
    QPointer<ConnectionSettingsDialog> m_settingsDialog;
    FrontPanelActions *m_frontPanel = nullptr;
    KeypadController *m_keypads = nullptr;
    std::unique_ptr<ConnectionPresenter> m_presenter;
    std::unique_ptr<FirmwareUpdatePresenter> m_firmware;
    bool m_closed = false; // the close has been accepted and the image freed

    DialogHooks m_dialogHooks;
    std::string m_settingsFile; // empty: settings are neither loaded nor saved
};
