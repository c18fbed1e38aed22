#include "terminal_startup.h"

#include "HelpDlg.h"
#include "MainForm.h"
#include "PreferencesDialog.h"
#include "WaitForm.h"
#include "jkeypad.h"
#include "key_form.h"
#include "terminate_signals.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <exception>
#include <memory>

namespace {

const QString kProgramName = QStringLiteral("Quorvel_2_USB");

// The main window once it is whole; the windows created after it are its children.
TForm1 *Form1 = nullptr;

} // namespace

TForm1 *RunningMainWindow()
{
    return Form1;
}

void ShowTerminalFailure(const QString &message)
{
    QMessageBox::critical(Form1, kProgramName, message);
}

int RunTerminal(const QString &instanceName, const StartupHooks &hooks)
{
    // Queued before any window exists and handled once the event loop runs, so the
    // connection always starts from a fully prepared main window.
    const QString startMessage =
        QString::fromLatin1(kStartMessageName.data(), qsizetype(kStartMessageName.size()));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [startMessage] {
            if (Form1)
                Form1->HandleControlMessage(startMessage);
        },
        Qt::QueuedConnection);

    const auto created = [&hooks](QWidget *window) {
        if (hooks.windowCreated)
            hooks.windowCreated(window);
    };

    QString failure;
    std::unique_ptr<TForm1> form1;
    try {
        form1 = std::make_unique<TForm1>(instanceName);
        created(form1.get());
        // The others in their order, all owned by the main window.
        auto *keyForm = new TKeyForm(*form1->FrontPanel(), *form1);
        created(keyForm);
        auto *waitForm = new TWaitForm(form1.get());
        created(waitForm);
        auto *helpDlg = new THelpDlg(form1.get());
        created(helpDlg);
        auto *preferences = new TdlgPreferences(form1.get());
        created(preferences);
        auto *jKeypad = new TJKeypad(*form1->FrontPanel(), *form1);
        created(jKeypad);

        form1->SetWaitForm(waitForm);
        form1->SetHelpDlg(helpDlg);
        form1->SetPreferencesDialog(preferences);
        form1->SetKeypads(keyForm, jKeypad);

        TerminateSignals terminateSignals;
        QObject::connect(&terminateSignals, &TerminateSignals::terminateRequested, form1.get(),
                         &TForm1::RequestTerminate);
        QObject::connect(form1.get(), &TForm1::terminated, QCoreApplication::instance(),
                         &QCoreApplication::quit, Qt::QueuedConnection);

        Form1 = form1.get();
        form1->show();
        QCoreApplication::exec();
        Form1 = nullptr;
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
