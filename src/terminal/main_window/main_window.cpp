// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The main window's lifecycle: construction, the start state, the close that only a
// terminate request lets through, and the commands of the File menu.
#include "terminal/main_window/main_window.h"

#include "core/lcd/lcd_bitmap.h"
#include "core/protocol/key_codes.h"
#include "terminal/dialogs/about_dialog.h"
#include "terminal/dialogs/connect_progress_window.h"
#include "terminal/dialogs/connection_settings_dialog.h"
#include "terminal/keypads/basic_keypad_window.h"
#include "terminal/keypads/front_panel_actions.h"
#include "terminal/keypads/full_keypad_window.h"
#include "terminal/main_window/connection_presenter.h"
#include "terminal/main_window/firmware_update_presenter.h"
#include "terminal/main_window/keypad_controller.h"
#include "terminal/main_window/lcd_view.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>

namespace {

// Size and place the window has before the presets and settings replace them.
constexpr int kDesignLeft = 292;
constexpr int kDesignTop = 249;
constexpr int kDesignWidth = 507;
constexpr int kDesignHeight = 214;

QAction *MakeAction(QWidget *owner, const char *name, const QString &caption, const char *category,
                    const QKeySequence &shortcut = {})
{
    auto *action = new QAction(caption, owner);
    action->setObjectName(QLatin1String(name));
    action->setProperty("category", QString::fromLatin1(category));
    action->setShortcut(shortcut);
    // Every action lives on the window so that its shortcut works whether or not a
    // menu shows it (the default presets, freeze and save are in no menu).
    owner->addAction(action);
    return action;
}

} // namespace

MainWindow::MainWindow(const QString &instanceName, const std::string &settingsFile,
                       QWidget *parent)
    : QMainWindow(parent)
    , m_settingsFile(settingsFile)
{
    m_state.instanceName = instanceName.toStdString();
    setObjectName(QStringLiteral("Form1"));

    setWindowTitle(QStringLiteral("Quorvel_2_USB  Rel.021118_A"));
    QFont smallFont = font();
    smallFont.setPixelSize(11);
    setFont(smallFont);
    move(kDesignLeft, kDesignTop);
    resize(kDesignWidth, kDesignHeight);

    // Made before anything can reach it; replaced only by tests.
    m_presenter = std::make_unique<ConnectionPresenter>(*this);
    createActions();
    createMenus();
    createView();
    m_firmware = std::make_unique<FirmwareUpdatePresenter>(*this, *m_updateProgress);
    createScreenTextCommand();
    applyStartState();
}

MainWindow::~MainWindow()
{
    m_presenter->shutdown();
    // The keypads use the front-panel actions, which as an older child of this window
    // would otherwise be deleted before them.
    // The same holds for a keypad not yet handed over when a start-up failed: every
    // window this one owns goes first.
    delete m_keypads;
    m_keypads = nullptr;
    const QList<QWidget *> owned = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : owned) {
        if (child->isWindow())
            delete child;
    }
    m_presenter.reset();
}

void MainWindow::createActions()
{
    const auto ctrl = [](int key) { return QKeySequence(Qt::CTRL | Qt::Key(key)); };

    actOpen = MakeAction(this, "actOpen", tr("&Connect"), "FileGroup", ctrl(Qt::Key_Q));
    actClose = MakeAction(this, "actClose", tr("&Disconnect"), "FileGroup", ctrl(Qt::Key_S));
    actConfigureConnection =
        MakeAction(this, "actConfigureConnection", tr("&Configure USB connection..."), "FileGroup",
                   ctrl(Qt::Key_Z));
    actLoadUpdate =
        MakeAction(this, "actLoadUpdate", tr("&Firmware update"), "FileGroup", ctrl(Qt::Key_U));
    actExit = MakeAction(this, "actExit", tr("&Exit"), "FileGroup");
    actSave = MakeAction(this, "actSave", tr("&Save STLL IMAGE"), "FileGroup", ctrl(Qt::Key_V));
    actFreeze = MakeAction(this, "actFreeze", tr("&Freeze display"), "ViewGroup", ctrl(Qt::Key_F));
    actFreeze->setCheckable(true);
    // The front-panel actions and the keypad switches live on the window too, so their
    // shortcuts work whichever window of the terminal is in front.
    m_frontPanel = new FrontPanelActions(*this, this);
    addActions(m_frontPanel->frontPanelActions());
    actKeypad = m_frontPanel->actKeypad();
    actJKeypad = m_frontPanel->actJKeypad();
    addAction(actKeypad);
    addAction(actJKeypad);
    addAction(m_frontPanel->actRecallKeypad());
    actHome =
        MakeAction(this, "actHome", tr("&Home display && keypad"), "ViewGroup", ctrl(Qt::Key_H));
    actPark =
        MakeAction(this, "actPark", tr("&Park keypad near display"), "ViewGroup", ctrl(Qt::Key_N));

    m_presetGroup = new QActionGroup(this);
    m_presetGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (int n = 1; n <= kPresetCount; ++n) {
        const auto fkey = Qt::Key(Qt::Key_F1 + n - 1);
        const QByteArray presetName = "actPreset" + QByteArray::number(n);
        QAction *preset = MakeAction(this, presetName.constData(), tr("Display Preset &%1").arg(n),
                                     "ViewGroup", QKeySequence(fkey));
        preset->setCheckable(true);
        m_presetGroup->addAction(preset);
        connect(preset, &QAction::triggered, this, [this, n] { applyPreset(n); });
        actPreset[std::size_t(n - 1)] = preset;

        const QByteArray defPresetName = "actDefPreset" + QByteArray::number(n);
        QAction *defPreset = MakeAction(this, defPresetName.constData(),
                                        tr("Default Preset %1").arg(n), "ViewGroup", ctrl(fkey));
        connect(defPreset, &QAction::triggered, this, [this, n] { applyDefaultPresetSize(n); });
        actDefPreset[std::size_t(n - 1)] = defPreset;
    }
    actPreset[0]->setChecked(true); // replaced by the current preset at start

    About1 = new QAction(tr("&About..."), this);
    About1->setObjectName(QStringLiteral("About1"));

    connect(actOpen, &QAction::triggered, this, &MainWindow::openConnection);
    connect(actClose, &QAction::triggered, this, &MainWindow::closeConnection);
    connect(actConfigureConnection, &QAction::triggered, this, &MainWindow::configureConnection);
    connect(actLoadUpdate, &QAction::triggered, this, &MainWindow::startFirmwareUpdate);
    connect(actExit, &QAction::triggered, this, &QWidget::close);
    connect(actSave, &QAction::triggered, this, &MainWindow::saveStillImage);
    connect(actFreeze, &QAction::triggered, this, &MainWindow::toggleFreeze);
    connect(actHome, &QAction::triggered, this, &MainWindow::homeWindows);
    connect(actPark, &QAction::triggered, this, &MainWindow::parkWindows);
    connect(About1, &QAction::triggered, this, &MainWindow::showAbout);
}

void MainWindow::createMenus()
{
    MainMenuFile = menuBar()->addMenu(tr("&File"));
    MainMenuFile->setObjectName(QStringLiteral("MainMenuFile"));
    MainMenuFile->addAction(actOpen);
    MainMenuFile->addAction(actClose);
    MainMenuFile->addAction(actConfigureConnection);
    MainMenuFile->addSeparator();
    MainMenuFile->addAction(actLoadUpdate);
    MainMenuFile->addSeparator();
    MainMenuFile->addAction(actExit);

    const auto addViewItems = [this](QMenu *menu) {
        menu->addAction(actHome);
        menu->addAction(actPark);
        menu->addSeparator();
        menu->addAction(actJKeypad);
        menu->addAction(actKeypad);
        menu->addSeparator();
        for (QAction *preset : actPreset)
            menu->addAction(preset);
    };
    MainMenuView = menuBar()->addMenu(tr("&View"));
    MainMenuView->setObjectName(QStringLiteral("MainMenuView"));
    addViewItems(MainMenuView);

    MainMenuHelp = menuBar()->addMenu(tr("&Help"));
    MainMenuHelp->setObjectName(QStringLiteral("MainMenuHelp"));
    MainMenuHelp->addAction(About1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    addViewItems(PopupMenu1);
}

void MainWindow::applyStartState()
{
    // This instance's settings key; appended exactly once.
    m_state.settingsKey = std::string(kSettingsBasePath) + '\\' + m_state.instanceName;

    // The control-message names this terminal answers to.
    for (std::size_t i = 0; i < kTerminalMessageNames.size(); ++i)
        m_messageNames[i] = QString::fromLatin1(kTerminalMessageNames[i].data(),
                                                qsizetype(kTerminalMessageNames[i].size()));

    loadSettings();

    // The current preset's size, height first; the minimum size applies.
    const PresetSize size = m_presets.presetSlot(m_presets.currentPreset());
    setOuterSize(size.height, size.width);
    selectPreset(m_presets.currentPreset());

    m_state.online = false;

    // The image, with the offline colour pair, cleared.
    m_lcd = std::make_unique<LcdBitmap>();
    m_view->setBitmap(m_lcd.get());
    setOfflineLook();

    showState(ConnectionState{});
    m_state.terminateRequested = false;
    refreshScreenText();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The operator cannot end the terminal; only a terminate request can.
    if (!m_state.terminateRequested || m_closed) {
        event->ignore();
        return;
    }
    if (firmwareUpdateRunning()) {
        event->ignore();
        requestTerminate(); // says so in the status bar; the close comes after the update
        return;
    }
    // The workers must be gone before the image is: they hand frames and progress lines
    // to it.
    m_presenter->shutdown();
    saveSettings(); // a failure is shown and the close goes on
    m_view->setBitmap(nullptr);
    m_lcd.reset();
    m_closed = true;
    event->accept();
    emit terminated();
}

void MainWindow::requestTerminate()
{
    m_state.terminateRequested = true;
    if (m_closed)
        return;
    if (firmwareUpdateRunning()) {
        statusBar()->showMessage(tr("The terminal will end when the firmware update is over."));
        return;
    }
    close();
}

bool MainWindow::deliverControlMessage(const QString &name)
{
    if (name == m_messageNames.back()) {
        m_state.terminateRequested = true;
        QMetaObject::invokeMethod(this, &MainWindow::requestTerminate, Qt::QueuedConnection);
        return true;
    }
    return handleControlMessage(name);
}

bool MainWindow::handleControlMessage(const QString &name)
{
    if (name == m_messageNames.front()) {
        // Straight to the handler: the action's enabled state is not consulted.
        openConnection();
        return true;
    }
    if (name == m_messageNames.back()) {
        requestTerminate();
        return true;
    }
    if (name == QLatin1String("Msg_CallSign")) {
        m_presenter->sendCallSign();
        return true;
    }
    // The console's front-panel commands go through the actions, so a terminal that is
    // not connected ignores them.
    using keys::FrontPanelKey;
    static const std::pair<const char *, FrontPanelKey> kPanelMessages[] = {
        {"Msg_Operate", FrontPanelKey::Operate}, {"Msg_Power", FrontPanelKey::Power},
        {"Msg_On", FrontPanelKey::On},           {"Msg_Off", FrontPanelKey::Off},
        {"Msg_Input", FrontPanelKey::Input},     {"Msg_Antenna", FrontPanelKey::Ant},
        {"Msg_Tune", FrontPanelKey::Tune},       {"Msg_Display", FrontPanelKey::Display},
    };
    for (const auto &[message, key] : kPanelMessages) {
        if (name == QLatin1String(message)) {
            m_frontPanel->action(key)->trigger();
            return true;
        }
    }
    return false;
}

void MainWindow::showErrorBox(const QString &text)
{
    if (m_dialogHooks.errorBox) {
        m_dialogHooks.errorBox(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quorvel_2_USB"), text, QMessageBox::Ok,
                    this);
    // Texts carry paths and device names: shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void MainWindow::setProgressWindow(ConnectProgressWindow *window)
{
    m_progressWindow = window;
    if (!window)
        return;
    // Hiding the progress window is the operator's abort of a connect under way.
    connect(window, &ConnectProgressWindow::aborted, this, [this] {
        if (AmplifierConnection *connection = m_presenter->connection())
            connection->requestAbort();
    });
}

ConnectProgressWindow *MainWindow::progressWindow() const
{
    return m_progressWindow;
}

void MainWindow::setAboutDialog(AboutDialog *dialog)
{
    m_aboutDialog = dialog;
}

void MainWindow::setConnectionSettingsDialog(ConnectionSettingsDialog *dialog)
{
    m_settingsDialog = dialog;
}

void MainWindow::setPresenter(std::unique_ptr<ConnectionPresenter> presenter)
{
    m_presenter->shutdown();
    m_presenter = std::move(presenter);
}

// ---- Online / offline look ---------------------------------------------------------

void MainWindow::applyBackColour(std::uint32_t backColour)
{
    const QColor colour(int(backColour & 0xFF), int((backColour >> 8) & 0xFF),
                        int((backColour >> 16) & 0xFF));
    QPalette palette = m_client->palette();
    palette.setColor(QPalette::Window, colour);
    m_client->setPalette(palette);
    if (m_lcd) {
        m_lcd->setCurrentColours(backColour, InkColour);
        m_lcd->clearLcd();
    }
    m_client->update();
}

void MainWindow::setOfflineLook()
{
    applyBackColour(OfflineBackColour);
}

void MainWindow::setOnlineLook()
{
    applyBackColour(OnlineBackColour);
}

void MainWindow::showState(const ConnectionState &state)
{
    // Every command's control follows the one table; nothing here decides.
    const CommandSet commands = commandsFor(state);
    actOpen->setEnabled(commands.enabled(Command::Connect));
    actClose->setEnabled(commands.enabled(Command::Disconnect));
    actConfigureConnection->setEnabled(commands.enabled(Command::ConfigureConnection));
    actLoadUpdate->setEnabled(commands.enabled(Command::FirmwareUpdate));
    actExit->setEnabled(commands.enabled(Command::Exit));
    actKeypad->setEnabled(commands.enabled(Command::FullKeypad));
    actFreeze->setEnabled(commands.enabled(Command::Freeze));
    actFreeze->setChecked(state.frozen);
    actSave->setEnabled(commands.enabled(Command::SaveStillImage));
    m_frontPanel->setKeysEnabled(commands.enabled(Command::FrontPanelKey),
                                 commands.enabled(Command::PowerOn));

    const bool online = state.online();
    const bool changed = m_state.online != online;
    m_state.online = online;
    if (changed)
        emit onlineChanged(online);
    updateStatusBar();
}

// ---- Firmware update ----------------------------------------------------------------

void MainWindow::startFirmwareUpdate()
{
    m_firmware->execute();
}

bool MainWindow::firmwareUpdateRunning() const
{
    // The table holds a terminate exactly while an update has the link.
    const AmplifierConnection *link = connection();
    return link && link->commands().verdict(Command::Terminate) == Verdict::Held;
}

void MainWindow::onFirmwareUpdateFinished()
{
    // From the event loop: the update's worker is still inside its last hand-over.
    if (m_state.terminateRequested)
        QMetaObject::invokeMethod(this, &MainWindow::requestTerminate, Qt::QueuedConnection);
}

void MainWindow::setFirmwareUpdateTiming(const FirmwareUpdateTiming &timing)
{
    m_firmware->setTiming(timing);
}

// ---- Connection ------------------------------------------------------------------------

void MainWindow::setLink(std::unique_ptr<Link> link, const ConnectionTiming &timing,
                         const std::string &whyNone)
{
    m_presenter->setLink(std::move(link), timing, whyNone);
}

AmplifierConnection *MainWindow::connection() const
{
    return m_presenter->connection();
}

void MainWindow::openConnection()
{
    m_presenter->connect();
}

void MainWindow::closeConnection()
{
    m_presenter->disconnect();
}

void MainWindow::sendKeyCode(std::uint8_t keyCode)
{
    m_presenter->pressKey(keyCode);
}

void MainWindow::powerOn()
{
    m_presenter->powerOn();
}

// ---- Keypads -------------------------------------------------------------------------

void MainWindow::setKeypads(FullKeypadWindow *fullKeypad, BasicKeypadWindow *basicKeypad)
{
    delete m_keypads;
    m_keypads = nullptr;
    if (fullKeypad && basicKeypad)
        m_keypads = new KeypadController(*m_frontPanel, *fullKeypad, *basicKeypad, *this, this);
}

FullKeypadWindow *MainWindow::fullKeypad() const
{
    return m_keypads ? &m_keypads->fullKeypad() : nullptr;
}

BasicKeypadWindow *MainWindow::basicKeypad() const
{
    return m_keypads ? &m_keypads->basicKeypad() : nullptr;
}

void MainWindow::updateKeypadLamps(std::uint8_t lampMask)
{
    trackLamps(lampMask);
    if (m_keypads)
        m_keypads->updateLamps(lampMask);
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    if (m_keypads)
        m_keypads->handleKeyPress(event);
    else
        QMainWindow::keyPressEvent(event);
}

void MainWindow::keyReleaseEvent(QKeyEvent *event)
{
    if (m_keypads)
        m_keypads->handleKeyRelease(event);
    else
        QMainWindow::keyReleaseEvent(event);
}
