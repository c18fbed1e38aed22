// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// altora-web: the running terminals in a web browser.
#include "control/terminate_signals.h"
#include "tools/altora_web/access_token.h"
#include "tools/altora_web/terminal_watcher.h"
#include "tools/altora_web/web_options.h"
#include "tools/altora_web/web_server.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <cstdio>

namespace {

// Runs altora-web in stages, each of which can end the process: the options, the one-shot requests
// (help, version, new token), the token, the bus watcher, the listening server and at last the
// event loop. A failure goes to standard error through fail(), which hands its code back so that
// main() can return it in one statement: 2 for bad arguments or an unusable token, 1 for the bus
// or the listening socket. Bus replies and browsers are handled only once the event loop runs.
int fail(int code, const QString &message)
{
    std::fprintf(stderr, "altora-web: %s\n", message.toLocal8Bit().constData());
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString error;
    const std::optional<WebOptions> options =
        parseWebOptions(QCoreApplication::arguments().mid(1), error);
    if (!options)
        return fail(2, error);
    if (options->help) {
        std::fputs(kWebUsage, stdout);
        // Output is buffered, so a full disk or a closed pipe may show only at the flush; it then
        // turns into exit code 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options->version) {
        std::printf("altora-web %s\n", QUORVEL_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (!options->newTokenFile.isEmpty()) {
        QByteArray token;
        if (!access_token::writeNew(options->newTokenFile, token, error))
            return fail(2, error);
        std::printf("A new token is in %s. Start altora-web with --token-file %s, then open\n"
                    "  http://%s/?token=%s\n",
                    options->newTokenFile.toLocal8Bit().constData(),
                    options->newTokenFile.toLocal8Bit().constData(),
                    options->listenText().toLocal8Bit().constData(), token.constData());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    // Past this block an empty token means a loopback address without --token-file; the server
    // takes an empty token as no check at all.
    QByteArray token;
    if (!options->tokenFile.isEmpty()) {
        const std::optional<QByteArray> read = access_token::read(options->tokenFile, error);
        if (!read)
            return fail(2, error);
        token = *read;
    } else if (!options->loopback()) {
        return fail(2, QStringLiteral("%1 is reached from other machines: give --token-file "
                                      "FILE (altora-web --new-token FILE writes one), or "
                                      "listen on 127.0.0.1 and use an SSH tunnel")
                           .arg(options->listenText()));
    }

    // Declared before the server, which keeps a reference to it: locals are destroyed in reverse
    // order, so the server goes first.
    TerminalWatcher watcher(QDBusConnection::sessionBus());
    if (!watcher.start())
        return fail(1, watcher.error());
    WebServer server(*options, token, watcher, stderr);
    if (!server.listen())
        return fail(1, server.error());
    // The port is read back from the server because --listen may give port 0, for which the system
    // picks a free one; the printed address then shows the real number.
    WebOptions shown = *options;
    shown.port = server.port();
    std::fprintf(stderr, "altora-web: serving http://%s/%s\n",
                 shown.listenText().toLocal8Bit().constData(),
                 token.isEmpty() ? "" : " (token required)");
    std::fflush(stderr);

    // SIGINT and SIGTERM end it through the event loop, with its log flushed.
    TerminateSignals::install();
    TerminateSignals terminate;
    QObject::connect(&terminate, &TerminateSignals::terminateRequested, &app,
                     &QCoreApplication::quit);
    return QCoreApplication::exec();
}
