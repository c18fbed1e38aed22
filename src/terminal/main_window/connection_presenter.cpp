// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "terminal/main_window/connection_presenter.h"

#include "core/lcd/lcd_bitmap.h"
#include "terminal/dialogs/connect_progress_window.h"
#include "terminal/main_window/keypad_controller.h"
#include "terminal/main_window/main_window.h"

#include <QAction>
#include <QMessageBox>
#include <QProgressBar>

namespace {

constexpr int kProgressStep = 3; // 100 attempts fill the bar's 300
// Added to the main window's own x() and y() on each onConnecting(), so the progress window opens
// at the same offset wherever the operator has moved the main window.
constexpr int kProgressWindowTop = 50;
constexpr int kProgressWindowLeft = 8;

} // namespace

// The queue exists before any connection, because setLink() hands a reference to it to each
// connection it makes. The preset error text gives connect() something to show when it is called
// before setLink().
ConnectionPresenter::ConnectionPresenter(MainWindow &window)
    : m_window(window)
    , m_handOver(std::make_unique<HandOverQueue>())
    , m_linkError("No link to an amplifier has been set up.")
{
    // A worker's hand-over wakes the event loop, which then serves it.
    m_handOver->setWakeUp([this] {
        // The window is the context object: the queued serve() runs on its thread, and Qt drops a
        // call still pending when the window is destroyed.
        QMetaObject::invokeMethod(
            &m_window, [this] { m_handOver->serve(); }, Qt::QueuedConnection);
    });
}

ConnectionPresenter::~ConnectionPresenter()
{
    // The connection refers to the link, the queue and this view, so it is stopped and destroyed
    // while all of them still exist.
    shutdown();
    m_connection.reset();
}

void ConnectionPresenter::setLink(std::unique_ptr<Link> link, const ConnectionTiming &timing,
                                  const std::string &whyNone)
{
    // The order matters: the old connection holds a reference to the old link, and the assignment
    // to m_link destroys that link. The connection therefore has to be stopped and gone first.
    shutdown();
    m_connection.reset();
    m_link = std::move(link);
    m_linkError.clear();
    if (m_link) {
        m_connection = std::make_unique<AmplifierConnection>(*m_link, *this, *m_handOver,
                                                             m_window.state(), timing);
    }
    if (!m_link)
        m_linkError =
            whyNone.empty() ? std::string("No link to an amplifier has been set up.") : whyNone;
    // Without a link a default-constructed state is shown, so nothing of the previous connection's
    // state stays on the window.
    m_window.showState(m_connection ? m_connection->state() : ConnectionState{});
}

void ConnectionPresenter::shutdown()
{
    if (m_connection)
        m_connection->shutdown();
}

void ConnectionPresenter::connect()
{
    // m_connection is null exactly when there is no link, and m_linkError then holds a text that
    // is not empty.
    if (!m_connection) {
        showLinkError(m_linkError);
        return;
    }
    m_connection->connect();
}

void ConnectionPresenter::disconnect()
{
    // Of the requests passed on here, this one alone asks the command state first; the others go
    // to the connection as they are.
    if (m_connection && m_connection->commands().acts(Command::Disconnect))
        m_connection->disconnect();
}

void ConnectionPresenter::powerOn()
{
    if (m_connection)
        m_connection->powerOn();
}

void ConnectionPresenter::pressKey(std::uint8_t keyCode)
{
    if (m_connection)
        m_connection->pressKey(keyCode);
}

void ConnectionPresenter::sendCallSign()
{
    if (m_connection)
        m_connection->sendCallSign();
}

void ConnectionPresenter::setPollingSuspended(bool suspended)
{
    if (m_connection)
        m_connection->setPollingSuspended(suspended);
}

void ConnectionPresenter::stopPollWorker()
{
    if (m_connection)
        m_connection->stopPollWorker();
}

// ---- ConnectionView ----------------------------------------------------------------------

void ConnectionPresenter::onConnecting()
{
    if (ConnectProgressWindow *progress = m_window.progressWindow()) {
        progress->move(m_window.x() + kProgressWindowLeft, m_window.y() + kProgressWindowTop);
        progress->show();
    }
}

void ConnectionPresenter::onAttempt()
{
    // The bar's own value serves as the attempt counter. onAttemptsOver() puts it back to 0, so
    // the 40th attempt of the next round shows 120 of 300.
    if (ConnectProgressWindow *progress = m_window.progressWindow())
        progress->pbWait->setValue(progress->pbWait->value() + kProgressStep);
}

void ConnectionPresenter::onAttemptsOver()
{
    if (ConnectProgressWindow *progress = m_window.progressWindow()) {
        progress->pbWait->setValue(0);
        progress->hide();
    }
}

void ConnectionPresenter::onOnline()
{
    // Empty bytes mean that no received frame is tracked. Going online, a failed connect, lost
    // sync and going offline all reset it this way; onScreen() fills it again.
    m_window.trackDisplayBytes({});
    m_window.setOnlineLook();
    m_window.paintNow();
}

void ConnectionPresenter::onConnectFailed()
{
    m_window.trackDisplayBytes({});
    m_window.setOfflineLook();
    m_window.paintNow();
}

void ConnectionPresenter::onScreen(const ReceivedScreen &screen)
{
    // Without an image the whole screen is dropped, including its lamp mask and the tracked bytes.
    LcdBitmap *lcd = m_window.lcd();
    if (!lcd)
        return;
    RenderHooks hooks;
    hooks.updateLamps = [this](std::uint8_t mask) { m_window.updateKeypadLamps(mask); };
    hooks.repaint = [this] { m_window.paintNow(); };
    paintScreen(screen, *lcd, hooks);
    // The constructor copies the frame, so the tracked bytes do not depend on the screen's
    // lifetime. The status flags follow as one more byte: a frame of n bytes gives n + 1, with the
    // flags at index n.
    QByteArray bytes(reinterpret_cast<const char *>(screen.displayFrame.data()),
                     qsizetype(screen.displayFrame.size()));
    bytes.append(char(screen.statusFlags));
    m_window.trackDisplayBytes(bytes);
}

void ConnectionPresenter::onLostSync()
{
    m_window.trackDisplayBytes({});
    // Cleared before paintNow(), so that this repaint already shows the blank image. Mask 0 below
    // turns every lamp off.
    if (LcdBitmap *lcd = m_window.lcd())
        lcd->clearLcd();
    m_window.paintNow();
    m_window.updateKeypadLamps(0);
}

void ConnectionPresenter::onOffline()
{
    m_window.trackDisplayBytes({});
    m_window.updateKeypadLamps(0);
    m_window.setOfflineLook();
    m_window.paintNow();
}

void ConnectionPresenter::onStateChanged(const ConnectionState &state)
{
    m_window.showState(state);
}

void ConnectionPresenter::showLinkError(const std::string &message)
{
    // Opened from the event loop, never inside the worker's hand-over that reports it:
    // there the box would hold the worker for as long as it is open, and a terminate
    // request answered inside the box's loop would wait for that worker for ever.
    MainWindow *window = &m_window;
    // The text is converted and stored in the lambda now, because the message reference need not
    // be valid any more when the event loop runs it.
    QMetaObject::invokeMethod(
        window,
        [window, text = QString::fromStdString(message)] {
            // Asked when the call runs, not when it is posted: the window may have been closed in
            // between.
            if (!window->isClosed())
                window->showErrorBox(text);
        },
        Qt::QueuedConnection);
}
