// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The main window's display as text and its lamps as names: for screen readers (through
// the view), for scripts (through the bus) and for the clipboard.
#include "terminal/main_window/main_window.h"

#include "core/keys/lamp_table.h"
#include "core/lcd/lcd_bitmap.h"
#include "terminal/keypads/front_panel_actions.h"
#include "terminal/main_window/lcd_view.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>

namespace {

QString fromView(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace

void MainWindow::createScreenTextCommand()
{
    // Ctrl+E: no keypad reads E, and every Ctrl+letter of the keypads (B, C, D, L, O,
    // P, S, T, U) and of the window's commands stays as it was.
    actCopyScreenText = new QAction(tr("C&opy screen text"), this);
    actCopyScreenText->setObjectName(QStringLiteral("actCopyScreenText"));
    actCopyScreenText->setProperty("category", QStringLiteral("ViewGroup"));
    actCopyScreenText->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    addAction(actCopyScreenText);
    connect(actCopyScreenText, &QAction::triggered, this, &MainWindow::copyScreenText);
    for (QMenu *menu : {MainMenuView, PopupMenu1}) {
        menu->addSeparator();
        menu->addAction(actCopyScreenText);
    }
}

QStringList MainWindow::screenRows() const
{
    QStringList rows;
    for (const std::u32string &row : m_screenText.rows)
        rows.append(QString::fromUcs4(row.data(), qsizetype(row.size())));
    return rows;
}

void MainWindow::refreshScreenText()
{
    if (!m_lcd)
        return;
    ScreenText text = screenTextOf(m_lcd->cells());
    if (text == m_screenText)
        return;
    const bool wordsChanged = text.rows != m_screenText.rows;
    m_screenText = std::move(text);
    m_view->setScreenText(m_screenText);
    if (wordsChanged)
        emit screenTextChanged(screenRows());
}

void MainWindow::copyScreenText()
{
    QString text;
    for (const QString &row : screenRows())
        text += row + QLatin1Char('\n');
    QGuiApplication::clipboard()->setText(text);
}

void MainWindow::trackLamps(std::uint8_t lampMask)
{
    QStringList lit;
    for (const keys::FullLamp &lamp : keys::fullKeypadLamps()) {
        if ((lampMask & lamp.bits) == lamp.bits)
            lit.append(fromView(lamp.caption));
    }
    if (lit == m_litLamps)
        return;
    m_litLamps = lit;
    emit lampsChanged(m_litLamps);
}

void MainWindow::trackDisplayBytes(const QByteArray &display)
{
    if (display == m_displayBytes)
        return;
    m_displayBytes = display;
    emit displayBytesChanged(m_displayBytes);
}

std::optional<bool> MainWindow::pressKeyByName(const QString &name)
{
    const std::optional<keys::FrontPanelKey> key = keys::keyByName(name.toStdString());
    if (!key)
        return std::nullopt;
    // The action is enabled exactly when the connection's state lets the key through;
    // trigger() then runs the same handler as the keypad's button, latches included.
    QAction *action = m_frontPanel->action(*key);
    if (!action->isEnabled())
        return false;
    action->trigger();
    return true;
}
