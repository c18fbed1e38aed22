// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "terminal/main_window/firmware_update_presenter.h"

#include "core/lcd/lcd_bitmap.h"
#include "core/protocol/link_error.h"
#include "terminal/main_window/main_window.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include <cstdio>

namespace {

const QString kProgramName = QStringLiteral("Quorvel_2_USB");

} // namespace

FirmwareUpdatePresenter::FirmwareUpdatePresenter(MainWindow &window, QProgressBar &progressBar)
    : m_window(window)
    , m_progressBar(progressBar)
{
}

FirmwareUpdatePresenter::~FirmwareUpdatePresenter() = default;

bool FirmwareUpdatePresenter::running() const
{
    return m_update && m_updateConnection == m_window.connection() && m_update->running();
}

void FirmwareUpdatePresenter::execute()
{
    AmplifierConnection *connection = m_window.connection();
    if (!connection || running() || !connection->commands().enabled(Command::FirmwareUpdate))
        return;
    if (!m_update || m_updateConnection != connection) {
        m_update = std::make_unique<FirmwareUpdate>(*connection, *this, m_timing);
        m_updateConnection = connection;
    }
    m_update->announce();
    const QString path = askPackageFileName();
    // The window may have changed under the dialog: a terminate request may have closed
    // it, the link may be gone (its error box has been shown once; an update box would say
    // it again), a new link may be in place.
    if (m_window.isClosed() || m_window.connection() != connection)
        return;
    if (!connection->isOnline())
        return;
    if (path.isEmpty() || m_window.state().terminateRequested) {
        m_update->cancel();
        return;
    }
    // Kept after the update: the path its failure texts name.
    m_window.state().packageFileName = QFile::encodeName(path).toStdString();
    // The progress bar shows with the update's first line (held during an ON pulse, the
    // update starts later; one that cannot start shows none).
    m_update->start(m_window.state().packageFileName);
}

QString FirmwareUpdatePresenter::askPackageFileName()
{
    if (m_window.dialogHooks().packageFileName)
        return m_window.dialogHooks().packageFileName();
    const std::unique_ptr<QFileDialog> dialog = makePackageDialog(&m_window);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().constFirst();
}

std::unique_ptr<QFileDialog> FirmwareUpdatePresenter::makePackageDialog(QWidget *owner)
{
    auto dialog = std::make_unique<QFileDialog>(owner, QObject::tr("Open Package file"));
    dialog->setObjectName(QStringLiteral("OpenDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QObject::tr("Package file (*.pk1)"));
    return dialog;
}

void FirmwareUpdatePresenter::showUpdateStatus(const std::string &text)
{
    LcdBitmap *lcd = m_window.lcd();
    if (!lcd)
        return;
    if (m_progressBar.isHidden()) {
        m_progressBar.setRange(0, 0); // busy until the package's size is known
        m_progressBar.setValue(0);
        m_progressBar.show();
    }
    lcd->blankMessageRows();
    lcd->drawLcdText(0, 3, text, LcdBitmap::TextAttribute);
    m_window.paintNow();
}

void FirmwareUpdatePresenter::showBlockProgress(std::uint32_t done, std::uint32_t count)
{
    // A package of more blocks than the bar counts is shown in proportion.
    const std::uint32_t scale = count > 1000000 ? count / 1000000 + 1 : 1;
    m_progressBar.setRange(0, int(count / scale));
    m_progressBar.setValue(int(done / scale));
}

void FirmwareUpdatePresenter::showUpdateError(const std::string &message)
{
    if (m_window.isClosed())
        return;
    const QString text = QString::fromLocal8Bit(message.c_str());
    if (m_window.dialogHooks().errorBox) {
        m_window.dialogHooks().errorBox(text);
        return;
    }
    // Shown while the update's worker waits, as every box of the update is; the window
    // does not end under it (a terminate request waits for the update).
    QMessageBox box(QMessageBox::Critical, kProgramName, text, QMessageBox::Ok, &m_window);
    // The package path is the operator's input: shown as it is, never as markup.
    box.setTextFormat(Qt::PlainText);
    // Once the terminal is asked to end, nobody may be there to answer: the box gives way
    // after a while, so that the final steps run and the terminal ends.
    QElapsedTimer ending;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &box, [&] {
        if (!m_window.state().terminateRequested)
            return;
        if (!ending.isValid())
            ending.start();
        if (ending.elapsed() >= qint64(m_timing.boxGraceWhenEndingMs)) {
            std::fprintf(stderr, "Quorvel_2_USB: %s\n", text.toLocal8Bit().constData());
            box.accept();
        }
    });
    watch.start(50);
    box.exec();
}

void FirmwareUpdatePresenter::showStartError(const std::string &message)
{
    // Opened from the event loop: the caller may be inside a worker's hand-over.
    QPointer<MainWindow> window = &m_window;
    QMetaObject::invokeMethod(
        &m_window,
        [window, text = QString::fromLocal8Bit(message.c_str())] {
            if (window && !window->isClosed())
                window->showErrorBox(text);
        },
        Qt::QueuedConnection);
}

void FirmwareUpdatePresenter::onUpdateFinished()
{
    m_progressBar.hide();
    m_window.onFirmwareUpdateFinished();
}
