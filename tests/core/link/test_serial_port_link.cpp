// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The serial-port back end against a sysfs tree built in a temporary folder,
// with pseudo-terminals standing in for the FTDI ports.
#include "core/link/serial/serial_port_link.h"
#include "support/fake_sysfs.h"

#include "support/diagnostics_capture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// The far end of a port: the pty master.
class Pty
{
public:
    // The pty is ready for use only after grantpt and unlockpt, because a slave cannot be opened
    // while it is still locked. The name is taken last and kept for the tests to put behind a fake
    // device node.
    Pty()
    {
        // O_NOCTTY keeps the pty from becoming the test process's controlling terminal, so that a
        // later hang-up on it does not signal the whole process.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(m_master, 0);
        ::grantpt(m_master);
        ::unlockpt(m_master);
        // ptsname returns a buffer that the next call may overwrite. Copying it into a string lets
        // two Pty objects exist at once, as the open test needs.
        m_slave = ::ptsname(m_master);
    }
    ~Pty() { CloseMaster(); }

    const std::string &SlavePath() const { return m_slave; }
    int Master() const { return m_master; }
    // Closing the master hangs up the slave, which is how a test plays an unplugged device. The -1
    // makes a second call harmless, so the destructor may follow an explicit close without closing
    // a number that has since been reused.
    void CloseMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }
    // A short write counts as a failure. ASSERT only returns from this function, so the calling
    // test carries on after it.
    void send(const Bytes &bytes) const
    {
        ASSERT_EQ(::write(m_master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Whatever arrives until `count` bytes are in or `limit` has passed.
    Bytes Receive(std::size_t count, std::chrono::milliseconds limit = 3000ms) const
    {
        Bytes got;
        const auto deadline = Clock::now() + limit;
        // Polling in slices of 20 ms lets the deadline be checked even when nothing arrives. The
        // result may be shorter than `count`, so callers compare size or content.
        while (got.size() < count && Clock::now() < deadline) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            std::uint8_t buffer[512];
            // The read is capped at what is still wanted, so the result never exceeds `count`: for
            // 600 bytes the first read takes at most 512, and after a full one the next takes at
            // most 88. A caller that wants to notice surplus bytes has to ask for more than it
            // expects.
            const ssize_t n = ::read(m_master, buffer, std::min(sizeof buffer, count - got.size()));
            if (n <= 0)
                break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

private:
    int m_master = -1;
    std::string m_slave;
};

// The cast cuts off fractions, so 299.9 ms counts as 299.
long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Both strings are longer than what the listing gives back: the serial of 19 characters is
// expected as its first 15, "A100LONGSERIAL1", and the text of 70 as 63.
const FakeUsbDevice kLongSerialFtx{
    "ttyUSB2", "2-1.4", "0403", "6015", "1000", "A100LONGSERIAL12345", std::string(70, 'x'),
    "2",       "1.4"};
const FakeUsbDevice kFt232r{"ttyUSB3", "1-2", "0403", "6001", "0600", "B200", "FT232R USB UART"};
const FakeUsbDevice kOtherVendor{"ttyUSB0", "1-3", "10c4", "ea60", "0100", "A000", "CP2102"};
// The two ports of one chip share the serial "D300", and the listing tells them apart by an added
// A or B. Their tty numbers run against their port order.
const FakeUsbDevice kDualPortA{"ttyUSB5",    "1-4", "0403", "6010", "0700", "D300",
                               "Dual RS232", "1",   "4",    2,      0};
const FakeUsbDevice kDualPortB{"ttyUSB4",    "1-4", "0403", "6010", "0700", "D300",
                               "Dual RS232", "1",   "4",    2,      1};
// Two bridges sharing a serial string, as cheap copies do: the tty number decides.
const FakeUsbDevice kCopyOn10{"ttyUSB10", "1-5", "0403", "6001", "0600", "C250", "copy", "1", "5"};
// The number has to be compared as a number: as text, "ttyUSB10" would sort before "ttyUSB9".
// Sorting by USB location would give the wrong order too, as 1-5 comes before 1-6.
const FakeUsbDevice kCopyOn9{"ttyUSB9", "1-6", "0403", "6001", "0600", "C250", "copy", "1", "6"};

} // namespace

TEST(UsbLinkDevices, ListsFtdiPortsInSerialOrderWithDetails)
{
    FakeSysfs sysfs;
    // The devices go in unsorted, so the expected order cannot come from the order in which they
    // were added.
    for (const auto &d :
         {kDualPortB, kCopyOn10, kFt232r, kOtherVendor, kLongSerialFtx, kCopyOn9, kDualPortA})
        sysfs.add(d);
    SerialPortLink link(sysfs.Paths());

    std::uint32_t count = 0;
    ASSERT_EQ(link.createDeviceInfoList(count), FT_OK);
    ASSERT_EQ(count, 6u); // the other maker's bridge and the console are left out

    struct Row {
        const char *serial;
        std::uint32_t type, id, location;
        std::string text;
    };
    // The id is the vendor in the upper half and the product in the lower: 0403 and 6015 give
    // 0x04036015. The location has the bus in its top byte and then one hex digit for each port on
    // the way: bus 2, ports 1.4 give 0x02140000, and bus 1, port 2 gives 0x01200000.
    const Row rows[] = {
        {"A100LONGSERIAL1", 9, 0x04036015, 0x02140000, std::string(63, 'x')},
        {"B200", 5, 0x04036001, 0x01200000, "FT232R USB UART"},
        {"C250", 5, 0x04036001, 0x01600000, "copy"}, // ttyUSB9
        {"C250", 5, 0x04036001, 0x01500000, "copy"}, // ttyUSB10
        {"D300A", 6, 0x04036010, 0x01400000, "Dual RS232"},
        {"D300B", 6, 0x04036010, 0x01400000, "Dual RS232"},
    };
    // One object serves all rows, so a field that a call failed to fill would still hold the
    // previous row's value and show up as a mismatch.
    DeviceInfo info;
    for (std::uint32_t i = 0; i < count; ++i) {
        ASSERT_EQ(link.deviceInfoDetail(i, info), FT_OK) << i;
        EXPECT_EQ(info.flags, 0u) << i;
        EXPECT_EQ(info.serialNumber, rows[i].serial) << i;
        EXPECT_EQ(info.type, rows[i].type) << i;
        EXPECT_EQ(info.id, rows[i].id) << i;
        EXPECT_EQ(info.location, rows[i].location) << i;
        EXPECT_EQ(info.description, rows[i].text) << i;
    }
    // Indexes run from 0 to count - 1, so 6 is the first one past the end.
    EXPECT_EQ(link.deviceInfoDetail(6, info), FT_DEVICE_NOT_FOUND);

    // The real binaries find the same tree through the environment.
    ::setenv("QUORVEL_SYSFS_ROOT", sysfs.Paths().sysfsRoot.c_str(), 1);
    ::setenv("QUORVEL_DEV_ROOT", sysfs.Paths().devRoot.c_str(), 1);
    // The variables are gone again before the list is built, so the constructor has to be what
    // reads them. Unsetting them also keeps them from reaching later tests in this process.
    SerialPortLink fromEnvironment;
    ::unsetenv("QUORVEL_SYSFS_ROOT");
    ::unsetenv("QUORVEL_DEV_ROOT");
    ASSERT_EQ(fromEnvironment.createDeviceInfoList(count), FT_OK);
    EXPECT_EQ(count, 6u);
}

TEST(UsbLinkDevices, OpensByIndexOrSerialAndReportsMissingDevices)
{
    FakeSysfs sysfs;
    for (const auto &d : {kFt232r, kOtherVendor, kLongSerialFtx})
        sysfs.add(d);
    Pty first, second;
    sysfs.SetNode("ttyUSB2", first.SlavePath());
    sysfs.SetNode("ttyUSB3", second.SlavePath());
    // The other maker's node leads to a working pty as well, so its refusal below must come from
    // the lookup and not from a port that cannot be opened.
    sysfs.SetNode("ttyUSB0", second.SlavePath());
    const std::string dev = sysfs.Paths().devRoot + "/";

    // Without a serial string the case opens by index.
    struct Case {
        // `what` only labels failures. A null `serial` selects opening by index, while an empty
        // one still goes through the serial lookup and must find nothing. An empty `tty` means
        // that no path is expected.
        const char *what;
        int index;
        const char *serial;
        FT_STATUS status;
        const char *tty;
    };
    const Case cases[] = {
        {"index 0", 0, nullptr, FT_OK, "ttyUSB2"},
        {"index 1", 1, nullptr, FT_OK, "ttyUSB3"},
        {"index past the end", 2, nullptr, FT_DEVICE_NOT_FOUND, ""},
        {"negative index", -1, nullptr, FT_DEVICE_NOT_FOUND, ""},
        {"serial", 0, "B200", FT_OK, "ttyUSB3"},
        {"serial as listed", 0, "A100LONGSERIAL1", FT_OK, "ttyUSB2"},
        {"full long serial", 0, "A100LONGSERIAL12345", FT_OK, "ttyUSB2"},
        {"unknown serial", 0, "ZZ99", FT_DEVICE_NOT_FOUND, ""},
        {"other maker's serial", 0, "A000", FT_DEVICE_NOT_FOUND, ""},
        {"empty serial", 0, "", FT_DEVICE_NOT_FOUND, ""},
    };
    for (const auto &c : cases) {
        // Each case gets its own link, and its destructor has to release the port: ttyUSB2 is
        // opened by three cases in turn, and a port still held would refuse the next one.
        SerialPortLink link(sysfs.Paths());
        EXPECT_EQ(c.serial ? link.openBySerialNumber(c.serial) : link.open(c.index), c.status)
            << c.what;
        EXPECT_EQ(link.isOpen(), c.status == FT_OK) << c.what;
        EXPECT_EQ(link.openDevicePath(), *c.tty ? dev + c.tty : "") << c.what;
    }

    // Listed in sysfs, but the node is gone or is no tty.
    SerialPortLink link(sysfs.Paths());
    // The two failures have different codes: a missing node counts as no device, while a node that
    // opens but is no terminal counts as a device that could not be opened.
    fs::remove(sysfs.Root() / "dev/ttyUSB3");
    EXPECT_EQ(link.openBySerialNumber("B200"), FT_DEVICE_NOT_FOUND);
    FakeSysfs::Write(sysfs.Root() / "dev/ttyUSB3", "plain file");
    EXPECT_EQ(link.openBySerialNumber("B200"), FT_DEVICE_NOT_OPENED);

    // The open device is flagged in the list.
    ASSERT_EQ(link.open(0), FT_OK);
    // The list is built after the open so that it can show the flag. Index 0 is the open ttyUSB2,
    // since "A100..." sorts before "B200". Index 1 is still listed although its node is now a
    // plain file, because the list comes from sysfs.
    std::uint32_t count = 0;
    link.createDeviceInfoList(count);
    DeviceInfo info;
    ASSERT_EQ(link.deviceInfoDetail(0, info), FT_OK);
    EXPECT_EQ(info.flags, 1u);
    ASSERT_EQ(link.deviceInfoDetail(1, info), FT_OK);
    EXPECT_EQ(info.flags, 0u);
}

// What a user reporting a fault is asked for: which port was opened, and why none was.
TEST(UsbLinkDevices, TraceNamesThePortOpenedAndWhyNoneWas)
{
    FakeSysfs sysfs;
    sysfs.add(kFt232r);
    Pty port;
    sysfs.SetNode("ttyUSB3", port.SlavePath());
    const std::string node = sysfs.Paths().devRoot + "/ttyUSB3";
    // Capturing starts before the link exists, so that nothing it reports is missed.
    DiagnosticsCapture capture;
    SerialPortLink link(sysfs.Paths());
    ASSERT_EQ(link.open(0), FT_OK);
    ASSERT_EQ(link.close(), FT_OK);
    EXPECT_EQ(link.open(1), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(link.openBySerialNumber("ZZ99"), FT_DEVICE_NOT_FOUND);
    // The device stays listed in sysfs, so index 0 is still found and the failure comes from
    // opening the node. That is why the trace is expected to hold the system's error text and
    // number.
    fs::remove(sysfs.Root() / "dev/ttyUSB3");
    EXPECT_EQ(link.open(0), FT_DEVICE_NOT_FOUND);

    const std::string trace = capture.text(DiagnosticCategory::Link);
    // The braces need a single element type, so the bare literal is wrapped in std::string to
    // match the joined ones. Each text is looked for in the whole trace; their order is not
    // checked.
    for (const std::string &expected : {
             "opened " + node + " (serial \"B200\", USB 0403:6001, \"FT232R USB UART\")",
             "no FTDI device at index 1: 1 found under " + sysfs.Paths().sysfsRoot,
             std::string("no FTDI device with the serial string \"ZZ99\""),
             "cannot open " + node + " (serial \"B200\"): No such file or directory (errno 2)",
         })
        EXPECT_NE(trace.find(expected), std::string::npos) << expected << "\n" << trace;
}

// An open port on a pty, configured the way the connect procedure does it.
class UsbLinkPort : public ::testing::Test
{
protected:
    // A failed ASSERT here keeps the test body from running on a closed port. The time-outs of 300
    // ms are what the lower bounds of 250 ms in the read tests rely on, unless a test sets its
    // own.
    void SetUp() override
    {
        m_sysfs.add(kFt232r);
        m_sysfs.SetNode(kFt232r.tty, m_pty.SlavePath());
        ASSERT_EQ(m_link.open(0), FT_OK);
        ASSERT_EQ(m_link.setBaudRate(115200), FT_OK);
        ASSERT_EQ(m_link.setTimeouts(300, 300), FT_OK);
    }

    termios LineSettings() const
    {
        termios tio{};
        // On a pty master this reports the slave's settings, the ones the link made.
        EXPECT_EQ(::tcgetattr(m_pty.Master(), &tio), 0);
        return tio;
    }

    // The order of these members matters. The link's initialiser uses the sysfs tree, so the tree
    // must come first, and since destruction runs backwards the link closes its port while the pty
    // and the tree still exist.
    FakeSysfs m_sysfs;
    Pty m_pty;
    SerialPortLink m_link{m_sysfs.Paths()};
};

TEST_F(UsbLinkPort, ConfiguresARawLineAndLowersTheLatencyTimer)
{
    EXPECT_EQ(m_link.minimiseLatency(10000), FT_OK);
    EXPECT_EQ(m_sysfs.LatencyTimer(kFt232r.tty), "1");
    EXPECT_EQ(m_link.resetDevice(), FT_OK);
    EXPECT_EQ(m_link.setDataCharacteristics(FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE), FT_OK);
    EXPECT_EQ(m_link.setFlowControl(FT_FLOW_NONE, 0, 0), FT_OK);
    EXPECT_EQ(m_link.setTimeouts(1200, 1200), FT_OK);

    termios tio = LineSettings();
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B115200));
    // Masking first and comparing with CS8 alone checks four things at once: 8 data bits, one stop
    // bit, no parity and no hardware flow control.
    EXPECT_EQ(tio.c_cflag & (CSIZE | CSTOPB | PARENB | CRTSCTS), tcflag_t(CS8));
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD | HUPCL), tcflag_t(CLOCAL | CREAD | HUPCL));
    // With any of these flags left on, the line would alter or swallow frame bytes: ICRNL turns
    // 0x0D into 0x0A, ISTRIP cuts 0xAA down to 0x2A, and IXON takes 0x11 and 0x13 for itself.
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);

    struct Refused {
        const char *what;
        std::function<FT_STATUS()> call;
        FT_STATUS status;
    };
    // The stop bits are codes and not a count: 0 means one stop bit and 2 means two, so 1 is
    // refused. DTR/DSR gets a status of its own, which tells a mode that is known but not offered
    // from a value that means nothing.
    const Refused refused[] = {
        {"baud 12345", [&] { return m_link.setBaudRate(12345); }, FT_INVALID_BAUD_RATE},
        {"baud 0", [&] { return m_link.setBaudRate(0); }, FT_INVALID_BAUD_RATE},
        {"9 data bits", [&] { return m_link.setDataCharacteristics(9, 0, 0); },
         FT_INVALID_PARAMETER},
        {"stop bits 1", [&] { return m_link.setDataCharacteristics(8, 1, 0); },
         FT_INVALID_PARAMETER},
        {"parity 5", [&] { return m_link.setDataCharacteristics(8, 0, 5); }, FT_INVALID_PARAMETER},
        {"DTR/DSR flow", [&] { return m_link.setFlowControl(0x0200, 0, 0); }, FT_NOT_SUPPORTED},
        {"unknown flow", [&] { return m_link.setFlowControl(0x0800, 0, 0); }, FT_INVALID_PARAMETER},
    };
    for (const auto &r : refused)
        EXPECT_EQ(r.call(), r.status) << r.what;
    tio = LineSettings(); // a refused call leaves the line as it was
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B115200));
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));

    struct Other {
        const char *what;
        std::function<FT_STATUS()> call;
        // Only bits in the masks are compared. Where `imask` is 0 the check of the input flags
        // becomes 0 == 0, which leaves them out of that case.
        tcflag_t mask, cflag, imask, iflag;
    };
    // The cases run one after another on the same port, so each starts from the settings the last
    // one left. XON/XOFF follows RTS/CTS and expects CRTSCTS to be cleared, which shows that
    // choosing one kind of flow control switches the other off.
    const Other others[] = {
        // A pty keeps 8 bits and no parity whatever it is told; the rest shows.
        {"2 stop bits", [&] { return m_link.setDataCharacteristics(8, 2, 0); }, CSTOPB, CSTOPB, 0,
         0},
        {"mark parity", [&] { return m_link.setDataCharacteristics(8, 0, 3); }, PARODD | CMSPAR,
         PARODD | CMSPAR, 0, 0},
        {"RTS/CTS", [&] { return m_link.setFlowControl(0x0100, 0, 0); }, CRTSCTS, CRTSCTS,
         IXON | IXOFF, 0},
        {"XON/XOFF", [&] { return m_link.setFlowControl(0x0400, 0x11, 0x13); }, CRTSCTS, 0,
         IXON | IXOFF, IXON | IXOFF},
        {"baud 9600", [&] { return m_link.setBaudRate(9600); }, CBAUD, B9600, 0, 0},
    };
    for (const auto &o : others) {
        ASSERT_EQ(o.call(), FT_OK) << o.what;
        tio = LineSettings();
        EXPECT_EQ(tio.c_cflag & o.mask, o.cflag) << o.what;
        EXPECT_EQ(tio.c_iflag & o.imask, o.iflag) << o.what;
    }

    // A port without latency timer or serial flags (this pty) still connects.
    m_sysfs.RemoveLatencyTimers();
    // The link is still open here, so opening it again must not be refused because of its own hold
    // on the port.
    ASSERT_EQ(m_link.open(0), FT_OK);
    EXPECT_EQ(m_link.minimiseLatency(10000), FT_OK);
}

TEST_F(UsbLinkPort, ModemLineCallsReportThatAPtyHasNoLines)
{
    const std::function<FT_STATUS()> calls[] = {
        [&] { return m_link.setDtr(); }, [&] { return m_link.clearDtr(); },
        [&] { return m_link.setRts(); }, [&] { return m_link.clearRts(); }};
    // Any failure status will do, but the port must stay open after it: a line that cannot be
    // switched does not end the connection.
    for (const auto &call : calls)
        EXPECT_NE(call(), FT_OK);
    EXPECT_TRUE(m_link.isOpen());
}

TEST_F(UsbLinkPort, MovesEveryByteValueUnchangedBothWays)
{
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[std::size_t(i)] = std::uint8_t(i);
    std::uint32_t written = 0;
    ASSERT_EQ(m_link.write(all.data(), std::uint32_t(all.size()), written), FT_OK);
    EXPECT_EQ(written, all.size());
    // Asking for one byte more than was written makes Receive wait out its 300 ms, so an added
    // byte, such as a carriage return put before a 0x0A, would be seen.
    EXPECT_EQ(m_pty.Receive(all.size() + 1, 300ms), all);

    m_pty.send(all);
    Bytes got(all.size());
    std::uint32_t count = 0;
    ASSERT_EQ(m_link.read(got.data(), std::uint32_t(got.size()), count), FT_OK);
    EXPECT_EQ(count, all.size());
    EXPECT_EQ(got, all);
}

TEST_F(UsbLinkPort, ReadWaitsForTheTimeOutAndReportsWhatArrived)
{
    m_pty.send({0xAA, 0xAA, 0xAA});
    std::uint8_t buffer[10] = {};
    // The odd starting value shows that the count is really set by the call, here and when nothing
    // arrives.
    std::uint32_t got = 99;
    auto start = Clock::now();
    // Running out of time is not an error: the status is FT_OK and only the count, 3 of 10, tells
    // that the read came up short. Callers must therefore look at the count.
    ASSERT_EQ(m_link.read(buffer, sizeof buffer, got), FT_OK);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(buffer[2], 0xAA);
    EXPECT_GE(MillisecondsSince(start), 250);
    EXPECT_LT(MillisecondsSince(start), 3000);

    start = Clock::now();
    ASSERT_EQ(m_link.read(buffer, sizeof buffer, got), FT_OK);
    EXPECT_EQ(got, 0u);
    EXPECT_GE(MillisecondsSince(start), 250);
}

TEST_F(UsbLinkPort, ReadCompletesFromPiecesArrivingApart)
{
    // The long read time-out leaves a clear gap between a read that ends when its sixth byte
    // arrives, after about 150 ms, and one that waits to the end.
    ASSERT_EQ(m_link.setTimeouts(2500, 300), FT_OK);
    std::thread sender([&] {
        m_pty.send({1, 2, 3});
        std::this_thread::sleep_for(150ms);
        m_pty.send({4, 5, 6});
    });
    std::uint8_t buffer[6] = {};
    std::uint32_t got = 0;
    const auto start = Clock::now();
    const FT_STATUS status = m_link.read(buffer, sizeof buffer, got);
    const auto elapsed = MillisecondsSince(start);
    // The join comes before any ASSERT, because leaving the test with a joinable std::thread would
    // end the whole process.
    sender.join();
    ASSERT_EQ(status, FT_OK);
    EXPECT_EQ(Bytes(buffer, buffer + got), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_LT(elapsed, 2000); // done when complete, not at the time-out
}

TEST_F(UsbLinkPort, PurgeDropsReceivedBytesButNotAFrameJustWritten)
{
    m_pty.send({'a', 'b', 'c'});
    std::uint8_t buffer[4] = {};
    std::uint32_t got = 0;
    ASSERT_EQ(m_link.read(buffer, 1, got), FT_OK); // the bytes have arrived
    ASSERT_EQ(got, 1u);
    // The read took only 'a', so 'b' and 'c' are still waiting. The read of two bytes after this
    // would return them if the purge had left them in place.
    ASSERT_EQ(m_link.purge(FT_PURGE_RX), FT_OK);
    ASSERT_EQ(m_link.setTimeouts(100, 300), FT_OK);
    ASSERT_EQ(m_link.read(buffer, 2, got), FT_OK);
    EXPECT_EQ(got, 0u);

    // A key frame written right before the poll's purge still goes out (the
    // concurrent test below shows it under load).
    const Bytes frame{0x55, 0x55, 0x55, 0x01, 0x42, 0x42};
    std::uint32_t written = 0;
    ASSERT_EQ(m_link.write(frame.data(), 6, written), FT_OK);
    // FT_PURGE_TX is given as well, yet the frame must still arrive: purging does not take back
    // output that was already written.
    ASSERT_EQ(m_link.purge(FT_PURGE_RX | FT_PURGE_TX), FT_OK);
    EXPECT_EQ(m_pty.Receive(6), frame);
    EXPECT_EQ(m_link.discardPendingOutput(), FT_OK);
}

TEST_F(UsbLinkPort, SecondOpenerIsRefusedUntilThePortIsClosed)
{
    SerialPortLink other(m_sysfs.Paths());
    // The device is found but in use, so the status is FT_DEVICE_NOT_OPENED and not
    // FT_DEVICE_NOT_FOUND. The hold counts within one process here and across processes below.
    EXPECT_EQ(other.open(0), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(other.openBySerialNumber(kFt232r.serial), FT_DEVICE_NOT_OPENED);

    const SysfsPaths paths = m_sysfs.Paths();
    // The child opens the port through a link of its own and hands the status back as its exit
    // code, which carries only the low 8 bits. It leaves with _exit so that neither the parent's
    // objects nor the test framework's exit handlers run a second time.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SerialPortLink inChild(paths);
        ::_exit(int(inChild.open(0)));
    }
    int waitStatus = 0;
    // The child inherited copies of the open descriptors. Waiting for its end makes sure that no
    // copy is left to hold the port when `other` opens it below.
    ASSERT_EQ(::waitpid(child, &waitStatus, 0), child);
    ASSERT_TRUE(WIFEXITED(waitStatus));
    EXPECT_EQ(WEXITSTATUS(waitStatus), int(FT_DEVICE_NOT_OPENED));

    // The holder is undisturbed.
    const Bytes frame{0x55, 0x55, 0x55, 0x01, 0x80, 0x80};
    std::uint32_t written = 0;
    ASSERT_EQ(m_link.write(frame.data(), 6, written), FT_OK);
    EXPECT_EQ(m_pty.Receive(6), frame);

    ASSERT_EQ(m_link.close(), FT_OK);
    EXPECT_EQ(other.open(0), FT_OK);
}

TEST_F(UsbLinkPort, HangUpDuringReadIsAnIoErrorNotAHang)
{
    // The time-out lies well above the limit of 4000 ms checked below, so a read that merely ran
    // out of time would fail the test.
    ASSERT_EQ(m_link.setTimeouts(5000, 5000), FT_OK);
    std::thread unplug([&] {
        std::this_thread::sleep_for(100ms);
        m_pty.CloseMaster();
    });
    std::uint8_t buffer[10];
    std::uint32_t got = 0;
    const auto start = Clock::now();
    const FT_STATUS status = m_link.read(buffer, sizeof buffer, got);
    const auto elapsed = MillisecondsSince(start);
    unplug.join();
    EXPECT_EQ(status, FT_IO_ERROR);
    EXPECT_LT(elapsed, 4000);

    std::uint32_t written = 0;
    // The failure lasts: later calls report the same error, and the link counts as open until
    // close, which still succeeds.
    EXPECT_EQ(m_link.write(buffer, 6, written), FT_IO_ERROR);
    EXPECT_EQ(m_link.read(buffer, sizeof buffer, got), FT_IO_ERROR);
    EXPECT_EQ(m_link.close(), FT_OK);
}

TEST_F(UsbLinkPort, CloseEndsAReadInProgress)
{
    ASSERT_EQ(m_link.setTimeouts(5000, 5000), FT_OK);
    // It starts as a value the test does not expect, so a status that was never written would be
    // noticed. It is read only after the join, so the two threads do not race for it.
    FT_STATUS status = FT_OK;
    std::thread reader([&] {
        std::uint8_t buffer[10];
        std::uint32_t got = 0;
        status = m_link.read(buffer, sizeof buffer, got);
    });
    // This gives the reader time to be waiting inside its read. The read then ends with
    // FT_INVALID_HANDLE, which tells a port closed on this side from one that hung up.
    std::this_thread::sleep_for(100ms);
    const auto start = Clock::now();
    EXPECT_EQ(m_link.close(), FT_OK);
    reader.join();
    EXPECT_LT(MillisecondsSince(start), 3000);
    EXPECT_EQ(status, FT_INVALID_HANDLE);
}

TEST_F(UsbLinkPort, InterruptedReadsReturnAtOnceWithWhatArrived)
{
    ASSERT_EQ(m_link.setTimeouts(5000, 5000), FT_OK);
    FT_STATUS status = FT_INVALID_HANDLE;
    std::uint32_t got = 99;
    std::thread reader([&] {
        std::uint8_t buffer[10];
        status = m_link.read(buffer, sizeof buffer, got);
    });
    std::this_thread::sleep_for(50ms);
    const auto written = ::write(m_pty.Master(), "ab", 2);
    ASSERT_EQ(written, 2);
    // The reader gets time to take in both bytes before it is interrupted. It must hand them out
    // with FT_OK, as 2 of the 10 it asked for, and not drop them.
    std::this_thread::sleep_for(50ms);
    const auto start = Clock::now();
    m_link.interruptReads(true);
    reader.join();
    EXPECT_LT(MillisecondsSince(start), 1000);
    EXPECT_EQ(status, FT_OK);
    EXPECT_EQ(got, 2u);

    // While interrupted, a new read does not wait either; afterwards reads wait again.
    std::uint8_t byte = 0;
    // The interruption is a state and not a single event: it also applies to reads that start
    // later, until it is switched off again.
    auto readStart = Clock::now();
    EXPECT_EQ(m_link.read(&byte, 1, got), FT_OK);
    EXPECT_EQ(got, 0u);
    EXPECT_LT(MillisecondsSince(readStart), 1000);
    m_link.interruptReads(false);
    ASSERT_EQ(m_link.setTimeouts(200, 200), FT_OK);
    readStart = Clock::now();
    EXPECT_EQ(m_link.read(&byte, 1, got), FT_OK);
    EXPECT_GE(MillisecondsSince(readStart), 150);
    // Writes are never cut short by it.
    m_link.interruptReads(true);
    std::uint32_t sent = 0;
    const std::uint8_t frame[6] = {0x55, 0x55, 0x55, 0x01, 0x0D, 0x0D};
    EXPECT_EQ(m_link.write(frame, 6, sent), FT_OK);
    EXPECT_EQ(sent, 6u);
    m_link.interruptReads(false);
}

TEST_F(UsbLinkPort, EveryCallNeedsAnOpenPort)
{
    SerialPortLink neverOpened(m_sysfs.Paths());
    ASSERT_EQ(m_link.close(), FT_OK);
    // A link that was never opened and one that was closed must behave alike. That includes close
    // itself, so a second close reports an error status.
    for (SerialPortLink *link : {&neverOpened, &m_link}) {
        std::uint8_t buffer[6] = {};
        std::uint32_t count = 0;
        const std::function<FT_STATUS()> calls[] = {
            [&] { return link->minimiseLatency(10000); },
            [&] { return link->resetDevice(); },
            [&] { return link->setBaudRate(115200); },
            [&] { return link->setDataCharacteristics(8, 0, 0); },
            [&] { return link->setFlowControl(0, 0, 0); },
            [&] { return link->setTimeouts(1200, 1200); },
            [&] { return link->setDtr(); },
            [&] { return link->clearDtr(); },
            [&] { return link->setRts(); },
            [&] { return link->clearRts(); },
            [&] { return link->purge(FT_PURGE_RX | FT_PURGE_TX); },
            [&] { return link->write(buffer, 6, count); },
            [&] { return link->read(buffer, 6, count); },
            [&] { return link->discardPendingOutput(); },
            [&] { return link->close(); },
        };
        for (std::size_t i = 0; i < std::size(calls); ++i)
            EXPECT_EQ(calls[i](), FT_INVALID_HANDLE) << "call " << i;
        EXPECT_FALSE(link->isOpen());
    }
}

// Key frames from one thread, poll frames plus purges from another, a reader
// on a third: every frame arrives whole and in order, every received byte once.
TEST_F(UsbLinkPort, ConcurrentWritersPurgerAndReaderKeepFramesWhole)
{
    ASSERT_EQ(m_link.setTimeouts(2000, 2000), FT_OK);
    constexpr int kFrames = 300;
    constexpr std::size_t kIncoming = 1200;

    const auto writeFrames = [&](std::uint8_t tag, bool purge) {
        for (int i = 0; i < kFrames; ++i) {
            // Each frame carries its number in two bytes and ends with an XOR over tag and number.
            // Frame 258 with tag 0xA1 has 0x01 and 0x02 and ends in 0xA1 ^ 0x01 ^ 0x02 = 0xA2, so
            // a frame mixed with another is very likely to show.
            const auto hi = std::uint8_t(i >> 8), lo = std::uint8_t(i);
            const std::uint8_t frame[6] = {0x55, 0xAA, tag, hi, lo, std::uint8_t(tag ^ hi ^ lo)};
            std::uint32_t written = 0;
            EXPECT_EQ(m_link.write(frame, 6, written), FT_OK);
            EXPECT_EQ(written, 6u);
            if (purge) {
                // Only the transmit side is purged here. A receive purge would drop incoming
                // bytes, and the comparison with everything sent could not hold.
                EXPECT_EQ(m_link.purge(FT_PURGE_TX), FT_OK);
            }
        }
    };
    Bytes incoming(kIncoming), received;
    // The pattern repeats every 251 bytes, which fits neither the pieces of 100 sent nor the reads
    // of 64, so a piece lost or delivered twice shifts everything after it.
    for (std::size_t i = 0; i < kIncoming; ++i)
        incoming[i] = std::uint8_t(i % 251);

    Bytes sent;
    // The collector runs alongside the writers so that the pty is drained while 2 * 300 * 6 = 3600
    // bytes go through it.
    std::thread collector([&] { sent = m_pty.Receive(6 * 2 * kFrames, 10s); });
    std::thread keys([&] { writeFrames(0xA1, false); });
    std::thread poll([&] { writeFrames(0xB2, true); });
    std::thread reader([&] {
        const auto deadline = Clock::now() + 10s;
        while (received.size() < kIncoming && Clock::now() < deadline) {
            std::uint8_t buffer[64];
            std::uint32_t got = 0;
            // A read waits for all 64 bytes or its time-out. 1200 bytes make 18 full reads and a
            // rest of 48, so the last read normally lasts the whole 2 seconds before the loop
            // ends.
            if (m_link.read(buffer, sizeof buffer, got) != FT_OK)
                break;
            received.insert(received.end(), buffer, buffer + got);
        }
    });
    for (std::size_t i = 0; i < kIncoming; i += 100) {
        m_pty.send(Bytes(incoming.begin() + long(i), incoming.begin() + long(i) + 100));
        std::this_thread::sleep_for(1ms);
    }
    // All four threads end before anything is checked: `sent` and `received` are filled without a
    // lock, and a failing ASSERT must not leave a thread unjoined.
    keys.join();
    poll.join();
    reader.join();
    collector.join();

    EXPECT_EQ(received, incoming);
    // This has to be fatal, since the loop below reads six bytes at a time and would run past the
    // end of a size that is no multiple of 6.
    ASSERT_EQ(sent.size(), 6u * 2 * kFrames);
    std::map<std::uint8_t, int> next;
    for (std::size_t at = 0; at < sent.size(); at += 6) {
        const std::uint8_t *f = &sent[at];
        ASSERT_TRUE(f[0] == 0x55 && f[1] == 0xAA && (f[2] ^ f[3] ^ f[4]) == f[5])
            << "broken frame at byte " << at;
        // A tag's count starts at 0 when it is first looked up. The two tags may alternate in any
        // way, but within each the numbers must rise one by one, so a frame lost, repeated or out
        // of order stops the test here.
        ASSERT_EQ(f[3] << 8 | f[4], next[f[2]]++) << "tag " << int(f[2]);
    }
    EXPECT_EQ(next[0xA1], kFrames);
    EXPECT_EQ(next[0xB2], kFrames);
}
