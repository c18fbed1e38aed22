// The connection progress window: a bar the connect worker fills and an abort button.
// Hiding it (button or close box) is the operator's abort, which the connect worker
// notices between its attempts.
#pragma once

#include <QWidget>

#include <atomic>

class QProgressBar;
class QPushButton;

class TWaitForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kOuterWidth = 245;
    static constexpr int kOuterHeight = 101;
    static constexpr int kProgressMaximum = 300;

    explicit TWaitForm(QWidget *parent = nullptr);

    // Safe from any thread: the window is shown, as last set on the UI thread.
    bool IsStillVisible() const noexcept { return m_visible.load(std::memory_order_acquire); }

    void setVisible(bool visible) override;

    QProgressBar *pbWait = nullptr;
    QPushButton *btnAbort = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void btnAbortClick();

    // Written on the UI thread whenever the window is shown or hidden; read by the
    // connect worker between attempts.
    std::atomic<bool> m_visible{false};
};
