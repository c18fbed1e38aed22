// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The connection progress window: a bar the connect worker fills and an abort button.
// Hiding it (button or close box) is the operator's abort, which the connect worker
// notices between its attempts.
#pragma once

#include <QWidget>

#include <atomic>

class QProgressBar;
class QPushButton;

class ConnectProgressWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kOuterWidth = 245;
    static constexpr int kOuterHeight = 101;
    static constexpr int kProgressMaximum = 300;

    explicit ConnectProgressWindow(QWidget *parent = nullptr);

    // Safe from any thread: the window is shown, as last set on the UI thread.
    bool isStillVisible() const noexcept { return m_visible.load(std::memory_order_acquire); }

    void setVisible(bool visible) override;

    QProgressBar *pbWait = nullptr;
    QPushButton *btnAbort = nullptr;

signals:
    // The window went from shown to hidden: for a connect under way, the operator's
    // abort (the attempts being over hides it too, when nothing is left to abort).
    void aborted();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Written on the UI thread whenever the window is shown or hidden; read by the
    // connect worker between attempts.
    std::atomic<bool> m_visible{false};
};
