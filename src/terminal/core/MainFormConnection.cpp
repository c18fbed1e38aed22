// The main window's side of the connection: what the connect procedure, the poll
// worker and the power-on sequence change on screen, always on the UI thread.
#include "MainForm.h"

#include "WaitForm.h"
#include "jkeypad.h"
#include "key_form.h"
#include "lcd_bitmap.h"
#include "lcd_renderer.h"

#include <QAction>
#include <QMessageBox>
#include <QProgressBar>

namespace {

constexpr int kProgressStep = 3; // 100 attempts fill the bar's 300
constexpr int kWaitFormTop = 50;
constexpr int kWaitFormLeft = 8;

} // namespace

void TForm1::CreateConnection()
{
    m_handOver = std::make_unique<HandOverQueue>();
    // A worker's hand-over wakes the event loop, which then serves it.
    m_handOver->SetWakeUp([this] {
        QMetaObject::invokeMethod(
            this, [this] { m_handOver->Serve(); }, Qt::QueuedConnection);
    });
    m_link = CreateLinkFromEnvironment(m_state.instanceName, m_linkError);
    if (m_link)
        m_connection = std::make_unique<Connection>(*m_link, *this, *m_handOver, m_state);
}

void TForm1::ReplaceLink(std::unique_ptr<Link> link, const ConnectionTiming &timing)
{
    ShutdownConnection();
    m_connection.reset();
    m_link = std::move(link);
    m_linkError.clear();
    if (m_link)
        m_connection = std::make_unique<Connection>(*m_link, *this, *m_handOver, m_state, timing);
}

void TForm1::ShutdownConnection()
{
    if (m_connection)
        m_connection->Shutdown();
}

// ---- Actions ---------------------------------------------------------------------------

void TForm1::actOpenExecute()
{
    if (!m_connection) {
        ShowLinkError(m_linkError);
        return;
    }
    m_connection->actOpenExecute();
}

void TForm1::actCloseExecute()
{
    if (m_connection)
        m_connection->actCloseExecute();
}

void TForm1::PowerOn()
{
    if (m_connection)
        m_connection->actOnExecute();
}

void TForm1::SendKeyCode(std::uint8_t keyCode)
{
    if (m_connection)
        m_connection->SendKeyCode(keyCode);
}

void TForm1::SetPollingSuspended(bool suspended)
{
    if (m_connection)
        m_connection->SetPollingSuspended(suspended);
}

void TForm1::StopPollWorker()
{
    if (m_connection)
        m_connection->StopPollWorker();
}

void TForm1::UpdateKeypadLamps(std::uint8_t lampMask)
{
    if (m_fullKeypad)
        m_fullKeypad->UpdateLamps(lampMask);
    if (m_basicKeypad)
        m_basicKeypad->UpdateLamps(lampMask);
}

// ---- ConnectionView ----------------------------------------------------------------------

void TForm1::OnConnecting()
{
    if (m_waitForm) {
        m_waitForm->move(x() + kWaitFormLeft, y() + kWaitFormTop);
        m_waitForm->show();
    }
    actOpen->setEnabled(false);
    actConfigureConnection->setEnabled(false);
}

bool TForm1::ProgressWindowVisible() const
{
    const TWaitForm *waitForm = m_waitFormForWorkers.load();
    return waitForm && waitForm->IsStillVisible();
}

void TForm1::OnAttempt()
{
    if (m_waitForm)
        m_waitForm->pbWait->setValue(m_waitForm->pbWait->value() + kProgressStep);
}

void TForm1::OnAttemptsOver()
{
    if (m_waitForm) {
        m_waitForm->pbWait->setValue(0);
        m_waitForm->hide();
    }
}

void TForm1::OnOnline()
{
    SetOnlineLook();
    actOpen->setEnabled(false);
    actConfigureConnection->setEnabled(false);
    actClose->setEnabled(true);
    EnableKeyActions();
    SetOnlineFlag(true); // freeze offered and unchecked, nothing to save yet
    FormPaint();
}

void TForm1::OnConnectFailed()
{
    SetOfflineLook();
    SetOnlineFlag(false);
    actOpen->setEnabled(true);
    actConfigureConnection->setEnabled(true);
    FormPaint();
}

void TForm1::OnFrame(PollState &state)
{
    if (!m_lcd)
        return;
    RenderHooks hooks;
    hooks.updateLamps = [this](std::uint8_t mask) { UpdateKeypadLamps(mask); };
    hooks.setFirmwareUpdateEnabled = [this](bool enabled) { actLoadUpdate->setEnabled(enabled); };
    hooks.repaint = [this] { FormPaint(); };
    RenderDisplayFrame(state, *m_lcd, hooks);
}

void TForm1::OnLostSync()
{
    if (m_lcd)
        m_lcd->ClearLcd();
    FormPaint();
    UpdateKeypadLamps(0);
    actLoadUpdate->setEnabled(false);
}

void TForm1::OnOffline()
{
    DisableKeyActions();
    UpdateKeypadLamps(0);
    actLoadUpdate->setEnabled(false);
    actFreeze->setChecked(false);
    actClose->setEnabled(false);
    actOpen->setEnabled(true);
    actConfigureConnection->setEnabled(true);
    SetOnlineFlag(false);
    SetOfflineLook();
    FormPaint();
}

void TForm1::ShowLinkError(const std::string &message)
{
    // Opened from the event loop, never inside the worker's hand-over that reports it:
    // there the box would hold the worker for as long as it is open, and a terminate
    // request answered inside the box's loop would wait for that worker for ever.
    QMetaObject::invokeMethod(
        this,
        [this, text = QString::fromStdString(message)] {
            if (m_closed)
                return;
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Quorvel_2_USB"), text,
                            QMessageBox::Ok, this);
            box.exec();
        },
        Qt::QueuedConnection);
}
