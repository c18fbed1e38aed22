// Helpers of the widget tests that drive the real windows.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>

// Answers every error box that opens, remembering its caption and text.
class ErrorBoxCatcher
{
public:
    ErrorBoxCatcher()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                captions << box->windowTitle();
                texts << box->text();
                icons << box->icon();
                hadParent << (box->parentWidget() != nullptr);
                if (whileOpen)
                    whileOpen();
                box->accept();
            }
        });
        m_timer.start(10);
    }
    QStringList captions;
    QStringList texts;
    QList<QMessageBox::Icon> icons;
    QList<bool> hadParent;
    // Runs while a box is open, inside its modal loop, before the box is answered.
    std::function<void()> whileOpen;

private:
    QTimer m_timer;
};

inline bool waitFor(const std::function<bool()> &done,
                    std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QTest::qWait(5);
    }
    return true;
}
