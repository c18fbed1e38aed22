// The terminal: one process per amplifier, started with the instance name.
#include "terminal_startup.h"
#include "terminate_signals.h"
#include "HelpDlg.h"

#include <QApplication>

#include <exception>

namespace {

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
            ShowTerminalFailure(QString::fromLocal8Bit(e.what()));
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
    app.setApplicationName(QStringLiteral("Quorvel_2_USB"));
    app.setWindowIcon(ProgramIcon());

    return RunTerminal(instanceName);
}
