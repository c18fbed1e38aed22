// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// A second program on the control bus, for the tests and the broadcast benchmark.
//
//   control_bus_peer [--program P] [--sleep-ms N] [--throw-on NAME] [--exit-on NAME]
//       Receives as program P (default Quorvel_2_USB). Each reaction sleeps N ms, then
//       prints "delivered <name> <steady clock ns>" (the time the reaction ended). NAME in
//       --throw-on makes the reaction throw, reported as "failed <name> <what>"; in
//       --exit-on the process ends inside the reaction, before it can reply.
//       "Msg_Terminate" ends the program after its reply. Exit code 2: start() failed.
//   control_bus_peer --claim NAME
//       Prints "claimed" or "refused"; a claimed name is held until standard input ends.
#include "control/control_bus.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

void printLine(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    // The test reads the line while the sender may still be waiting for the reply.
    std::fflush(stdout);
}

int claimAndHold(const QString &name)
{
    if (!claimBusName(name)) {
        printLine(QStringLiteral("refused"));
        return 1;
    }
    printLine(QStringLiteral("claimed"));
    std::string line;
    std::getline(std::cin, line);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption program("program", "Program name on the bus.", "name",
                                     "Quorvel_2_USB");
    const QCommandLineOption sleepMs("sleep-ms", "Time each reaction takes.", "ms", "0");
    const QCommandLineOption throwOn("throw-on", "Message whose reaction throws.", "name");
    const QCommandLineOption exitOn("exit-on", "Message whose reaction ends the process.", "name");
    const QCommandLineOption claim("claim", "Claim a bus name and hold it.", "name");
    parser.addOptions({program, sleepMs, throwOn, exitOn, claim});
    parser.process(app);

    if (parser.isSet(claim))
        return claimAndHold(parser.value(claim));

    const std::chrono::milliseconds delay(parser.value(sleepMs).toInt());
    const QString throwName = parser.value(throwOn);
    const QString exitName = parser.value(exitOn);

    ControlBus bus(parser.value(program));
    bus.setReaction([&](const QString &name) {
        if (!exitName.isEmpty() && name == exitName)
            ::_exit(0);
        std::this_thread::sleep_for(delay);
        if (!throwName.isEmpty() && name == throwName)
            throw std::runtime_error("reaction to " + name.toStdString() + " failed");
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        printLine(QStringLiteral("delivered %1 %2")
                      .arg(name)
                      .arg(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        if (name == QLatin1String("Msg_Terminate"))
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return true;
    });
    QObject::connect(&bus, &ControlBus::reactionFailed,
                     [](const QString &name, const QString &what) {
                         printLine(QStringLiteral("failed %1 %2").arg(name, what));
                     });
    if (!bus.start()) {
        std::fputs(qPrintable(bus.error() + u'\n'), stderr);
        return 2;
    }
    return app.exec();
}
