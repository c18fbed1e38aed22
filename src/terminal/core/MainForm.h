// The terminal's main window: the mirrored display, menus and status bar, and the owner
// of the state every part of the terminal shares. Lifecycle in MainForm.cpp, the view
// (painting, status bar, presets, placement, still image) in display/MainFormView.cpp.
#pragma once

#include "connection.h"
#include "keypad_host.h"
#include "presets.h"
#include "terminal_state.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class FrontPanelActions;
class LcdBitmap;
class MainKeyboard;
class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QMenu;
class QPainter;
class TdlgPreferences;
class THelpDlg;
class TJKeypad;
class TKeyForm;
class TWaitForm;

namespace mainform {
class LcdView;
class StatusPanels;
} // namespace mainform

class TForm1 : public QMainWindow, public KeypadHost, public ConnectionView
{
    Q_OBJECT

public:
    static constexpr int kStatusPanelCount = 6;

    // Builds the window and runs FormCreate: by the time this returns the window is
    // sized, the image exists and is cleared, and the actions are in their start state.
    explicit TForm1(const QString &instanceName, QWidget *parent = nullptr);
    // FormDestroy.
    ~TForm1() override;

    // ---- Actions of the window, the file and the view -----------------------------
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
    std::array<QAction *, kPresetCount> actPreset{};    // actPreset1..5, F1..F5
    std::array<QAction *, kPresetCount> actDefPreset{}; // actDefPreset1..5, Ctrl+F1..F5
    QAction *About1 = nullptr;

    QMenu *MainMenuFile = nullptr;
    QMenu *MainMenuView = nullptr;
    QMenu *MainMenuHelp = nullptr;
    QMenu *PopupMenu1 = nullptr;

    // ---- The other windows, set once by the program (any may stay unset) -----------
    void SetWaitForm(TWaitForm *waitForm);
    void SetHelpDlg(THelpDlg *helpDlg);
    void SetPreferencesDialog(TdlgPreferences *dialog);
    // The full keypad (TKeyForm) and the basic keypad (TJKeypad).
    void SetKeypadWindows(QWidget *keyForm, QWidget *jKeypad);
    // The keypads as created at start-up; from then on the main window's keys reach them.
    void SetKeypads(TKeyForm *keyForm, TJKeypad *jKeypad);
    TKeyForm *KeyForm() const { return m_fullKeypad; }
    TJKeypad *JKeypad() const { return m_basicKeypad; }
    // The eighteen front-panel actions and the keypad view actions.
    FrontPanelActions *FrontPanel() const { return m_frontPanel; }
    TWaitForm *WaitForm() const;

    // ---- Shared state -------------------------------------------------------------
    TerminalState &State() { return m_state; }
    const TerminalState &State() const { return m_state; }
    DisplayPresets &Presets() { return m_presets; }
    const DisplayPresets &Presets() const { return m_presets; }
    QString InstanceName() const;
    QString SettingsKey() const;
    // Registered control-message names, in registration order.
    const std::array<QString, kTerminalMessageNames.size()> &MessageNames() const
    {
        return m_messageNames;
    }
    // The display image; nullptr once the close has freed it. Nothing may draw then.
    LcdBitmap *Lcd() const { return m_lcd.get(); }
    bool TerminateRequested() const { return m_state.terminateRequested; }

    // ---- Lifecycle ------------------------------------------------------------------
    // The terminate request (control message, SIGTERM, SIGINT): sets the terminate flag
    // and closes the window, which then saves the settings and ends the terminal.
    void RequestTerminate();
    // Reaction to one control message by name; false for names the terminal does not
    // handle. The start message opens the connection without looking at actOpen.
    bool HandleControlMessage(const QString &name);

    // ---- Online / offline look ----------------------------------------------------
    // Window colour and the image's colour pair together, then a cleared image.
    void SetOfflineLook();
    void SetOnlineLook();
    // The online flag; freezing is offered only while online.
    void SetOnlineFlag(bool online);

    // ---- View (display/MainFormView.cpp) ------------------------------------------
    // Paints at once (status bar, image, preset slot), not deferred.
    void FormPaint();
    // Checks preset n's action and makes it current; n outside 1..5 does nothing.
    void SelectPreset(int n);
    // Places the keypads under the window and the progress window on it.
    void ParkWindows();
    // The drawing rectangle's widget.
    QWidget *DisplayView() const;
    QString StatusPanelText(int panel) const;
    // Outer size (frame included) of this window.
    QSize OuterSize() const;
    // Height first, then width; the minimum size applies.
    void SetOuterSize(int height, int width);
    // Tests replace the save dialog with this; it returns the chosen path or "".
    void SetSaveFileNameHook(std::function<QString()> hook)
    {
        m_saveFileNameHook = std::move(hook);
    }

    // ---- KeypadHost ---------------------------------------------------------------
    void SendKeyCode(std::uint8_t keyCode) override;
    void PowerOn() override;
    bool IsOnline() const override { return m_state.online; }
    int KeyTop() const override { return m_state.FKeyTop; }
    int KeyLeft() const override { return m_state.FKeyLeft; }
    QWidget *HostWindow() override { return this; }

    // ---- Hooks the connection, keypad and settings work fills ---------------------
    void actOpenExecute();
    void actCloseExecute();
    void actConfigureConnectionExecute();
    void actLoadUpdateExecute();
    void actKeypadExecute();
    void actJKeypadExecute();
    // Freeze: suspends (true) or resumes (false) the poll worker.
    void SetPollingSuspended(bool suspended);
    // Stops the poll worker and waits for it; the close calls it before freeing the image.
    void StopPollWorker();
    void DisableKeyActions();
    void EnableKeyActions();
    void LoadSettings();
    void SaveSettings();
    // The values a failed settings load leaves behind.
    void ApplySettingsFallback();

    // ---- Connection (core/MainFormConnection.cpp) -----------------------------------
    // Tests put their own link and shorter waits in place before connecting.
    void ReplaceLink(std::unique_ptr<Link> link, const ConnectionTiming &timing = {});
    Connection *LinkConnection() const { return m_connection.get(); }
    // Ends every worker; nothing draws into the image afterwards.
    void ShutdownConnection();
    // The lamps of both keypads (LampMask: 1 = lit).
    void UpdateKeypadLamps(std::uint8_t lampMask);

    // ConnectionView
    void OnConnecting() override;
    bool ProgressWindowVisible() const override;
    void OnAttempt() override;
    void OnAttemptsOver() override;
    void OnOnline() override;
    void OnConnectFailed() override;
    void OnFrame(PollState &state) override;
    void OnLostSync() override;
    void OnOffline() override;
    void ShowLinkError(const std::string &message) override;

signals:
    // The close was accepted after a terminate request; the program quits on it.
    void terminated();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    friend class mainform::LcdView;

    // MainForm.cpp
    void CreateActions();
    void CreateMenus();
    void FormCreate();
    void FormClose(QCloseEvent *event);
    void FormDestroy();
    void InstallMessageHook();
    void RemoveMessageHook();
    void ApplyBackColour(std::uint32_t backColour);

    // MainFormView.cpp
    void CreateView();
    void FormResize();
    void PaintDisplay(QPainter &painter);
    void UpdateStatusBar();
    void SetStatusPanel(int panel, const QString &text);
    void SyncFrameExtra();
    void actPresetExecute(int n);
    void actDefPresetExecute(int n);
    void actHomeExecute();
    void actParkExecute();
    void actFreezeExecute();
    void actSaveExecute();
    void About1Click();
    QString AskStillImageFileName();

    TerminalState m_state;
    DisplayPresets m_presets;
    std::unique_ptr<LcdBitmap> m_lcd;
    std::array<QString, kTerminalMessageNames.size()> m_messageNames;

    QActionGroup *m_presetGroup = nullptr;
    QWidget *m_client = nullptr;
    QFrame *TopPanel = nullptr;
    QFrame *LeftPanel = nullptr;
    QFrame *RightPanel = nullptr;
    mainform::LcdView *m_view = nullptr;
    mainform::StatusPanels *m_panels = nullptr;
    QSize m_frameExtra;

    QPointer<TWaitForm> m_waitForm;
    QPointer<THelpDlg> m_helpDlg;
    QPointer<TdlgPreferences> m_preferences;
    QPointer<QWidget> m_keyForm;
    QPointer<QWidget> m_jKeypad;
    FrontPanelActions *m_frontPanel = nullptr;
    TKeyForm *m_fullKeypad = nullptr;
    TJKeypad *m_basicKeypad = nullptr;
    MainKeyboard *m_keyboard = nullptr;
    bool m_closed = false; // the close has been accepted and the image freed

    std::function<QString()> m_saveFileNameHook;

    // MainFormConnection.cpp
    void CreateConnection();
    std::unique_ptr<HandOverQueue> m_handOver;
    std::unique_ptr<Link> m_link;
    std::string m_linkError; // why no link back end could be made
    std::unique_ptr<Connection> m_connection;
    // Read by the connect worker; the progress window outlives every worker.
    std::atomic<TWaitForm *> m_waitFormForWorkers{nullptr};
};
