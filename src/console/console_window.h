// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The console's one window: seven buttons that send their control message to every running
// terminal at once, and the close that ends the terminals.
#pragma once

#include <QWidget>

#include <chrono>
#include <functional>
#include <string>

class QPushButton;

class ConsoleWindow : public QWidget
{
    Q_OBJECT

public:
    using MessageSender = std::function<void(const QString &name)>;

    // `settingsFile` holds the window's position between runs; empty: nothing is read or
    // saved.
    explicit ConsoleWindow(std::string settingsFile, QWidget *parent = nullptr);

    // Where the messages go; the program broadcasts them. Without a sender nothing is sent.
    void setSender(MessageSender sender);

    // Moves the window to the stored position, or to 0, 0 when none is stored.
    void loadPosition();

    // Saves the position, then sends "Msg_Terminate"; once, whatever asks for it again.
    // The close does this; so must anything that ends the console without closing it.
    void finish();

    // Back from minimised, shown and in front: a second console asked for it.
    void bringToFront();

    // How long the box that reports a failed save waits before it closes by itself.
    void setFailureBoxTimeout(std::chrono::milliseconds timeout);

signals:
    // The close has run: the console may end.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPushButton *addButton(QWidget *panel, const char *name, const QString &caption,
                           const QRect &geometry, const QFont &font, const QColor &colour);
    void connectMessage(QPushButton *button, const QString &message);
    void send(const QString &name);
    void confirmOff();
    void savePosition();
    void setCallSignColour(const QColor &colour);

    std::string m_settingsFile;
    MessageSender m_sender;
    std::chrono::milliseconds m_failureBoxTimeout = std::chrono::seconds(20);
    bool m_finished = false;
    QPushButton *m_callSign = nullptr;
};
