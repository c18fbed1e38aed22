// Main window lifecycle: construction, FormCreate, the close that only a terminate
// request lets through, and the hooks the connection, keypads and settings fill.
#include "MainForm.h"

#include "HelpDlg.h"
#include "PreferencesDialog.h"
#include "WaitForm.h"
#include "front_panel_actions.h"
#include "jkeypad.h"
#include "key_form.h"
#include "lcd_bitmap.h"
#include "main_keyboard.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace {

constexpr int kFallbackKeyTop = 280;
constexpr int kFallbackKeyLeft = 0;

// Size and place the window has before the presets and settings replace them.
constexpr int kDesignLeft = 292;
constexpr int kDesignTop = 249;
constexpr int kDesignWidth = 507;
constexpr int kDesignHeight = 214;

QAction *MakeAction(QWidget *owner, const QString &caption, const char *category,
                    const QKeySequence &shortcut = {})
{
    auto *action = new QAction(caption, owner);
    action->setProperty("category", QString::fromLatin1(category));
    action->setShortcut(shortcut);
    // Every action lives on the window so that its shortcut works whether or not a
    // menu shows it (the default presets, freeze and save are in no menu).
    owner->addAction(action);
    return action;
}

} // namespace

TForm1::TForm1(const QString &instanceName, QWidget *parent)
    : QMainWindow(parent)
{
    m_state.instanceName = instanceName.toStdString();

    setWindowTitle(QStringLiteral("Quorvel_2_USB  Rel.021118_A"));
    QFont smallFont = font();
    smallFont.setPixelSize(11);
    setFont(smallFont);
    move(kDesignLeft, kDesignTop);
    resize(kDesignWidth, kDesignHeight);

    CreateActions();
    CreateMenus();
    CreateView();
    FormCreate();
    CreateConnection();
}

TForm1::~TForm1()
{
    ShutdownConnection();
    // The keypads use the front-panel actions, which as an older child of this window
    // would otherwise be deleted before them.
    // The same holds for a keypad not yet handed over when a start-up failed: every
    // window this one owns goes first.
    delete m_keyboard;
    m_keyboard = nullptr;
    m_basicKeypad = nullptr;
    m_fullKeypad = nullptr;
    const QList<QWidget *> owned = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : owned) {
        if (child->isWindow())
            delete child;
    }
    FormDestroy();
}

void TForm1::CreateActions()
{
    const auto ctrl = [](int key) { return QKeySequence(Qt::CTRL | Qt::Key(key)); };

    actOpen = MakeAction(this, tr("&Connect"), "FileGroup", ctrl(Qt::Key_Q));
    actClose = MakeAction(this, tr("&Disconnect"), "FileGroup", ctrl(Qt::Key_S));
    actConfigureConnection = MakeAction(this, tr("&Configure USB connection..."), "FileGroup",
                                        ctrl(Qt::Key_Z));
    actLoadUpdate = MakeAction(this, tr("&Firmware update"), "FileGroup", ctrl(Qt::Key_U));
    actExit = MakeAction(this, tr("&Exit"), "FileGroup");
    actSave = MakeAction(this, tr("&Save STLL IMAGE"), "FileGroup", ctrl(Qt::Key_V));
    actFreeze = MakeAction(this, tr("&Freeze display"), "ViewGroup", ctrl(Qt::Key_F));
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
    actHome = MakeAction(this, tr("&Home display && keypad"), "ViewGroup", ctrl(Qt::Key_H));
    actPark = MakeAction(this, tr("&Park keypad near display"), "ViewGroup", ctrl(Qt::Key_N));

    m_presetGroup = new QActionGroup(this);
    m_presetGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (int n = 1; n <= kPresetCount; ++n) {
        const auto fkey = Qt::Key(Qt::Key_F1 + n - 1);
        QAction *preset = MakeAction(this, tr("Display Preset &%1").arg(n), "ViewGroup",
                                     QKeySequence(fkey));
        preset->setCheckable(true);
        m_presetGroup->addAction(preset);
        connect(preset, &QAction::triggered, this, [this, n] { actPresetExecute(n); });
        actPreset[std::size_t(n - 1)] = preset;

        QAction *defPreset = MakeAction(this, tr("Default Preset %1").arg(n), "ViewGroup",
                                        ctrl(fkey));
        connect(defPreset, &QAction::triggered, this, [this, n] { actDefPresetExecute(n); });
        actDefPreset[std::size_t(n - 1)] = defPreset;
    }
    actPreset[0]->setChecked(true); // replaced by the current preset in FormCreate

    About1 = new QAction(tr("&About..."), this);

    // Start state: only connecting and configuring are offered.
    actClose->setEnabled(false);
    actLoadUpdate->setEnabled(false);
    actSave->setEnabled(false);
    actFreeze->setEnabled(false);

    connect(actOpen, &QAction::triggered, this, &TForm1::actOpenExecute);
    connect(actClose, &QAction::triggered, this, &TForm1::actCloseExecute);
    connect(actConfigureConnection, &QAction::triggered, this,
            &TForm1::actConfigureConnectionExecute);
    connect(actLoadUpdate, &QAction::triggered, this, &TForm1::actLoadUpdateExecute);
    connect(actExit, &QAction::triggered, this, &QWidget::close);
    connect(actSave, &QAction::triggered, this, &TForm1::actSaveExecute);
    connect(actFreeze, &QAction::triggered, this, &TForm1::actFreezeExecute);
    // A still image exists exactly while the display is frozen, however the check mark
    // goes (the command, a connect, a disconnect).
    connect(actFreeze, &QAction::toggled, actSave, &QAction::setEnabled);
    connect(actHome, &QAction::triggered, this, &TForm1::actHomeExecute);
    connect(actPark, &QAction::triggered, this, &TForm1::actParkExecute);
    connect(About1, &QAction::triggered, this, &TForm1::About1Click);
}

void TForm1::CreateMenus()
{
    MainMenuFile = menuBar()->addMenu(tr("&File"));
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
    addViewItems(MainMenuView);

    MainMenuHelp = menuBar()->addMenu(tr("&Help"));
    MainMenuHelp->addAction(About1);

    PopupMenu1 = new QMenu(this);
    addViewItems(PopupMenu1);
}

void TForm1::FormCreate()
{
    // 1. This instance's settings key; appended exactly once.
    m_state.settingsKey = std::string(kSettingsBasePath) + '\\' + m_state.instanceName;

    // 2. The control-message names this terminal answers to.
    for (std::size_t i = 0; i < kTerminalMessageNames.size(); ++i)
        m_messageNames[i] = QString::fromLatin1(kTerminalMessageNames[i].data(),
                                                qsizetype(kTerminalMessageNames[i].size()));

    // 3. Before the event loop runs, so the queued start message finds it.
    InstallMessageHook();

    // 4. DefaultPresetSize is a constant table (presets.h); 5. the settings.
    LoadSettings();

    // 6. The current preset's size, height first; the minimum size applies.
    const PresetSize size = m_presets.PresetSlot(m_presets.CurrentPreset());
    SetOuterSize(size.height, size.width);

    // 7.
    SelectPreset(m_presets.CurrentPreset());

    // 8.
    m_state.online = false;

    // 9. to 12. The image, with the offline colour pair, cleared (the row table is the
    // image's own).
    m_lcd = std::make_unique<LcdBitmap>();
    SetOfflineLook();

    // 13.
    DisableKeyActions();

    // 14.
    m_state.poll.frameReady = false;
    m_state.poll.linkFailure = false;
    m_state.poll.lostSync = false;
    m_state.terminateRequested = false;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    FormClose(event);
}

void TForm1::FormClose(QCloseEvent *event)
{
    // The operator cannot end the terminal; only a terminate request can.
    if (!m_state.terminateRequested || m_closed) {
        event->ignore();
        return;
    }
    // The workers must be gone before the image is: they hand frames and progress lines
    // to it.
    ShutdownConnection();
    SaveSettings();
    m_lcd.reset();
    m_closed = true;
    event->accept();
    emit terminated();
}

void TForm1::FormDestroy()
{
    RemoveMessageHook();
}

void TForm1::RequestTerminate()
{
    m_state.terminateRequested = true;
    if (!m_closed)
        close();
}

bool TForm1::HandleControlMessage(const QString &name)
{
    if (name == m_messageNames.front()) {
        // Straight to the handler: the action's enabled state is not consulted.
        actOpenExecute();
        return true;
    }
    if (name == m_messageNames.back()) {
        RequestTerminate();
        return true;
    }
    if (name == QLatin1String("Msg_CallSign")) {
        SendKeyCode(200);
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

QString TForm1::InstanceName() const
{
    return QString::fromStdString(m_state.instanceName);
}

QString TForm1::SettingsKey() const
{
    return QString::fromStdString(m_state.settingsKey);
}

void TForm1::SetWaitForm(TWaitForm *waitForm)
{
    m_waitForm = waitForm;
    m_waitFormForWorkers = waitForm;
}

void TForm1::SetHelpDlg(THelpDlg *helpDlg)
{
    m_helpDlg = helpDlg;
}

void TForm1::SetPreferencesDialog(TdlgPreferences *dialog)
{
    m_preferences = dialog;
}

void TForm1::SetKeypadWindows(QWidget *keyForm, QWidget *jKeypad)
{
    m_keyForm = keyForm;
    m_jKeypad = jKeypad;
}

TWaitForm *TForm1::WaitForm() const
{
    return m_waitForm;
}

// ---- Online / offline look ---------------------------------------------------------

void TForm1::ApplyBackColour(std::uint32_t backColour)
{
    const QColor colour(int(backColour & 0xFF), int((backColour >> 8) & 0xFF),
                        int((backColour >> 16) & 0xFF));
    QPalette palette = m_client->palette();
    palette.setColor(QPalette::Window, colour);
    m_client->setPalette(palette);
    if (m_lcd) {
        m_lcd->SetCurrentColours(backColour, InkColour);
        m_lcd->ClearLcd();
    }
    m_client->update();
}

void TForm1::SetOfflineLook()
{
    ApplyBackColour(OfflineBackColour);
}

void TForm1::SetOnlineLook()
{
    ApplyBackColour(OnlineBackColour);
}

void TForm1::SetOnlineFlag(bool online)
{
    m_state.online = online;
    if (online) {
        // A new connection starts live, with nothing to save yet.
        actFreeze->setChecked(false);
        actSave->setEnabled(false);
    }
    actFreeze->setEnabled(online);
}

// ---- Settings ------------------------------------------------------------------------

void TForm1::LoadSettings()
{
    // Until the settings store is wired in, every start is a first start.
    ApplySettingsFallback();
}

void TForm1::SaveSettings()
{
    // Filled in by the settings store.
}

void TForm1::ApplySettingsFallback()
{
    m_presets.ApplyFallback();
    m_state.FKeyTop = kFallbackKeyTop;
    m_state.FKeyLeft = kFallbackKeyLeft;
    actKeypad->setChecked(true);
    move(0, 0);
}

// ---- Control messages, connection settings, firmware update ------------------------
// Not in this version yet: the control messages arrive through HandleControlMessage
// only, and the two commands say plainly that they are not available instead of
// doing nothing.

void TForm1::InstallMessageHook() {}

void TForm1::RemoveMessageHook() {}

void TForm1::actConfigureConnectionExecute()
{
    QMessageBox::information(this, QStringLiteral("Quorvel_2_USB"),
                             tr("The USB connection settings are not available in this "
                                "version."));
}

void TForm1::actLoadUpdateExecute()
{
    QMessageBox::information(this, QStringLiteral("Quorvel_2_USB"),
                             tr("The firmware update is not available in this version."));
}

void TForm1::actKeypadExecute()
{
    if (m_keyboard)
        m_keyboard->actKeypadExecute();
}

void TForm1::actJKeypadExecute()
{
    if (m_keyboard)
        m_keyboard->actJKeypadExecute();
}

void TForm1::DisableKeyActions()
{
    m_frontPanel->DisableKeyActions();
}

void TForm1::EnableKeyActions()
{
    m_frontPanel->EnableKeyActions();
}

void TForm1::SetKeypads(TKeyForm *keyForm, TJKeypad *jKeypad)
{
    m_fullKeypad = keyForm;
    m_basicKeypad = jKeypad;
    SetKeypadWindows(keyForm, jKeypad);
    delete m_keyboard;
    m_keyboard = nullptr;
    if (keyForm && jKeypad)
        m_keyboard = new MainKeyboard(*m_frontPanel, *keyForm, *jKeypad, *this, this);
}

void TForm1::keyPressEvent(QKeyEvent *event)
{
    if (m_keyboard)
        m_keyboard->KeyPressEvent(event);
    else
        QMainWindow::keyPressEvent(event);
}

void TForm1::keyReleaseEvent(QKeyEvent *event)
{
    if (m_keyboard)
        m_keyboard->KeyReleaseEvent(event);
    else
        QMainWindow::keyReleaseEvent(event);
}


