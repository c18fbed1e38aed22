// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "terminal/app/terminal_startup.h"

#include "control/control_bus.h"
#include "control/diagnostic_log.h"
#include "control/terminal_state_adaptor.h"
#include "control/terminate_signals.h"
#include "core/settings/settings_store.h"
#include "core/settings/terminal_settings.h"
#include "terminal/app/link_factory.h"
#include "terminal/dialogs/about_dialog.h"
#include "terminal/dialogs/connect_progress_window.h"
#include "terminal/dialogs/connection_settings_dialog.h"
#include "terminal/keypads/basic_keypad_window.h"
#include "terminal/keypads/full_keypad_window.h"
#include "terminal/main_window/main_window.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

const QString kProgramName = QStringLiteral("Quorvel_2_USB");

// The main window once it is whole; the windows created after it are its children.
MainWindow *Form1 = nullptr;

} // namespace

MainWindow *runningMainWindow()
{
    return Form1;
}

void showTerminalFailure(const QString &message)
{
    QMessageBox::critical(Form1, kProgramName, message);
}

void offerTerminalOnBus(MainWindow &window, ControlBus &bus, const QString &instanceName)
{
    // What the terminal shows, for loggers, scripts, altora-ctl and altora-web.
    TerminalStateAdaptor *state = bus.offerTerminalState(instanceName);
    state->setScreenText(window.screenRows());
    state->setDisplay(window.displayBytes());
    state->setLamps(window.litLamps());
    state->setOnline(window.state().online);
    QObject::connect(&window, &MainWindow::screenTextChanged, state,
                     &TerminalStateAdaptor::setScreenText);
    QObject::connect(&window, &MainWindow::displayBytesChanged, state,
                     &TerminalStateAdaptor::setDisplay);
    QObject::connect(&window, &MainWindow::lampsChanged, state, &TerminalStateAdaptor::setLamps);
    QObject::connect(&window, &MainWindow::onlineChanged, state, &TerminalStateAdaptor::setOnline);
    QPointer<MainWindow> guarded(&window);
    state->setKeyPress([guarded](const QString &name) -> std::optional<bool> {
        if (!guarded)
            return false;
        return guarded->pressKeyByName(name);
    });
}

int runTerminal(const QString &instanceName, const StartupHooks &hooks)
{
    // Queued before any window exists and handled once the event loop runs, so the
    // connection always starts from a fully prepared main window.
    const QString startMessage =
        QString::fromLatin1(kStartMessageName.data(), qsizetype(kStartMessageName.size()));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [startMessage] {
            if (Form1)
                Form1->handleControlMessage(startMessage);
        },
        Qt::QueuedConnection);

    const auto created = [&hooks](QWidget *window) {
        if (hooks.windowCreated)
            hooks.windowCreated(window);
    };

    QString failure;
    std::unique_ptr<MainWindow> form1;
    try {
        const std::string settingsFile = terminalSettingsFile();
        form1 = std::make_unique<MainWindow>(instanceName, settingsFile);
        std::string whyNoLink;
        std::unique_ptr<Link> link =
            createLinkForInstance(instanceName.toStdString(), settingsFile, whyNoLink);
        form1->setLink(std::move(link), {}, whyNoLink);
        created(form1.get());
        // The others in their order, all owned by the main window.
        auto *keyForm = new FullKeypadWindow(*form1->frontPanel(), *form1);
        created(keyForm);
        auto *waitForm = new ConnectProgressWindow(form1.get());
        created(waitForm);
        auto *helpDlg = new AboutDialog(form1.get());
        created(helpDlg);
        auto *preferences = new ConnectionSettingsDialog(form1.get());
        created(preferences);
        auto *jKeypad = new BasicKeypadWindow(*form1->frontPanel(), *form1);
        created(jKeypad);

        form1->setProgressWindow(waitForm);
        form1->setAboutDialog(helpDlg);
        form1->setConnectionSettingsDialog(preferences);
        form1->setKeypads(keyForm, jKeypad);

        TerminateSignals terminateSignals;
        QObject::connect(&terminateSignals, &TerminateSignals::terminateRequested, form1.get(),
                         &MainWindow::requestTerminate);
        QObject::connect(form1.get(), &MainWindow::terminated, QCoreApplication::instance(),
                         &QCoreApplication::quit, Qt::QueuedConnection);

        // The console and any script reach the terminal through the session bus. Without a
        // bus the terminal still runs; only the console cannot drive it.
        ControlBus bus(QStringLiteral("Quorvel_2_USB"));
        bus.setReaction([](const QString &name) {
            MainWindow *window = runningMainWindow();
            return window && window->deliverControlMessage(name);
        });
        offerTerminalOnBus(*form1, bus, instanceName);
        // Shown like any failure of an event handler, after the sender has its answer.
        QObject::connect(&bus, &ControlBus::reactionFailed,
                         [](const QString &, const QString &what) { showTerminalFailure(what); });
        if (!bus.start())
            std::fprintf(stderr, "Quorvel_2_USB: no control messages: %s\n",
                         bus.error().toLocal8Bit().constData());

        Form1 = form1.get();
        form1->show();
        QCoreApplication::exec();
        Form1 = nullptr;
        if (settingsFile.empty()) {
            // Nothing could be kept; ending as if it had been would lose the settings
            // without a word.
            const std::string line =
                "the settings could not be saved: " + std::string(kNoSettingsFolder);
            std::fprintf(stderr, "Quorvel_2_USB: %s\n", line.c_str());
            qCWarning(lcSettings).noquote() << QString::fromStdString(line);
        }
        return 0;
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = QStringLiteral("The terminal could not start.");
    }
    // The half-made windows go first; the box has no parent that could be gone already
    // or go while it is open.
    Form1 = nullptr;
    form1.reset();
    QMessageBox::critical(nullptr, kProgramName, failure);
    return 1;
}
