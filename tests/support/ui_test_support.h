// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Helpers of the widget tests that drive the real windows.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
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

// Answers the next file dialog that opens, as the operator would: types `path` and
// accepts, or cancels when `path` is empty. Remembers what the dialog looked like.
class FileDialogAnswer
{
public:
    explicit FileDialogAnswer(QString path)
        : m_path(std::move(path))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            // Once the answered dialog has closed, nothing else is answered.
            if (answered && dialog != m_dialog) {
                m_timer.stop();
                return;
            }
            if (!dialog)
                return;
            // The timer keeps running until the dialog has closed: a dialog that refused
            // the answer (its folder not read yet on a loaded machine) gets it again.
            m_dialog = dialog;
            title = dialog->windowTitle();
            nameFilters = dialog->nameFilters();
            owner = dialog->parentWidget();
            if (m_path.isEmpty()) {
                static_cast<QDialog *>(dialog)->reject();
            } else {
                dialog->selectFile(m_path);
                static_cast<QDialog *>(dialog)->accept(); // QFileDialog's own checks run
            }
            answered = true;
        });
        m_timer.start(10);
    }
    bool answered = false;
    QString title;
    QStringList nameFilters;
    QWidget *owner = nullptr;

private:
    QString m_path;
    QPointer<QFileDialog> m_dialog;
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
