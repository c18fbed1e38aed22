// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Stands in for a running terminal on a session bus: owns the name it is given and hears
// every call made to it, and sees every other program that connects to the bus. Each event
// is one line on standard output, flushed at once:
//   ready <name>
//   call <sender> <interface>.<member> <first argument>
//   client <unique name>          (another connection to the bus appeared)
// Every call gets an empty answer, so that no caller waits for a time-out. Ends on SIGTERM.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2];

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

class Ears : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QVariant first = message.arguments().value(0);
        say(QStringLiteral("call %1 %2.%3 %4")
                .arg(message.service(), message.interface(), message.member(), first.toString()));
        connection.send(message.createReply());
        return true;
    }
};

class Watcher : public QObject
{
    Q_OBJECT
public:
    explicit Watcher(QString own)
        : m_own(std::move(own))
    {
    }
public slots:
    void nameOwnerChanged(const QString &name, const QString &before, const QString &after)
    {
        if (name.startsWith(QLatin1Char(':')) && before.isEmpty() && !after.isEmpty()
            && name != m_own)
            say(QStringLiteral("client %1").arg(name));
    }

private:
    QString m_own;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bus_listener BUS_NAME\n");
        return 2;
    }
    const QString name = QString::fromLocal8Bit(argv[1]);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "bus_listener: no session bus\n");
        return 1;
    }
    Ears ears;
    Watcher watcher(bus.baseService());
    bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
                &watcher, SLOT(nameOwnerChanged(QString, QString, QString)));
    if (!bus.registerVirtualObject(QStringLiteral("/"), &ears, QDBusConnection::SubPath)
        || !bus.registerService(name)) {
        std::fprintf(stderr, "bus_listener: cannot own %s\n", argv[1]);
        return 1;
    }

    // SIGTERM ends the event loop, through a pipe: nothing else is safe in a handler.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return 1;
    std::signal(SIGTERM, [](int) { (void)!::write(g_signalPipe[0], "x", 1); });
    QSocketNotifier notifier(g_signalPipe[1], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    say(QStringLiteral("ready %1").arg(name));
    return app.exec();
}

#include "bus_listener.moc"
