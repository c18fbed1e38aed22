// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "console/console_window.h"

#include "core/settings/console_settings.h"
#include "core/settings/settings_store.h"
#include "core/settings/window_fit.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

const QString kProgramName = QStringLiteral("Maldrin_USB");
const QString kCaption = QStringLiteral("Maldrin_USB - Rel. 1_A");

// The colours are written as the original stored them, 0x00BBGGRR, so they can be checked
// against it at a glance.
QColor fromBgr(quint32 bgr)
{
    return QColor(int(bgr & 0xff), int((bgr >> 8) & 0xff), int((bgr >> 16) & 0xff));
}

const QColor kTeal = fromBgr(0x808000);
const QColor kRed = fromBgr(0x0000ff);
const QColor kGreen = fromBgr(0x008000);
const QColor kBlack = fromBgr(0x000000);

// The original's bitmap fonts do not exist here; the desktop's own font family at the
// original pixel sizes keeps the proportions.
QFont pixelFont(int pixels, bool bold, bool italic = false)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

ScreenArea areaOf(const QScreen *screen)
{
    const QRect area = screen->availableGeometry();
    return {area.left(), area.top(), area.width(), area.height()};
}

QFrame *addPanel(QWidget *parent, const char *name, const QRect &geometry)
{
    // A lowered outer and a raised inner bevel: an etched border.
    auto *panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setMidLineWidth(0);
    panel->setGeometry(geometry);
    return panel;
}

} // namespace

ConsoleWindow::ConsoleWindow(std::string settingsFile, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_settingsFile(std::move(settingsFile))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kCaption);
    setFixedSize(142, 171);
    setFont(pixelFont(32, true, true));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    palette.setColor(QPalette::WindowText, kTeal);
    setPalette(palette);
    setAutoFillBackground(true);

    QFrame *panel1 = addPanel(this, "Panel1", {1, 12, 140, 41});
    m_callSign = addButton(panel1, "sbCallSign", QStringLiteral("Tandrel"), {1, 1, 138, 39},
                           pixelFont(32, true), kTeal);
    m_callSign->setFlat(true);
    m_callSign->setToolTip(kCaption);
    // The caption turns red for any mouse button, which the button itself ignores.
    m_callSign->installEventFilter(this);
    connectMessage(m_callSign, QStringLiteral("Msg_CallSign"));

    const QFont small = pixelFont(11, false);
    QFrame *panel2 = addPanel(this, "Panel2", {1, 57, 140, 41});
    connectMessage(addButton(panel2, "sbON", QStringLiteral("O&N"), {6, 9, 64, 25}, small, kGreen),
                   QStringLiteral("Msg_On"));
    QPushButton *off =
        addButton(panel2, "sbOff", QStringLiteral("O&FF"), {71, 9, 64, 25}, small, kRed);
    connect(off, &QPushButton::clicked, this, &ConsoleWindow::confirmOff);

    QFrame *panel3 = addPanel(this, "Panel3", {1, 102, 140, 65});
    const struct {
        const char *name;
        const char *caption;
        QRect geometry;
        const char *message;
    } frontPanel[] = {
        {"sbOperate", "&OPERATE", {6, 7, 64, 25}, "Msg_Operate"},
        {"sbPower", "&POWER", {71, 7, 64, 25}, "Msg_Power"},
        {"sbTune", "T&UNE", {6, 32, 64, 25}, "Msg_Tune"},
        {"sbDisplay", "&DISPLAY", {71, 32, 64, 25}, "Msg_Display"},
    };
    for (const auto &b : frontPanel) {
        connectMessage(
            addButton(panel3, b.name, QLatin1String(b.caption), b.geometry, small, kBlack),
            QLatin1String(b.message));
    }

    // A window stored off the screen comes back with Ctrl+H.
    auto *actHome = new QAction(tr("Home"), this);
    actHome->setObjectName(QStringLiteral("actHome"));
    actHome->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(actHome, &QAction::triggered, this, [this] { move(0, 0); });
    addAction(actHome);
}

QPushButton *ConsoleWindow::addButton(QWidget *panel, const char *name, const QString &caption,
                                      const QRect &geometry, const QFont &font,
                                      const QColor &colour)
{
    // The caption's '&' makes Alt+letter press the button.
    auto *button = new QPushButton(caption, panel);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, colour);
    button->setPalette(palette);
    button->setCursor(Qt::PointingHandCursor);
    // Like the original's speed buttons, they never take the keyboard focus.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void ConsoleWindow::connectMessage(QPushButton *button, const QString &message)
{
    connect(button, &QPushButton::clicked, this, [this, message] { send(message); });
}

void ConsoleWindow::setSender(MessageSender sender)
{
    m_sender = std::move(sender);
}

void ConsoleWindow::send(const QString &name)
{
    if (m_sender && !m_finished)
        m_sender(name);
}

void ConsoleWindow::confirmOff()
{
    QMessageBox box(QMessageBox::Question, kProgramName,
                    QStringLiteral("OK to switch all LINEARS off?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() == QMessageBox::Yes)
        send(QStringLiteral("Msg_Off"));
}

void ConsoleWindow::setCallSignColour(const QColor &colour)
{
    QPalette palette = m_callSign->palette();
    palette.setColor(QPalette::ButtonText, colour);
    m_callSign->setPalette(palette);
}

bool ConsoleWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_callSign) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            setCallSignColour(kRed);
            break;
        case QEvent::MouseButtonRelease:
            setCallSignColour(kTeal);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ConsoleWindow::loadPosition()
{
    const ConsolePosition position =
        m_settingsFile.empty()
            ? ConsolePosition{}
            : loadConsolePosition(SettingsStore(m_settingsFile).load(kConsoleSettingsSection));
    // A place on no screen now (another desktop's, or written by hand) goes onto the
    // primary screen; any other place is kept as stored.
    std::vector<ScreenArea> screens;
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        screens.push_back(areaOf(primary));
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            screens.push_back(areaOf(screen));
    }
    const QSize outer = frameGeometry().size();
    const WindowPlace place =
        fitPlace({position.left, position.top}, {outer.width(), outer.height()}, screens);
    move(place.left, place.top);
}

void ConsoleWindow::savePosition()
{
    if (m_settingsFile.empty())
        return;
    const QPoint place = pos();
    std::string error;
    if (SettingsStore(m_settingsFile)
            .save(kConsoleSettingsSection, consolePositionSection({place.y(), place.x()}), error))
        return;
    // The console ends all the same and still ends the terminals: a lost position is less
    // harm than terminals left running. The box closes by itself, so that a logout or a
    // terminate signal never waits for an answer.
    const QString text = tr("The window position could not be saved.\n%1")
                             .arg(QString::fromLocal8Bit(error.c_str()));
    std::fprintf(stderr, "Maldrin_USB: the window position could not be saved: %s\n",
                 error.c_str());
    QMessageBox box(QMessageBox::Critical, kProgramName, text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    QTimer::singleShot(m_failureBoxTimeout, &box, &QMessageBox::accept);
    box.exec();
}

void ConsoleWindow::finish()
{
    if (m_finished)
        return;
    // First, so that a second request while the failure box is open does nothing, and no
    // command follows once the close has begun.
    m_finished = true;
    savePosition();
    if (m_sender)
        m_sender(QStringLiteral("Msg_Terminate"));
}

void ConsoleWindow::closeEvent(QCloseEvent *event)
{
    finish();
    event->accept();
    emit closed();
}

void ConsoleWindow::bringToFront()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void ConsoleWindow::setFailureBoxTimeout(std::chrono::milliseconds timeout)
{
    m_failureBoxTimeout = timeout;
}
