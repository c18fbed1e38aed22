// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "tools/altora_ctl/altora_ctl.h"

#include "control/control_bus.h"
#include "control/terminal_state_adaptor.h"
#include "core/keys/front_panel.h"
#include "core/session/terminal_state.h"
#include "tools/altora_ctl/settings_import.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusServiceWatcher>
#include <QDateTime>

namespace {

// The help text, with two places that run() fills: %1 takes the message names and %2 the key
// names, both joined with commas. It is read as Latin-1, so it has to stay within that character
// set, and a further percent sign followed by a digit would be taken as another place to fill.
const char *const kUsage =
    "Usage: altora-ctl COMMAND [ARGUMENTS]\n"
    "\n"
    "Reads and drives the ALTORA terminals (Quorvel_2_USB) running on the session bus.\n"
    "\n"
    "Commands:\n"
    "  list                        the running terminals: instance, online or offline, lit lamps\n"
    "  send NAME [--to INSTANCE]   one control message to every terminal, or to one\n"
    "  press KEY [--to INSTANCE]   a key of the full keypad on every terminal, or on one,\n"
    "                              as a click on it in the terminal's window\n"
    "  screen INSTANCE             the terminal's display, 8 rows of 40 characters\n"
    "  watch INSTANCE [--count N]  the display now and each time it changes, with a time\n"
    "                              stamp, until interrupted (or after N screens)\n"
    "  import-settings FILE        merge a registry export of the Windows programs' keys\n"
    "                              into the settings files, instance by instance; an\n"
    "                              instance whose program runs is left alone\n"
    "\n"
    "Options:\n"
    "  -h, --help                  this text\n"
    "  -V, --version               the version\n"
    "\n"
    "Control messages: %1\n"
    "Keys: %2\n"
    "\n"
    "Exit codes: 0 done, 1 no session bus, a call failed or a file could not be read or\n"
    "written, 2 bad arguments or an unknown message name, 3 no terminal runs, 4 no terminal\n"
    "with that instance name, 5 an instance was not imported because its program runs,\n"
    "6 a terminal refused the key (offline, updating firmware, ...).\n";

// The names come from the table the terminals' messages are defined by, so the help text, the
// check in send() and its error message agree. Each name is copied by its length, because a
// string_view need not end in a null byte.
QStringList messageNames()
{
    QStringList names;
    for (std::string_view name : kTerminalMessageNames)
        names.append(QString::fromLatin1(name.data(), qsizetype(name.size())));
    return names;
}

// Lists the keys in the order of the front panel's action table. press() accepts exactly these
// names, so a key added to that table shows up in the help text and becomes pressable without a
// change here.
QStringList keyNames()
{
    QStringList names;
    for (const keys::FrontPanelAction &action : keys::frontPanelActionTable()) {
        const std::string_view name = keys::keyName(action.key);
        names.append(QString::fromLatin1(name.data(), qsizetype(name.size())));
    }
    return names;
}

} // namespace

// Takes the two streams without owning them: they are never closed here and have to outlive the
// object. The state of the bus is not looked at yet. Each command that needs it asks isConnected()
// first, so --help, --version and import-settings also work without a session bus.
AltoraCtl::AltoraCtl(std::FILE *out, std::FILE *err, QObject *parent)
    : QObject(parent)
    , m_out(out)
    , m_err(err)
    , m_directory(QDBusConnection::sessionBus())
{
}

void AltoraCtl::print(std::FILE *stream, const QString &text)
{
    // The output is UTF-8 whatever the locale is, and the byte count is that of the encoded text,
    // not the number of characters.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    // A script reading a pipe sees each screen as it comes.
    std::fflush(stream);
}

// Prints the message and hands the code back, so that a caller can report and return in one
// statement. The loops in send() and press() ignore the returned code: there it only reports one
// terminal, and the exit code is settled after the loop.
int AltoraCtl::fail(int code, const QString &message)
{
    print(m_err, QStringLiteral("altora-ctl: ") + message + QLatin1Char('\n'));
    return code;
}

// Handles help and version first, then sorts the remaining arguments into words and options,
// checks them against the command, and only then calls the command's method. A usage error is
// therefore reported before anything is asked of the bus or read from a file.
int AltoraCtl::run(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return fail(ExitUsage, QStringLiteral("no command; see altora-ctl --help"));
    const QString command = arguments.front();
    if (command == QLatin1String("-h") || command == QLatin1String("--help")
        || command == QLatin1String("help")) {
        // Both lists go into one arg() call, which fills the two places at once, so a percent sign
        // inside a name could not be mistaken for a place.
        print(m_out, QString::fromLatin1(kUsage).arg(messageNames().join(QStringLiteral(", ")),
                                                     keyNames().join(QStringLiteral(", "))));
        return ExitOk;
    }
    if (command == QLatin1String("-V") || command == QLatin1String("--version")) {
        print(m_out, QStringLiteral("altora-ctl %1\n").arg(QStringLiteral(QUORVEL_VERSION)));
        return ExitOk;
    }

    // The command's own words and its options, in any order.
    QStringList words;
    QString to;
    // -1 stands for an option that was not given. Values below 1 are rejected further down, so a
    // count above 0 proves that --count was on the command line, and watch() takes the -1 as no
    // limit.
    int count = -1;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--to") || argument == QLatin1String("--count")) {
            if (i + 1 >= arguments.size())
                return fail(ExitUsage, argument + QStringLiteral(" needs a value"));
            // Steps over the value so that the loop does not see it again as a word. For "watch A
            // --count 3", index 1 gives the word A, index 2 is the option and takes index 3 as its
            // value, and the loop ends with one word and a count of 3.
            const QString value = arguments[++i];
            if (argument == QLatin1String("--to")) {
                to = value;
            } else {
                bool ok = false;
                count = value.toInt(&ok);
                if (!ok || count < 1)
                    return fail(ExitUsage, QStringLiteral("--count needs a number of 1 or more"));
            }
        } else if (argument.startsWith(QLatin1String("--"))) {
            return fail(ExitUsage, QStringLiteral("unknown option %1").arg(argument));
        } else {
            words.append(argument);
        }
    }
    // Reports a wrong number of words itself, so the dispatch below only has to return ExitUsage
    // when this gives false.
    const auto wantWords = [&](int n, const char *what) {
        if (words.size() == n)
            return true;
        fail(ExitUsage, QStringLiteral("%1 takes %2").arg(command, QLatin1String(what)));
        return false;
    };
    // An option that the command does not use is an error instead of being ignored, so "list --to
    // A" fails with exit code 2. This runs before the dispatch, so an unknown command with such an
    // option gets this message and not the one about the unknown command.
    const bool takesTo = command == QLatin1String("send") || command == QLatin1String("press");
    const bool takesCount = command == QLatin1String("watch");
    if ((!to.isEmpty() && !takesTo) || (count > 0 && !takesCount))
        return fail(ExitUsage, QStringLiteral("%1 takes no such option").arg(command));

    if (command == QLatin1String("list"))
        return wantWords(0, "no arguments") ? list() : ExitUsage;
    if (command == QLatin1String("send"))
        return wantWords(1, "one message name") ? send(words[0], to) : ExitUsage;
    if (command == QLatin1String("press"))
        return wantWords(1, "one key name") ? press(words[0], to) : ExitUsage;
    if (command == QLatin1String("screen"))
        return wantWords(1, "one instance name") ? screen(words[0]) : ExitUsage;
    if (command == QLatin1String("watch"))
        return wantWords(1, "one instance name") ? watch(words[0], count) : ExitUsage;
    if (command == QLatin1String("import-settings"))
        return wantWords(1, "one file") ? importSettingsFile(words[0]) : ExitUsage;
    return fail(ExitUsage,
                QStringLiteral("unknown command %1; see altora-ctl --help").arg(command));
}

int AltoraCtl::list()
{
    if (!m_directory.isConnected())
        return fail(ExitBusFailure, QStringLiteral("no session bus"));
    const std::vector<TerminalInfo> terminals = m_directory.terminals();
    if (terminals.empty()) {
        // An empty result has two causes that a script must be able to tell apart: the directory
        // has an error to report (exit code 1), or nothing is running (exit code 3).
        if (!m_directory.error().isEmpty())
            return fail(ExitBusFailure, m_directory.error());
        return fail(ExitNoTerminal, QStringLiteral("no terminal is running"));
    }
    // One line per terminal with three fields separated by tabs. Lamps are joined with spaces, and
    // a terminal without lit lamps gets a hyphen, so the third field is never empty.
    for (const TerminalInfo &info : terminals) {
        print(m_out, QStringLiteral("%1\t%2\t%3\n")
                         .arg(info.instanceName,
                              info.online ? QStringLiteral("online") : QStringLiteral("offline"),
                              info.lamps.isEmpty() ? QStringLiteral("-")
                                                   : info.lamps.join(QLatin1Char(' '))));
    }
    return ExitOk;
}

int AltoraCtl::send(const QString &name, const QString &to)
{
    // Checked here: a terminal ignores names it does not know, and the sender would never
    // hear of the typing error.
    if (!messageNames().contains(name)) {
        return fail(ExitUsage, QStringLiteral("unknown message name %1; known: %2")
                                   .arg(name, messageNames().join(QStringLiteral(", "))));
    }
    if (!m_directory.isConnected())
        return fail(ExitBusFailure, QStringLiteral("no session bus"));
    const std::vector<TerminalInfo> terminals = m_directory.terminals();
    if (terminals.empty())
        return fail(ExitNoTerminal, QStringLiteral("no terminal is running"));
    QStringList reached;
    // Kept apart from the list of reached terminals, because a terminal that was found but did not
    // take the message is a failed call, not a wrong instance name.
    bool matched = false;
    for (const TerminalInfo &info : terminals) {
        if (!to.isEmpty() && info.instanceName != to)
            continue;
        matched = true;
        if (m_directory.deliver(info.service, name))
            reached.append(info.instanceName);
        else
            fail(ExitBusFailure, QStringLiteral("%1 did not take %2: %3")
                                     .arg(info.instanceName, name, m_directory.error()));
    }
    // Only possible when an instance was asked for: without one, every terminal in the list, which
    // is not empty here, counts as matched.
    if (!matched)
        return fail(ExitNoInstance, QStringLiteral("no terminal named %1 is running").arg(to));
    // The loop has already printed why each terminal failed, so only the code is left to return.
    if (reached.isEmpty())
        return ExitBusFailure;
    print(m_out, QStringLiteral("%1 sent to %2\n").arg(name, reached.join(QStringLiteral(", "))));
    return ExitOk;
}

// Presses the key on each matching terminal in turn and does not stop at the first that refuses or
// fails. The outcomes are collected in two flags and a list, from which the summary line and the
// exit code are made at the end.
int AltoraCtl::press(const QString &key, const QString &to)
{
    if (!keyNames().contains(key)) {
        return fail(ExitUsage, QStringLiteral("unknown key %1; known: %2")
                                   .arg(key, keyNames().join(QStringLiteral(", "))));
    }
    if (!m_directory.isConnected())
        return fail(ExitBusFailure, QStringLiteral("no session bus"));
    const std::vector<TerminalInfo> terminals = m_directory.terminals();
    if (terminals.empty())
        return fail(ExitNoTerminal, QStringLiteral("no terminal is running"));
    QStringList pressed;
    bool matched = false;
    bool refused = false;
    bool failed = false;
    for (const TerminalInfo &info : terminals) {
        if (!to.isEmpty() && info.instanceName != to)
            continue;
        matched = true;
        switch (m_directory.pressKey(info.service, key)) {
        case KeyPressResult::Pressed:
            pressed.append(info.instanceName);
            break;
        case KeyPressResult::Refused:
            refused = true;
            fail(ExitKeyRefused, QStringLiteral("%1 refused %2 now").arg(info.instanceName, key));
            break;
        // The name passed the check against this program's own table, but a running terminal can
        // still answer that it does not know the key. That counts as a failed call, not as a usage
        // error.
        case KeyPressResult::UnknownKey:
        case KeyPressResult::Failed:
            failed = true;
            fail(ExitBusFailure, QStringLiteral("%1 did not take %2: %3")
                                     .arg(info.instanceName, key, m_directory.error()));
            break;
        }
    }
    if (!matched)
        return fail(ExitNoInstance, QStringLiteral("no terminal named %1 is running").arg(to));
    if (!pressed.isEmpty())
        print(m_out,
              QStringLiteral("%1 pressed on %2\n").arg(key, pressed.join(QStringLiteral(", "))));
    // A failed call outweighs a refusal, and a refusal outweighs success. With one terminal
    // pressed and one refused, the summary still names the first and the exit code is 6; if a
    // third call fails, the exit code is 1.
    if (failed)
        return ExitBusFailure;
    return refused ? ExitKeyRefused : ExitOk;
}

// Shared by screen() and watch(). exitCode is written only when nothing is returned, and the
// message has been printed by then, so the caller just returns that code.
std::optional<TerminalInfo> AltoraCtl::findInstance(const QString &instance, int &exitCode)
{
    if (!m_directory.isConnected()) {
        exitCode = fail(ExitBusFailure, QStringLiteral("no session bus"));
        return std::nullopt;
    }
    const std::vector<TerminalInfo> terminals = m_directory.terminals();
    if (terminals.empty()) {
        exitCode = fail(ExitNoTerminal, QStringLiteral("no terminal is running"));
        return std::nullopt;
    }
    for (const TerminalInfo &info : terminals) {
        if (info.instanceName == instance)
            return info;
    }
    exitCode =
        fail(ExitNoInstance, QStringLiteral("no terminal named %1 is running").arg(instance));
    return std::nullopt;
}

// Puts the whole screen into one string first, so that it is written and flushed in one go and a
// reader of the pipe does not wait in the middle of a screen. The stamp is local time with
// milliseconds.
void AltoraCtl::printScreen(const QStringList &rows, bool stamped)
{
    QString text;
    if (stamped) {
        text += QStringLiteral("--- ") + QDateTime::currentDateTime().toString(Qt::ISODateWithMs)
                + QLatin1Char('\n');
    }
    for (const QString &row : rows)
        text += row + QLatin1Char('\n');
    print(m_out, text);
}

int AltoraCtl::screen(const QString &instance)
{
    int exitCode = ExitOk;
    const std::optional<TerminalInfo> info = findInstance(instance, exitCode);
    if (!info)
        return exitCode;
    // Prints the text that findInstance() has already fetched; no second call is made to the
    // terminal.
    printScreen(info->screenText, false);
    return ExitOk;
}

int AltoraCtl::watch(const QString &instance, int count)
{
    int exitCode = ExitOk;
    const std::optional<TerminalInfo> found = findInstance(instance, exitCode);
    if (!found)
        return exitCode;
    // The signal has to be awaited on the same connection that the directory uses for its calls.
    QDBusConnection connection = m_directory.connection();
    // Listening first, reading second: a change between the two is not lost.
    const bool listening =
        connection.connect(found->service, QString::fromLatin1(ControlBus::kPath),
                           QString::fromLatin1(TerminalStateAdaptor::kInterface),
                           QStringLiteral("ScreenChanged"), this, SLOT(screenChanged(QStringList)));
    if (!listening)
        return fail(ExitBusFailure, connection.lastError().message());
    // Set up before the second read, so there is no gap in which the terminal could end unnoticed:
    // if it is gone by then, the read fails, and if it ends later, terminalGone() is called from
    // the event loop. The watcher is a local object, which is enough because exec() below does not
    // return until the watch is over.
    QDBusServiceWatcher gone(found->service, connection,
                             QDBusServiceWatcher::WatchForUnregistration);
    connect(&gone, &QDBusServiceWatcher::serviceUnregistered, this, &AltoraCtl::terminalGone);

    // Read again because the text from findInstance() is older than the subscription and may have
    // changed since.
    const std::optional<TerminalInfo> now = m_directory.read(found->service);
    if (!now)
        return fail(ExitNoInstance, QStringLiteral("%1 has ended").arg(instance));
    // Both have to be set before the first screen is shown, because screenChanged() counts that
    // screen too.
    m_screensLeft = count;
    m_watchExit = ExitOk;
    // The first screen takes the same path as later ones. It is remembered there, so a signal
    // already waiting with the same rows prints nothing more.
    screenChanged(now->screenText);
    // With --count 1 the first screen was also the last. The quit() made for it came before the
    // event loop was running and has no effect on it, so entering exec() now would wait for no
    // reason.
    if (m_screensLeft == 0)
        return ExitOk;
    // Ends on SIGINT or SIGTERM (quit, exit code 0), when the terminal ends, or after
    // `count` screens.
    QCoreApplication::exec();
    return m_watchExit;
}

int AltoraCtl::importSettingsFile(const QString &path)
{
    // The running programs are looked up just before the import, from the process list and not
    // from the bus.
    return importSettings(path, findRunningPrograms(), m_out, m_err);
}

void AltoraCtl::screenChanged(const QStringList &rows)
{
    // Rows equal to the last ones shown are dropped and do not count. The test for 0 stops signals
    // that were still queued when the last screen was printed, so no more than N screens come out.
    if (m_screensLeft == 0 || rows == m_lastShown)
        return;
    m_lastShown = rows;
    printScreen(rows, true);
    // With a count of 2, the first screen leaves 1 and the next different one leaves 0 and ends
    // the loop. Without a limit the value stays at -1, which never passes the first test.
    if (m_screensLeft > 0 && --m_screensLeft == 0)
        QCoreApplication::quit();
}

void AltoraCtl::terminalGone()
{
    // A slot cannot return the exit code to run(), so it is left in m_watchExit, which watch()
    // returns once the loop has ended.
    m_watchExit = fail(ExitNoInstance, QStringLiteral("the terminal has ended"));
    QCoreApplication::quit();
}
