// The console: starts two terminals and drives both with one click.
#include "console/console_launcher.h"
#include "console/console_signals.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <exception>

namespace {

// An exception that escapes an event handler is shown, and the console goes on.
class ConsoleApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            QMessageBox::critical(nullptr, QStringLiteral("Maldrin_USB"),
                                  QString::fromLocal8Bit(e.what()));
        }
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Before anything else, so that a signal during the start-up closes the console once it
    // runs instead of killing it half made.
    if (!installConsoleSignals())
        std::perror("Maldrin_USB: SIGTERM and SIGINT will not close the console");

    ConsoleApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Maldrin_USB"));
    try {
        return runConsole();
    } catch (const std::exception &e) {
        QMessageBox::critical(nullptr, QStringLiteral("Maldrin_USB"),
                              QString::fromLocal8Bit(e.what()));
    }
    return 1;
}
