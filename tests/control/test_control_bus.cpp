// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The control bus between real processes: the exported name and object, the order and the
// waiting of a broadcast, receivers that are stopped, vanish or throw, and the console's
// single-instance claim. Runs on a private session bus (dbus-run-session).
#include "control/control_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

// Stands in for a program that owns some other name, on a connection of its own.
class Decoy : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.norvane.ControlMessages")

public:
    // Atomic because Deliver runs on the thread the decoy was moved to, while the test body reads
    // the count from the main thread.
    std::atomic<int> calls = 0;

public slots:
    // The scriptable mark is what exports this slot, since the decoys are registered with
    // ExportScriptableSlots. Its name and single string argument match the call a broadcast makes,
    // so a call that reaches a decoy is counted.
    Q_SCRIPTABLE void Deliver(const QString &) { ++calls; }
};

namespace {

// Uses the same clock and unit as the number the helper prints in its "delivered" lines, so times
// from different processes can be compared and subtracted.
qint64 steadyNs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
}

constexpr qint64 kNsPerMs = 1000 * 1000;

// The connection owns the returned object, so callers must not delete it. The helpers below use it
// unchecked; they rely on SetUp having asserted that the session bus is connected.
QDBusConnectionInterface *daemon()
{
    return QDBusConnection::sessionBus().interface();
}

// Asks the daemon afresh on each call. A reply that is an error yields the default value, false,
// and so reads as "not registered".
bool isOnBus(const QString &service)
{
    return daemon()->isServiceRegistered(service).value();
}

// Waits for a name to appear (`present` true) or to go away (false), and returns false if that has
// not happened after 10 s. qWaitFor keeps the event loop running meanwhile, so this process can
// still serve calls from the bus.
bool waitUntilOnBus(const QString &service, bool present)
{
    return QTest::qWaitFor([&] { return isOnBus(service) == present; }, 10000);
}

// Lists the receivers of all programs on the bus, this process's own included. The daemon also
// reports unique names such as ":1.5", which the prefix test drops.
QStringList controlReceivers()
{
    QStringList found;
    for (const QString &service : daemon()->registeredServiceNames().value()) {
        if (service.startsWith(QLatin1String(ControlBus::kServicePrefix)))
            found.append(service);
    }
    // The daemon promises no order; sorting keeps failure messages and comparisons stable.
    found.sort();
    return found;
}

// One finished reaction, either recorded in this process or parsed from a peer's output, so that
// both kinds can be compared alike.
struct Delivery {
    QString name;
    qint64 endNs; // when the reaction ended, on the steady clock all processes share
};

// What this process's own reaction saw.
struct Recorder {
    // Filled after `extra` has returned, so a reaction whose hook throws leaves no entry here.
    std::vector<Delivery> deliveries;
    // Once false it stays false: a single reaction on another thread is enough to fail the check.
    bool onMainThreadOnly = true;
    // Optional hook run inside the reaction, before it is recorded. Tests use it to sleep, to kill
    // a peer in mid-broadcast or to throw.
    std::function<void(const QString &)> extra;

    // The returned function keeps a pointer to this recorder, which must outlive the bus and must
    // not move. The tests therefore declare the recorder before the bus, so that the bus is
    // destroyed first.
    std::function<bool(const QString &)> reaction()
    {
        return [this](const QString &name) {
            onMainThreadOnly = onMainThreadOnly && QThread::currentThread() == qApp->thread();
            if (extra)
                extra(name);
            // The time is taken after the hook, so a hook that sleeps 100 ms moves endNs back by
            // at least that much.
            deliveries.push_back({name, steadyNs()});
            return true;
        };
    }
};

// One control_bus_peer process; see the helper for its arguments and its output.
class Peer
{
public:
    // An empty program means that `options` is the whole command line, as for --claim. The service
    // name is then of no use, and the destructor does not wait for it.
    explicit Peer(const QString &program, const QStringList &options = {},
                  const QProcessEnvironment &environment = {})
        : m_program(program)
    {
        m_process.setProgram(QStringLiteral(QUORVEL_CONTROL_BUS_PEER));
        m_process.setArguments(program.isEmpty() ? options
                                                 : QStringList{"--program", program} + options);
        // Without an environment of its own the child inherits this process's, and with it the
        // address of the private session bus.
        if (!environment.isEmpty())
            m_process.setProcessEnvironment(environment);
        m_process.start();
        // The bus name contains the process id, so it can be built only once the process runs. If
        // the start fails, m_pid stays 0 and waitUntilReceiving() reports it.
        if (m_process.waitForStarted(5000)) {
            m_pid = pid_t(m_process.processId());
            m_service = ControlBus::serviceNameOf(m_program, m_pid);
        }
    }

    // Leaves neither a process nor a bus name behind, because the next test or table row expects a
    // bus without receivers. The kill also ends a peer that is stopped by a signal or holds a
    // claim.
    ~Peer()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
        // The end of the process and the daemon dropping its name are separate events, so the
        // second needs a wait of its own.
        if (!m_program.isEmpty())
            waitUntilOnBus(m_service, false);
    }

    // Output read directly from the process is taken away from waitForLines(); a test should use
    // one way or the other for a given peer.
    QProcess &process() { return m_process; }
    pid_t pid() const { return m_pid; }
    // Kept from the start: the name stays known after the process has ended.
    QString service() const { return m_service; }

    // A peer that never started fails here at once instead of after the 10 s wait for a name that
    // cannot appear.
    bool waitUntilReceiving() { return m_pid != 0 && waitUntilOnBus(m_service, true); }

    // Every output line so far, waiting up to `timeoutMs` until `enough` holds for them.
    QStringList waitForLines(const std::function<bool(const QStringList &)> &enough,
                             int timeoutMs = 5000)
    {
        // One deadline covers all rounds of the loop, so output that trickles in cannot extend the
        // total wait.
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            m_output += QString::fromUtf8(m_process.readAllStandardOutput());
            QStringList lines = m_output.split(u'\n', Qt::SkipEmptyParts);
            // Also stops when the process has ended and nothing more can arrive. The caller then
            // gets the lines there are, whether or not `enough` holds, and has to check them
            // itself.
            if (enough(lines) || deadline.hasExpired()
                || !m_process.waitForReadyRead(int(deadline.remainingTime())))
                return m_output.split(u'\n', Qt::SkipEmptyParts);
        }
    }

    // `count` is the total since the peer started, not the number of new deliveries. On a time-out
    // the result is shorter than `count`, which the callers notice by comparing the names.
    std::vector<Delivery> waitForDeliveries(size_t count)
    {
        std::vector<Delivery> deliveries;
        waitForLines([&](const QStringList &lines) {
            // The predicate sees all lines again in each round. Without the clear, one line in the
            // first round and two in the second would give three deliveries.
            deliveries.clear();
            for (const QString &line : lines) {
                const QStringList words = line.split(u' ');
                // "delivered Msg_Tune 123" has three words and is taken; "failed Msg_Power
                // reaction to Msg_Power failed" has six and is passed over.
                if (words.size() == 3 && words[0] == QLatin1String("delivered"))
                    deliveries.push_back({words[1], words[2].toLongLong()});
            }
            return deliveries.size() >= count;
        });
        return deliveries;
    }

private:
    QString m_program;
    QProcess m_process;
    // 0 means that the process did not start.
    pid_t m_pid = 0;
    QString m_service;
    // Reading removes the text from the process, so it is kept here for later calls that need the
    // earlier lines as well.
    QString m_output;
};

QStringList namesOf(const std::vector<Delivery> &deliveries)
{
    QStringList names;
    for (const Delivery &delivery : deliveries)
        names.append(delivery.name);
    return names;
}

class ControlBusTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no message is broadcast on a bus
    // with other receivers.
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "no session bus: run under dbus-run-session";
        // The messages sent here would act on real terminals: only on a bus without any.
        // A connection of the test before may take a moment to leave it.
        const bool alone = QTest::qWaitFor([] { return controlReceivers().isEmpty(); }, 5000);
        ASSERT_TRUE(alone) << qPrintable(controlReceivers().join(' '))
                           << " on this bus: run under dbus-run-session";
    }
};

TEST_F(ControlBusTest, ExportsItsNameAndOnlyTheDeliverMethod)
{
    // Held by pointer so that the test can destroy the bus before its end and check that the name
    // goes with it.
    auto own = std::make_unique<ControlBus>("Quorvel_2_USB");
    ASSERT_TRUE(own->start()) << qPrintable(own->error());
    const QString ownService = own->serviceName();
    EXPECT_EQ(ownService, "com.norvane.ControlMessages.Quorvel_2_USB.p"
                              + QString::number(QCoreApplication::applicationPid()));
    // Served in place right away: a call through the daemon would wait for this thread.
    bool reacted = false;
    own->setReaction([&](const QString &) { return reacted = true; });
    // The sender counts itself: no peer runs yet, and the result is 1.
    EXPECT_EQ(own->broadcast("Msg_Display", 1s), 1);
    EXPECT_TRUE(reacted);

    Peer peer("Maldrin_USB");
    ASSERT_TRUE(peer.waitUntilReceiving());
    EXPECT_EQ(peer.service(),
              "com.norvane.ControlMessages.Maldrin_USB.p" + QString::number(peer.pid()));

    // This program's object answers through Qt's local delivery, the peer's over the bus.
    for (const QString &service : {ownService, peer.service()}) {
        SCOPED_TRACE(qPrintable(service));
        EXPECT_TRUE(isOnBus(service));
        // The proxy learns the methods of the object by introspection, so finding Deliver(QString)
        // below shows what a foreign caller would see.
        QDBusInterface object(service, ControlBus::kPath, ControlBus::kInterface);
        ASSERT_TRUE(object.isValid()) << qPrintable(object.lastError().message());
        EXPECT_GE(object.metaObject()->indexOfMethod("Deliver(QString)"), 0);

        const QDBusMessage introspection =
            QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
                service, ControlBus::kPath, "org.freedesktop.DBus.Introspectable", "Introspect"));
        ASSERT_EQ(introspection.type(), QDBusMessage::ReplyMessage);
        const QString xml = introspection.arguments().value(0).toString();
        // The XML also describes standard interfaces with methods of their own. Cutting from this
        // opening tag to the next closing tag limits the counts below to the control interface.
        const qsizetype begin = xml.indexOf(R"(<interface name="com.norvane.ControlMessages">)");
        ASSERT_GE(begin, 0) << qPrintable(xml);
        const QString control = xml.mid(begin, xml.indexOf("</interface>", begin) - begin);
        EXPECT_EQ(control.count("<method "), 1) << qPrintable(control);
        EXPECT_TRUE(control.contains(R"(<method name="Deliver">)")) << qPrintable(control);
        EXPECT_TRUE(control.contains(R"(<arg name="name" type="s" direction="in"/>)"))
            << qPrintable(control);
        EXPECT_FALSE(control.contains("<signal ")) << qPrintable(control);
        EXPECT_FALSE(control.contains("<property ")) << qPrintable(control);
    }

    own.reset();
    EXPECT_FALSE(isOnBus(ownService)) << "the name is given back";
}

TEST_F(ControlBusTest, StartRefusesWhatCannotBeExported)
{
    struct Row {
        const char *program;
        bool anotherBusStarted;
        const char *errorPart;
    };
    // In the order of the rows: a space, a leading digit, a dot, which would split the name into
    // two elements, and no name at all. The last name is valid, so that its start can fail only
    // for the path.
    const Row rows[] = {
        {"Quorvel 2 USB", false, "cannot be part of a bus name"},
        {"2nd_USB", false, "cannot be part of a bus name"},
        {"Quorvel.2", false, "cannot be part of a bus name"},
        {"", false, "cannot be part of a bus name"},
        // The connection has room for one object at the path.
        {"Maldrin_USB", true, "/ControlMessages is already exported"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.program);
        std::unique_ptr<ControlBus> first;
        if (row.anotherBusStarted) {
            // Uses a different program name from the row's, so the two buses compete for the
            // object path and not for a bus name.
            first = std::make_unique<ControlBus>("Quorvel_2_USB");
            ASSERT_TRUE(first->start());
        }
        ControlBus bus(row.program);
        EXPECT_FALSE(bus.start());
        EXPECT_TRUE(bus.error().contains(row.errorPart)) << qPrintable(bus.error());
        EXPECT_FALSE(isOnBus(bus.serviceName()));
        // The refused bus is still alive when the list is checked, so an empty list shows that its
        // failed start left no name behind.
        first.reset();
        EXPECT_EQ(controlReceivers(), QStringList());
    }
}

TEST_F(ControlBusTest, WithoutASessionBusNothingStartsOrIsClaimed)
{
    // Copies the real environment and replaces just the bus address, so the child otherwise runs
    // as usual. This process keeps its own working connection.
    QProcessEnvironment noBus = QProcessEnvironment::systemEnvironment();
    noBus.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    struct Row {
        QStringList options;
        int exitCode;
        const char *stdoutText;
        const char *stderrPart;
    };
    const Row rows[] = {
        {{"--program", "Quorvel_2_USB"}, 2, "", "No session bus"},
        {{"--claim", "com.norvane.Maldrin_USB.test_control_bus"}, 1, "refused\n", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(qPrintable(row.options.join(' ')));
        Peer peer({}, row.options, noBus);
        ASSERT_TRUE(peer.process().waitForFinished(10000));
        EXPECT_EQ(peer.process().exitCode(), row.exitCode);
        EXPECT_EQ(peer.process().readAllStandardOutput(), row.stdoutText);
        EXPECT_TRUE(peer.process().readAllStandardError().contains(row.stderrPart));
    }
}

TEST_F(ControlBusTest, BroadcastCallsEveryReceiverInNameOrderAndWaitsForEachReaction)
{
    // Each peer sleeps this long per reaction. Two peers called one after the other for three
    // messages take at least 2 * 3 * 150 = 900 ms.
    constexpr qint64 kReactionMs = 150;
    Recorder recorder;
    ControlBus own("Quorvel_2_USB");
    own.setReaction(recorder.reaction());
    ASSERT_TRUE(own.start()) << qPrintable(own.error());
    const QStringList slow = {"--sleep-ms", QString::number(kReactionMs)};
    Peer console("Maldrin_USB", slow);
    Peer terminal("Quorvel_2_USB", slow);
    ASSERT_TRUE(console.waitUntilReceiving());
    ASSERT_TRUE(terminal.waitUntilReceiving());

    const QStringList messages = {"Msg_Operate", "Msg_Power", "Msg_Terminate"};
    std::vector<std::pair<qint64, qint64>> spans; // each broadcast's start and return
    for (const QString &message : messages) {
        const qint64 start = steadyNs();
        // Three answers: this process and the two peers.
        EXPECT_EQ(own.broadcast(message), 3) << qPrintable(message);
        spans.emplace_back(start, steadyNs());
    }
    // A receiver that ends on "Msg_Terminate" has still answered it.
    for (Peer *peer : {&console, &terminal}) {
        ASSERT_TRUE(peer->process().waitForFinished(5000));
        EXPECT_EQ(peer->process().exitCode(), 0);
    }

    // Keyed by bus name, which sorts as text. Maldrin_USB comes before Quorvel_2_USB, while this
    // process and `terminal` differ only in the process id, so either may come first.
    std::map<QString, std::vector<Delivery>> byService = {
        {own.serviceName(), recorder.deliveries},
        {console.service(), console.waitForDeliveries(messages.size())},
        {terminal.service(), terminal.waitForDeliveries(messages.size())},
    };
    EXPECT_TRUE(recorder.onMainThreadOnly);
    // Fatal, because the loop below indexes each list by message and needs all three entries.
    for (const auto &[service, deliveries] : byService)
        ASSERT_EQ(namesOf(deliveries), messages) << qPrintable(service);

    // std::map walks the services in name order, the order of the calls.
    for (size_t m = 0; m < spans.size(); ++m) {
        SCOPED_TRACE(qPrintable(messages[m]));
        // The first receiver is compared with the start of the broadcast, each later one with the
        // reaction before it.
        qint64 previousEnd = spans[m].first;
        QString previous;
        for (const auto &[service, deliveries] : byService) {
            const qint64 end = deliveries[m].endNs;
            EXPECT_GT(end, previousEnd) << qPrintable(service + " reacted before " + previous);
            // A slow peer started only after the one before it had answered.
            if (service != own.serviceName() && !previous.isEmpty()) {
                // If the receiver before ended at 1000 ms, a slow peer called after that answer
                // cannot end before 1150 ms. Overlapping calls would give a smaller gap. This
                // process is left out because its reaction does not sleep.
                EXPECT_GE(end - previousEnd, kReactionMs * kNsPerMs) << qPrintable(service);
            }
            previousEnd = end;
            previous = service;
        }
        EXPECT_LT(previousEnd, spans[m].second) << "the broadcast returned before a reaction";
    }
}

TEST_F(ControlBusTest, StoppedReceiverDelaysTheBroadcastByTheTimeoutOnly)
{
    constexpr auto kTimeout = 300ms;
    Recorder recorder;
    ControlBus own("Quorvel_2_USB");
    own.setReaction(recorder.reaction());
    ASSERT_TRUE(own.start());
    Peer stopped("Maldrin_USB"); // called first: its name sorts before the others
    Peer live("Quorvel_2_USB");
    ASSERT_TRUE(stopped.waitUntilReceiving());
    ASSERT_TRUE(live.waitUntilReceiving());
    // The live peer has to come later in the order; only then does its delivery show that the
    // broadcast went on after the time-out.
    ASSERT_LT(stopped.service(), live.service());

    // A stopped process keeps its connection and its bus name, so it is still called and no error
    // arrives. Only the time-out can end the wait.
    ASSERT_EQ(::kill(stopped.pid(), SIGSTOP), 0);
    const auto start = std::chrono::steady_clock::now();
    const int answered = own.broadcast("Msg_Tune", kTimeout);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ::kill(stopped.pid(), SIGCONT);

    // This process and the live peer; the stopped one gave no answer in time.
    EXPECT_EQ(answered, 2);
    // Allows 50 ms of tolerance, so anything from 250 ms on counts as having waited.
    EXPECT_GE(elapsed, kTimeout - 50ms) << "the stopped receiver was not waited for";
    EXPECT_LT(elapsed, 2s) << "the default time-out was used, not the one given";
    EXPECT_EQ(namesOf(live.waitForDeliveries(1)), QStringList{"Msg_Tune"});
    EXPECT_EQ(namesOf(recorder.deliveries), QStringList{"Msg_Tune"});
}

TEST_F(ControlBusTest, ReceiverThatEndsInItsReactionIsSkipped)
{
    Recorder recorder;
    ControlBus own("Quorvel_2_USB");
    own.setReaction(recorder.reaction());
    ASSERT_TRUE(own.start());
    // The helper exits inside the reaction, so its connection closes with the call still
    // unanswered.
    Peer ending("Maldrin_USB", {"--exit-on", "Msg_Off"});
    Peer live("Quorvel_2_USB");
    ASSERT_TRUE(ending.waitUntilReceiving());
    ASSERT_TRUE(live.waitUntilReceiving());
    ASSERT_LT(ending.service(), live.service());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(own.broadcast("Msg_Off"), 2);
    // The bus reports the vanished receiver at once; the time-out is 5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(ending.process().waitForFinished(5000));
    EXPECT_EQ(namesOf(live.waitForDeliveries(1)), QStringList{"Msg_Off"});
    EXPECT_EQ(namesOf(recorder.deliveries), QStringList{"Msg_Off"});
}

TEST_F(ControlBusTest, ReceiverGoneAfterTheListingIsSkipped)
{
    Recorder recorder;
    ControlBus own("Maldrin_USB"); // sorts first, so it reacts before the peers are called
    own.setReaction(recorder.reaction());
    ASSERT_TRUE(own.start());
    Peer a("Quorvel_2_USB");
    Peer b("Quorvel_2_USB");
    ASSERT_TRUE(a.waitUntilReceiving());
    ASSERT_TRUE(b.waitUntilReceiving());
    // Both peers run the same program, so their process ids decide the order, compared as text:
    // "p1000" sorts before "p999". The one called first is killed, which leaves a receiver after
    // it to prove that the broadcast continues.
    Peer &gone = a.service() < b.service() ? a : b;
    Peer &next = a.service() < b.service() ? b : a;
    bool goneBeforeItsCall = false;
    // Runs inside the broadcast, during this process's own reaction. It returns only after the
    // daemon has dropped the name or the wait has run out, and the flag tells which.
    recorder.extra = [&](const QString &) {
        ::kill(gone.pid(), SIGKILL);
        gone.process().waitForFinished(5000);
        goneBeforeItsCall = waitUntilOnBus(gone.service(), false);
    };

    EXPECT_EQ(own.broadcast("Msg_Display"), 2);
    EXPECT_TRUE(goneBeforeItsCall);
    EXPECT_EQ(namesOf(next.waitForDeliveries(1)), QStringList{"Msg_Display"});
}

TEST_F(ControlBusTest, ThrowingReactionStillAnswersAndIsReportedAfterwards)
{
    struct Row {
        const char *kind;
        std::function<void()> raise;
        const char *what;
    };
    // The second row throws an int, which has no what(), so a fixed text is reported in its place.
    const Row rows[] = {
        {"std::exception", [] { throw std::runtime_error("no link"); }, "no link"},
        {"anything else", [] { throw 42; }, "Unknown exception"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.kind);
        Recorder recorder;
        // Throws for Msg_Power only, so that the later Msg_Tune can show the same reaction working
        // again.
        recorder.extra = [&](const QString &name) {
            if (name == QLatin1String("Msg_Power"))
                row.raise();
        };
        ControlBus own("Quorvel_2_USB");
        own.setReaction(recorder.reaction());
        QSignalSpy failures(&own, &ControlBus::reactionFailed);
        ASSERT_TRUE(own.start());
        Peer peer("Quorvel_2_USB", {"--throw-on", "Msg_Power"});
        ASSERT_TRUE(peer.waitUntilReceiving());

        // A reaction that throws still counts as an answer, both in this process and in the peer.
        EXPECT_EQ(own.broadcast("Msg_Power", 2s), 2);
        EXPECT_EQ(failures.count(), 0) << "reported while the broadcast was still running";
        // The signal arrives only once the event loop runs, which this wait does.
        ASSERT_TRUE(QTest::qWaitFor([&] { return failures.count() == 1; }, 5000));
        EXPECT_EQ(failures[0], (QVariantList{"Msg_Power", row.what}));
        const QStringList peerLines =
            peer.waitForLines([](const QStringList &lines) { return !lines.isEmpty(); });
        EXPECT_EQ(peerLines, QStringList{"failed Msg_Power reaction to Msg_Power failed"});

        // Both programs are still there and react to the next message.
        EXPECT_EQ(own.broadcast("Msg_Tune", 2s), 2);
        // Msg_Power is missing because the hook threw before the delivery was recorded.
        EXPECT_EQ(namesOf(recorder.deliveries), QStringList{"Msg_Tune"});
        EXPECT_EQ(namesOf(peer.waitForDeliveries(1)), QStringList{"Msg_Tune"});
    }
}

TEST_F(ControlBusTest, CallFromAnotherConnectionRunsTheReactionOnTheMainThreadBeforeTheReply)
{
    Recorder recorder;
    // Makes the order measurable: a reply sent before the reaction had ended would carry a clearly
    // earlier time than endNs.
    recorder.extra = [](const QString &) { std::this_thread::sleep_for(100ms); };
    ControlBus own("Quorvel_2_USB");
    own.setReaction(recorder.reaction());
    ASSERT_TRUE(own.start());

    // Only this flag is read while the thread runs. The reply's type and time are plain variables,
    // read after the join.
    std::atomic<bool> done = false;
    QDBusMessage::MessageType replyType = QDBusMessage::InvalidMessage;
    qint64 replyNs = 0;
    // The call needs a thread and a connection of its own: it blocks its thread until the reply,
    // while the main thread has to stay free to run the reaction.
    std::thread caller([&] {
        QDBusConnection connection =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "caller");
        QDBusMessage call = QDBusMessage::createMethodCall(own.serviceName(), ControlBus::kPath,
                                                           ControlBus::kInterface, "Deliver");
        call << QStringLiteral("Msg_CallSign");
        replyType = connection.call(call, QDBus::Block, 5000).type();
        replyNs = steadyNs();
        done = true;
    });
    // Serves the call by running the event loop; joining right away would block the thread that
    // has to react. The 10 s exceed the call's own 5 s time-out, so the caller can finish even
    // without a reply.
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 10000);
    caller.join();
    QDBusConnection::disconnectFromBus("caller");

    // Checked only after the join, because leaving the test with a joinable std::thread would
    // terminate the program.
    ASSERT_TRUE(finished);
    EXPECT_EQ(replyType, QDBusMessage::ReplyMessage);
    ASSERT_EQ(namesOf(recorder.deliveries), QStringList{"Msg_CallSign"});
    EXPECT_TRUE(recorder.onMainThreadOnly);
    EXPECT_LT(recorder.deliveries[0].endNs, replyNs);
}

TEST_F(ControlBusTest, OnlyNamesWithThePrefixAreCalled)
{
    struct Row {
        const char *service;
        int calls;
    };
    // A receiver's name has to start with the prefix and go on with a dot and a further element.
    // The other rows lack that element, continue without the dot, differ in the prefix or have it
    // in the middle.
    const Row rows[] = {
        {"com.norvane.ControlMessages.Decoy", 1},
        {"com.norvane.ControlMessages", 0},
        {"com.norvane.ControlMessagesX.Quorvel_2_USB", 0},
        {"com.norvane.Other.Quorvel_2_USB", 0},
        {"org.example.com.norvane.ControlMessages.Quorvel_2_USB", 0},
    };
    // Their calls are served on a thread of their own, so that a wrong call would be
    // counted instead of waiting on the blocked main thread.
    QThread decoyThread;
    decoyThread.start();
    std::vector<std::unique_ptr<Decoy>> decoys;
    QStringList connections;
    // Declared after the thread and the decoys, so it runs before they are destroyed. It cuts the
    // connections first, then stops the thread, so no call can reach a deleted decoy and the
    // QThread is not destroyed while running.
    const auto cleanUp = qScopeGuard([&] {
        for (const QString &name : connections)
            QDBusConnection::disconnectFromBus(name);
        decoyThread.quit();
        decoyThread.wait();
    });
    for (const Row &row : rows) {
        // Gives decoy0 to decoy4. Each decoy needs its own connection because all of them use the
        // same object path.
        connections.append(QStringLiteral("decoy%1").arg(connections.size()));
        QDBusConnection connection =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, connections.back());
        auto &decoy = decoys.emplace_back(std::make_unique<Decoy>());
        // Done before the object is registered, so that its calls are served on the decoy thread
        // from the first one on.
        decoy->moveToThread(&decoyThread);
        ASSERT_TRUE(connection.registerObject(ControlBus::kPath, decoy.get(),
                                              QDBusConnection::ExportScriptableSlots));
        ASSERT_TRUE(connection.registerService(row.service)) << row.service;
    }
    Recorder recorder;
    ControlBus own("Quorvel_2_USB");
    own.setReaction(recorder.reaction());
    ASSERT_TRUE(own.start());

    // This process and the first decoy.
    EXPECT_EQ(own.broadcast("Msg_Input", 2s), 2);
    EXPECT_EQ(namesOf(recorder.deliveries), QStringList{"Msg_Input"});
    for (size_t i = 0; i < decoys.size(); ++i)
        EXPECT_EQ(decoys[i]->calls.load(), rows[i].calls) << rows[i].service;
}

TEST_F(ControlBusTest, ClaimedNameIsRefusedToAnotherProcessUntilReleased)
{
    // Lies outside the prefix of the control receivers, so holding it does not disturb the check
    // in SetUp.
    const QString name = QStringLiteral("com.norvane.Maldrin_USB.test_control_bus");
    const auto firstLine = [](const QStringList &lines) { return !lines.isEmpty(); };

    // This process holds it: a second start is refused.
    ASSERT_TRUE(claimBusName(name));
    {
        Peer second({}, {"--claim", name});
        ASSERT_TRUE(second.process().waitForFinished(10000));
        EXPECT_EQ(second.process().exitCode(), 1);
        EXPECT_EQ(second.waitForLines(firstLine), QStringList{"refused"});
    }
    // Gives the name back explicitly, because this process goes on running and would otherwise
    // keep it from the next claimant.
    ASSERT_TRUE(QDBusConnection::sessionBus().unregisterService(name));

    // Another process holds it: this one is refused until that one has ended.
    Peer first({}, {"--claim", name});
    // The helper prints this after its claim has succeeded, so the attempt below cannot come too
    // early and win the name.
    ASSERT_EQ(first.waitForLines(firstLine), QStringList{"claimed"});
    EXPECT_FALSE(claimBusName(name));
    // The helper is blocked reading its standard input; closing it lets the helper return and
    // exit.
    first.process().closeWriteChannel();
    ASSERT_TRUE(first.process().waitForFinished(5000));
    ASSERT_TRUE(waitUntilOnBus(name, false));
    EXPECT_TRUE(claimBusName(name));
    // Released so that nothing later in this process finds the name still taken.
    QDBusConnection::sessionBus().unregisterService(name);
}

} // namespace

#include "test_control_bus.moc"
