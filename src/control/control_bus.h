// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The control messages between the terminals and the console, on the D-Bus session bus.
// Each program exports one object and owns one name with a common prefix; a broadcast calls
// every such name in turn and waits for each receiver's reaction, so a sender knows that all
// running programs have acted when it returns.
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class ControlAdaptor;
class TerminalStateAdaptor;

class ControlBus : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kInterface = "com.norvane.ControlMessages";
    static constexpr const char *kPath = "/ControlMessages";
    static constexpr const char *kServicePrefix = "com.norvane.ControlMessages.";

    // program: "Quorvel_2_USB" or "Maldrin_USB". One ControlBus per process: the object
    // path can be exported only once on the session bus connection.
    explicit ControlBus(const QString &program, QObject *parent = nullptr);
    // Gives the name back and withdraws the object: a reaction that captured objects of
    // the program is never called after this.
    ~ControlBus() override;

    // The name that a program with this pid owns while it receives.
    static QString serviceNameOf(const QString &program, qint64 pid);
    // The name this program owns once started.
    QString serviceName() const;

    // Exports /ControlMessages (interface com.norvane.ControlMessages, method Deliver(s name))
    // and takes the bus name com.norvane.ControlMessages.<program>.p<pid> on the session bus.
    // False, with error() saying why, when there is no session bus or the name is taken.
    // A program that only sends needs no start().
    bool start();
    QString error() const;

    // A terminal's state (screen text, lamps, online, instance name) on the same object,
    // interface com.norvane.Terminal. Call before start(): the bus learns of the
    // interface's signals when the object is exported. The bus owns what it returns.
    TerminalStateAdaptor *offerTerminalState(const QString &instanceName);

    // What this program does with a message. Runs on the UI thread while the sender waits
    // (the D-Bus reply goes out after it returns). Returns whether the name was handled.
    // An exception it throws is caught: the sender still gets its reply, and
    // reactionFailed reports it afterwards.
    void setReaction(std::function<bool(const QString &name)> reaction);

    // Calls Deliver(name) on every program on the bus whose name has the prefix, this one
    // included, one after the other in the order of their names; each call waits until that
    // receiver has run its reaction, at most `timeout`; a receiver that vanished, failed or
    // timed out is skipped. Returns how many receivers answered. Call it from the UI
    // thread: this program's own reaction runs inside the call.
    int broadcast(const QString &name, std::chrono::milliseconds timeout = std::chrono::seconds(5));

signals:
    // A reaction threw. Queued: it arrives after the sender has had its reply, so a
    // handler may show a modal box without holding up the broadcast.
    void reactionFailed(const QString &name, const QString &what);

private:
    QString m_program;
    QString m_serviceName;
    QString m_error;
    ControlAdaptor *m_adaptor = nullptr;
    bool m_started = false;
};

// Owns `name` on the session bus without queueing (the console's single instance).
// False when another process owns it or there is no session bus.
bool claimBusName(const QString &name);
