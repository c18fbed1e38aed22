// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The main window's view: the stretched display image, the status bar, the display
// presets, the placement of the keypads and the progress window, the still image.
#include "terminal/main_window/main_window.h"

#include "core/lcd/bmp_writer.h"
#include "core/lcd/lcd_bitmap.h"
#include "terminal/dialogs/about_dialog.h"
#include "terminal/dialogs/connect_progress_window.h"
#include "terminal/dialogs/window_frame.h"
#include "terminal/keypads/basic_keypad_window.h"
#include "terminal/keypads/full_keypad_window.h"
#include "terminal/main_window/connection_presenter.h"
#include "terminal/main_window/lcd_view.h"
#include "terminal/main_window/status_panels.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>

namespace {

constexpr int kPanelThickness = 2;
constexpr int kStatusBarHeight = 19;
constexpr int kWaitFormTopOffset = 50;
constexpr int kWaitFormLeftOffset = 8;

QFrame *MakeThinPanel(QWidget *parent, const char *name)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    return panel;
}

} // namespace

void MainWindow::createView()
{
    m_client = new QWidget(this);
    m_client->setAutoFillBackground(true);

    m_topPanel = MakeThinPanel(m_client, "TopPanel");
    m_topPanel->setFixedHeight(kPanelThickness);
    m_leftPanel = MakeThinPanel(m_client, "LeftPanel");
    m_leftPanel->setFixedWidth(kPanelThickness);
    m_rightPanel = MakeThinPanel(m_client, "RightPanel");
    m_rightPanel->setFixedWidth(kPanelThickness);
    m_view = new LcdView(m_client);
    // The status bar shows what this paint shows; the preset learns the size it had.
    connect(m_view, &LcdView::aboutToPaint, this, &MainWindow::updateStatusBar);
    connect(m_view, &LcdView::painted, this, &MainWindow::rememberPresetSize);

    auto *grid = new QGridLayout(m_client);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(m_topPanel, 0, 0, 1, 3);
    grid->addWidget(m_leftPanel, 1, 0);
    grid->addWidget(m_view, 1, 1);
    grid->addWidget(m_rightPanel, 1, 2);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
    setCentralWidget(m_client);

    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setFixedHeight(kStatusBarHeight);
    m_panels = new StatusPanels(bar);
    bar->addWidget(m_panels, 1);
    // Beside the panels, only while a firmware update runs.
    m_updateProgress = new QProgressBar(bar);
    m_updateProgress->setObjectName(QStringLiteral("pbUpdate"));
    m_updateProgress->setFixedWidth(120);
    m_updateProgress->setTextVisible(false);
    m_updateProgress->hide();
    bar->addPermanentWidget(m_updateProgress);

    syncFrameExtra();
}

QWidget *MainWindow::displayView() const
{
    return m_view;
}

QString MainWindow::statusPanelText(int panel) const
{
    return m_panels->text(panel);
}

// ---- Painting --------------------------------------------------------------------

void MainWindow::paintNow()
{
    // Every change of the image ends here, whatever drew it: the text follows it.
    refreshScreenText();
    if (m_view->isVisible())
        m_view->repaintChanged();
    else
        updateStatusBar();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    syncFrameExtra();
    update();
    m_view->update();
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    syncFrameExtra();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    syncFrameExtra();
}

void MainWindow::contextMenuEvent(QContextMenuEvent *event)
{
    PopupMenu1->exec(event->globalPos());
}

void MainWindow::rememberPresetSize()
{
    // Whatever changed the size, the preset selected now learns it.
    const QSize outer = outerSize();
    m_presets.rememberCurrentSize({outer.height(), outer.width()});
}

void MainWindow::updateStatusBar()
{
    // right - left + 1 of the drawing rectangle, one more than the pixels it covers
    const int w = m_view->width() + 1;
    const int h = m_view->height() + 1;

    m_panels->setText(1, QString::asprintf("F%1d", m_presets.currentPreset()));
    m_panels->setText(2, QString::asprintf("W: %4d", w));
    m_panels->setText(3, QString::asprintf("H: %4d", h));
    m_panels->setText(4, m_state.idAddressing
                             ? QStringLiteral("USB_ID: [")
                                   + QString::fromStdString(m_state.idString) + QLatin1Char(']')
                             : QStringLiteral("USB_ID: Not enabled"));
    m_panels->setText(5, QStringLiteral("  Term: [") + instanceName() + QLatin1Char(']'));

    const QString hint = QString::asprintf("W: %4d; H: %4d", w, h);
    if (m_view->toolTip() != hint)
        m_view->setToolTip(hint);

    QString state = QStringLiteral("OFF-LINE");
    if (m_state.online)
        state = actFreeze->isChecked() ? QStringLiteral("STILL IMAGE") : QStringLiteral("ON-LINE");
    m_panels->setText(0, state);
}

// ---- Sizes -----------------------------------------------------------------------

QSize MainWindow::outerSize() const
{
    return ::outerSizeOf(this);
}

void MainWindow::setOuterSize(int height, int width)
{
    syncFrameExtra();
    // A stored size may be anything: no larger than the desktop, or the display server is
    // asked for a backing store of that size.
    const WindowExtent fitted = fitExtent({width, height}, availableScreenAreas());
    resize(QSize(fitted.width, fitted.height) - m_frameExtra);
}

// The platform tells the frame's size only once the window exists (on some desktops
// only after it is mapped). When it becomes known or changes, the minimum is moved and
// the window keeps the outer size it was given.
void MainWindow::syncFrameExtra()
{
    const QSize extra = frameExtra(this);
    if (extra == m_frameExtra)
        return;
    const QSize outer = size() + m_frameExtra.expandedTo(QSize(0, 0));
    m_frameExtra = extra;
    setMinimumSize(QSize(kMinimumOuterWidth, kMinimumOuterHeight) - extra);
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        resize(outer - extra);
}

// ---- Presets ---------------------------------------------------------------------

void MainWindow::selectPreset(int n)
{
    if (!m_presets.selectPreset(n))
        return;
    actPreset[std::size_t(n - 1)]->setChecked(true); // the group clears the others
    // A preset of the size the window already has brings no resize and so no paint,
    // and an unchanged screen is not repainted either: show the number now.
    updateStatusBar();
}

void MainWindow::applyPreset(int n)
{
    const PresetSize slot = m_presets.presetSlot(n);
    setOuterSize(slot.height, slot.width);
    selectPreset(n);
}

void MainWindow::applyDefaultPresetSize(int n)
{
    // The current preset stays; it learns this size at the next paint.
    const PresetSize size = DisplayPresets::defaultSize(n);
    setOuterSize(size.height, size.width);
}

// ---- Placement -------------------------------------------------------------------

void MainWindow::parkWindows()
{
    const QRect frame = frameGeometry();
    for (QWidget *keypad :
         {static_cast<QWidget *>(fullKeypad()), static_cast<QWidget *>(basicKeypad())}) {
        if (!keypad)
            continue;
        keypad->move(frame.left(), frame.top() + frame.height());
        if (keypad->isVisible())
            keypad->raise();
    }
    if (ConnectProgressWindow *wait = m_progressWindow.data()) {
        wait->move(frame.left() + kWaitFormLeftOffset, frame.top() + kWaitFormTopOffset);
        if (wait->isVisible())
            wait->raise();
    }
}

void MainWindow::homeWindows()
{
    move(0, 0);
    parkWindows();
}

// ---- Freeze and still image ------------------------------------------------------

void MainWindow::toggleFreeze()
{
    // The action has toggled its own check mark.
    m_presenter->setPollingSuspended(actFreeze->isChecked());
    paintNow();
}

QString MainWindow::askStillImageFileName()
{
    if (m_dialogHooks.stillImageFileName)
        return m_dialogHooks.stillImageFileName();

    QFileDialog dialog(this, tr("Save STILL IMAGE as"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(tr("Bitmap file (*.bmp)"));
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    // Overwriting an existing file is confirmed by the dialog itself.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void MainWindow::saveStillImage()
{
    if (!m_lcd)
        return;
    const QString path = askStillImageFileName();
    if (path.isEmpty() || !m_lcd)
        return;
    std::string error;
    if (!writeBmpFile(*m_lcd, QFile::encodeName(path).toStdString(), error)) {
        showErrorBox(
            tr("The still image was not saved.\n%1").arg(QString::fromLocal8Bit(error.c_str())));
    }
}

// ---- About -----------------------------------------------------------------------

void MainWindow::showAbout()
{
    if (m_aboutDialog) {
        m_aboutDialog->exec();
        return;
    }
    AboutDialog dialog(this);
    dialog.exec();
}
