#include "terminal/main_window/firmware_update_presenter.h"

#include "core/lcd/lcd_bitmap.h"
#include "core/protocol/link_error.h"
#include "terminal/main_window/main_window.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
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
    if (!connection || running())
        return;
    if (!m_update || m_updateConnection != connection) {
        m_update = std::make_unique<FirmwareUpdate>(*connection, *this, m_timing);
        m_updateConnection = connection;
    }
    m_update->announce();
    const QString path = askPackageFileName();
    // A terminate request answered while the dialog was open has closed the window:
    // no update starts under a terminal that is ending.
    if (path.isEmpty() || m_window.isClosed() || m_window.state().terminateRequested) {
        m_update->cancel();
        return;
    }
    // Kept after the update: the path its failure texts name.
    m_window.state().packageFileName = QFile::encodeName(path).toStdString();
    try {
        m_update->start(m_window.state().packageFileName);
    } catch (const LinkError &e) {
        QMessageBox box(QMessageBox::Critical, kProgramName, QString::fromLocal8Bit(e.what()),
                        QMessageBox::Ok, &m_window);
        box.exec();
        return;
    }
    m_progressBar.setRange(0, 0); // busy until the package's size is known
    m_progressBar.setValue(0);
    m_progressBar.show();
}

QString FirmwareUpdatePresenter::askPackageFileName()
{
    QFileDialog dialog(&m_window, QObject::tr("Open Package file"));
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QObject::tr("Package file (*.pk1)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void FirmwareUpdatePresenter::setUpdateCommandsEnabled(bool enabled)
{
    for (QAction *action :
         {m_window.actLoadUpdate, m_window.actClose, m_window.actExit, m_window.actKeypad})
        action->setEnabled(enabled);
}

void FirmwareUpdatePresenter::setKeyActionsEnabled(bool enabled)
{
    if (enabled)
        m_window.enableKeyActions();
    else
        m_window.disableKeyActions();
}

void FirmwareUpdatePresenter::showUpdateStatus(const std::string &text)
{
    LcdBitmap *lcd = m_window.lcd();
    if (!lcd)
        return;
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
    // Shown while the update's worker waits, as every box of the update is; the window
    // does not end under it (a terminate request waits for the update).
    const QString text = QString::fromLocal8Bit(message.c_str());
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

void FirmwareUpdatePresenter::onUpdateFinished()
{
    m_progressBar.hide();
    m_window.onFirmwareUpdateFinished();
}
