// The terminal: one process per amplifier, started with the instance name.
#include "terminal/app/terminal_startup.h"
#include "terminal/app/terminate_signals.h"
#include "terminal/dialogs/about_dialog.h"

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
            showTerminalFailure(QString::fromLocal8Bit(e.what()));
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
    TerminateSignals::install();

    int qtArgc = 1;
    TerminalApplication app(qtArgc, argv);
    app.setApplicationName(QStringLiteral("Quorvel_2_USB"));
    app.setWindowIcon(programIcon());

    return runTerminal(instanceName);
}
