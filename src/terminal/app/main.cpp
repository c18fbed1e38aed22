// The terminal: one process per amplifier, started with the instance name.
#include "HelpDlg.h"
#include "MainForm.h"
#include "PreferencesDialog.h"
#include "WaitForm.h"
#include "jkeypad.h"
#include "key_form.h"
#include "terminate_signals.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>
#include <memory>

namespace {

const QString kProgramName = QStringLiteral("Quorvel_2_USB");

// The windows, created in this order.
TForm1 *Form1 = nullptr;
TKeyForm *KeyForm = nullptr;
TWaitForm *WaitForm = nullptr;
THelpDlg *HelpDlg = nullptr;
TdlgPreferences *dlgPreferences = nullptr;
TJKeypad *JKeypad = nullptr;

void ShowException(const char *message)
{
    QMessageBox::critical(Form1, kProgramName, QString::fromLocal8Bit(message));
}

// Exceptions that escape an event handler are shown, and the terminal goes on.
class TerminalApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            ShowException(e.what());
        }
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Without an instance name the terminal does not run: no window, nothing read or
    // written.
    if (argc < 2)
        return 0;
    // Taken before Qt sees the command line, and the only argument used: the rest is
    // ignored, and none of it is read as a Qt option.
    const QString instanceName = QString::fromLocal8Bit(argv[1]);

    // Early, so a terminate signal during start-up is kept for the event loop.
    TerminateSignals::Install();

    int qtArgc = 1;
    TerminalApplication app(qtArgc, argv);
    app.setApplicationName(kProgramName);
    app.setWindowIcon(ProgramIcon());

    // Queued before any window exists and handled once the event loop runs, so the
    // connection always starts from a fully prepared main window.
    const QString startMessage =
        QString::fromLatin1(kStartMessageName.data(), qsizetype(kStartMessageName.size()));
    QMetaObject::invokeMethod(
        &app,
        [startMessage] {
            if (Form1)
                Form1->HandleControlMessage(startMessage);
        },
        Qt::QueuedConnection);

    try {
        auto form1 = std::make_unique<TForm1>(instanceName);
        Form1 = form1.get();
        KeyForm = new TKeyForm(*Form1->FrontPanel(), *Form1);
        WaitForm = new TWaitForm(Form1);
        HelpDlg = new THelpDlg(Form1);
        dlgPreferences = new TdlgPreferences(Form1);
        JKeypad = new TJKeypad(*Form1->FrontPanel(), *Form1);

        Form1->SetWaitForm(WaitForm);
        Form1->SetHelpDlg(HelpDlg);
        Form1->SetPreferencesDialog(dlgPreferences);
        Form1->SetKeypads(KeyForm, JKeypad);

        TerminateSignals terminateSignals;
        QObject::connect(&terminateSignals, &TerminateSignals::terminateRequested, Form1,
                         &TForm1::RequestTerminate);
        QObject::connect(Form1, &TForm1::terminated, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);

        Form1->show();
        app.exec();

        Form1 = nullptr;
    } catch (const std::exception &e) {
        ShowException(e.what());
        Form1 = nullptr;
    }
    return 0;
}
