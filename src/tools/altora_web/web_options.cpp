// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "tools/altora_web/web_options.h"

// Turns the command line into a WebOptions and holds the help text that describes it.
// parseWebOptions() walks the arguments once, leaves the address to parseListen(), and stops at
// the first mistake with a message in `error`. listenText() is the reverse of parseListen() and
// gives the form used in messages and addresses. The need for a token on a non-loopback address is
// not checked here but in main().
const char *const kWebUsage =
    "Usage: altora-web [OPTIONS]\n"
    "\n"
    "Serves the running ALTORA terminals (Quorvel_2_USB) to a web browser: each one's\n"
    "display, lamps and full keypad, on one page that follows them as they start and end.\n"
    "\n"
    "Options:\n"
    "  --listen ADDRESS:PORT   where to listen (default 127.0.0.1:8733); any address but\n"
    "                          the loopback one needs --token-file\n"
    "  --token-file FILE       the token a browser must bring (FILE readable by its owner\n"
    "                          alone); open http://ADDRESS:PORT/?token=TOKEN once\n"
    "  --new-token FILE        write a new token to FILE, print the address to open, end\n"
    "  --allow-power           let the browser press ON and OFF too\n"
    "  --view-only             show the terminals; press nothing\n"
    "  -h, --help              this text\n"
    "  -V, --version           the version\n"
    "\n"
    "Each connection is logged on standard error with its address.\n"
    "Exit codes: 0 ended, 1 could not listen or no session bus, 2 bad arguments, no token\n"
    "for a non-loopback address, or an unusable token file.\n";

// An IPv6 address contains colons itself, so it is put in brackets to keep the port apart;
// parseListen() asks for the same form.
QString WebOptions::listenText() const
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

// Splits at the last colon: "[::1]:8733" gives the host "[::1]", which loses its brackets, and the
// port 8733. A bare "::1" would give the host ":", which is refused for its colon. `address` and
// `port` are written only when everything has passed, so a failure leaves them as they were.
bool parseListen(const QString &text, QHostAddress &address, quint16 &port)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    QString host = text.left(colon);
    bool ok = false;
    const uint number = text.mid(colon + 1).toUInt(&ok);
    // Checked before the cast to 16 bits, where 70000 would wrap to 4464. An empty port fails the
    // conversion; port 0 is accepted and leaves the choice to the system.
    if (!ok || number > 65535)
        return false;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(QLatin1Char(':')))
        return false; // an IPv6 address needs its brackets
    // Starts as the loopback address, which is what ":8733" with its empty host keeps.
    QHostAddress parsed(QHostAddress::LocalHost);
    if (!host.isEmpty() && !parsed.setAddress(host))
        return false;
    address = parsed;
    port = quint16(number);
    return true;
}

std::optional<WebOptions> parseWebOptions(const QStringList &arguments, QString &error)
{
    WebOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Fetches the value that follows an option and moves `i` onto it, so that the loop does
        // not read the value as an option of its own.
        const auto value = [&](QString &into) {
            if (i + 1 >= arguments.size()) {
                error = argument + QStringLiteral(" needs a value");
                return false;
            }
            into = arguments[++i];
            return true;
        };
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            // Parsing goes on after --help and --version, so a wrong argument behind them is still
            // an error.
            options.help = true;
        } else if (argument == QLatin1String("-V") || argument == QLatin1String("--version")) {
            options.version = true;
        } else if (argument == QLatin1String("--listen")) {
            QString text;
            if (!value(text))
                return std::nullopt;
            if (!parseListen(text, options.address, options.port)) {
                error = QStringLiteral("--listen takes ADDRESS:PORT with a numeric address, "
                                       "not %1")
                            .arg(text);
                return std::nullopt;
            }
        } else if (argument == QLatin1String("--token-file")) {
            if (!value(options.tokenFile))
                return std::nullopt;
        } else if (argument == QLatin1String("--new-token")) {
            if (!value(options.newTokenFile))
                return std::nullopt;
        } else if (argument == QLatin1String("--allow-power")) {
            options.allowPower = true;
        } else if (argument == QLatin1String("--view-only")) {
            options.viewOnly = true;
        } else {
            error = QStringLiteral("unknown argument %1; see altora-web --help").arg(argument);
            return std::nullopt;
        }
    }
    // Checked after the loop, so the two options clash in whichever order they were given.
    if (options.viewOnly && options.allowPower) {
        error = QStringLiteral("--view-only presses nothing; --allow-power does not go with it");
        return std::nullopt;
    }
    return options;
}
