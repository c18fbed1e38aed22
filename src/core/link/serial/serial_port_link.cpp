// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/link/serial/serial_port_link.h"

#include "core/link/diagnostics.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// What the driver library's fixed buffers hold, terminator not counted.
constexpr std::size_t kSerialChars = 15;
constexpr std::size_t kDescriptionChars = 63;
constexpr std::uint32_t kFlagOpened = 1;

constexpr std::uint16_t kFlowRtsCts = 0x0100;
constexpr std::uint16_t kFlowDtrDsr = 0x0200;
constexpr std::uint16_t kFlowXonXoff = 0x0400;

// The B constants of termios are codes, not to be relied on as numbers of baud, so each rate is
// paired with its own.
struct BaudEntry {
    std::uint32_t rate;
    speed_t speed;
};

constexpr BaudEntry kBaudRates[] = {
    {300, B300},         {600, B600},         {1200, B1200},       {2400, B2400},
    {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},
    {500000, B500000},   {576000, B576000},   {921600, B921600},   {1000000, B1000000},
    {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000}, {3000000, B3000000},
};

// Only an exact match counts: a rate outside the table is refused, not rounded to a neighbour. On
// false, speed is left as it was.
bool speedFor(std::uint32_t baud, speed_t &speed)
{
    for (const auto &entry : kBaudRates) {
        if (entry.rate == baud) {
            speed = entry.speed;
            return true;
        }
    }
    return false;
}

// The call is made again from the start, so it must be one that can be repeated after EINTR. The
// errno of the last try is still there for the caller to read.
template <typename Call>
int retryOnInterrupt(Call call)
{
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// These errors mean that the device behind the descriptor is lost, as when it is unplugged, and
// not that it lacks the feature asked for.
bool deviceGone(int error)
{
    return error == EIO || error == ENODEV || error == ENXIO;
}

} // namespace

SerialPortLink::SerialPortLink()
    : SerialPortLink(sysfsPathsFromEnvironment())
{
}

// The eventfd is non-blocking because interruptReads(false) reads it even when nothing was
// written, and must not hang there.
SerialPortLink::SerialPortLink(SysfsPaths paths)
    : m_paths(std::move(paths))
    , m_interruptFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // Without the eventfd (descriptors exhausted) everything still works; reads just end at
    // their time-out when interrupted.
}

// The inner block ends the seizure before the eventfd is closed. closeLocked expects an open port,
// hence the check.
SerialPortLink::~SerialPortLink()
{
    {
        auto seizure = m_gate.seize();
        if (seizure.descriptor() >= 0)
            closeLocked(seizure);
    }
    if (m_interruptFd >= 0)
        ::close(m_interruptFd);
}

// ---- device list -----------------------------------------------------------

FT_STATUS SerialPortLink::createDeviceInfoList(std::uint32_t &count)
{
    // The scan runs before the lock is taken, so a slow one does not hold up deviceInfoDetail. The
    // new list then replaces the old one as a whole.
    auto devices = enumerateFtdiDevices(m_paths);
    std::lock_guard<std::mutex> lock(m_listMutex);
    m_list = std::move(devices);
    m_listReady = true;
    count = std::uint32_t(m_list.size());
    return FT_OK;
}

// Works without createDeviceInfoList, by scanning on first use. The entry is copied under the lock
// and the lock released before openDevicePath enters the gate, so the two are never held together
// here.
FT_STATUS SerialPortLink::deviceInfoDetail(std::uint32_t index, DeviceInfo &info)
{
    SerialDeviceInfo device;
    {
        std::lock_guard<std::mutex> lock(m_listMutex);
        if (!m_listReady) {
            m_list = enumerateFtdiDevices(m_paths);
            m_listReady = true;
        }
        if (index >= m_list.size())
            return FT_DEVICE_NOT_FOUND;
        device = m_list[index];
    }
    // Set only for the port this object holds; one opened by another program is not marked.
    info.flags = openDevicePath() == device.devicePath ? kFlagOpened : 0;
    info.type = device.chipType;
    // The vendor goes in the upper 16 bits: 0403:6001 becomes 0x04036001.
    info.id = std::uint32_t(device.vendorId) << 16 | device.productId;
    info.location = device.locationId;
    info.serialNumber = device.serialNumber.substr(0, kSerialChars);
    info.description = device.description.substr(0, kDescriptionChars);
    return FT_OK;
}

// ---- opening and closing ---------------------------------------------------

FT_STATUS SerialPortLink::open(int deviceIndex)
{
    // Scans afresh rather than using the stored list, so the index counts the devices present now.
    const auto devices = enumerateFtdiDevices(m_paths);
    if (deviceIndex < 0 || std::size_t(deviceIndex) >= devices.size()) {
        Diagnostics::log(DiagnosticCategory::Link, [&] {
            return "no FTDI device at index " + std::to_string(deviceIndex) + ": "
                   + std::to_string(devices.size()) + " found under " + m_paths.sysfsRoot;
        });
        return FT_DEVICE_NOT_FOUND;
    }
    return openDevice(devices[std::size_t(deviceIndex)]);
}

FT_STATUS SerialPortLink::openBySerialNumber(const std::string &serialNumber)
{
    // An empty string would otherwise match the first device that reports no serial string.
    if (serialNumber.empty())
        return FT_DEVICE_NOT_FOUND;
    // The operator's ID string is what the device list reported, which may be
    // a shortened form of a long serial string.
    for (const auto &device : enumerateFtdiDevices(m_paths)) {
        // The first match in scan order wins, so of two long strings with the same first 15
        // characters the short form opens the earlier one.
        if (device.serialNumber == serialNumber
            || device.serialNumber.substr(0, kSerialChars) == serialNumber)
            return openDevice(device);
    }
    Diagnostics::log(DiagnosticCategory::Link, [&] {
        return "no FTDI device with the serial string \"" + serialNumber + '"';
    });
    return FT_DEVICE_NOT_FOUND;
}

// The new port is opened, locked and configured in full before the gate receives its descriptor. A
// failure on the way closes it and leaves the link closed, as the old port has already gone. The
// flock keeps out programs that ask for the same lock, while TIOCEXCL makes later opens by
// ordinary users fail.
FT_STATUS SerialPortLink::openDevice(const SerialDeviceInfo &device)
{
    auto seizure = m_gate.seize();
    // One link holds one port: a handle that is opened again lets its old port go.
    if (seizure.descriptor() >= 0)
        closeLocked(seizure);

    // O_NONBLOCK keeps the open from waiting for a carrier, and later makes read and write return
    // EAGAIN, on which their waiting rests. O_NOCTTY keeps the port from becoming the controlling
    // terminal of the process.
    const int fd = retryOnInterrupt([&] {
        return ::open(device.devicePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    });
    if (fd < 0) {
        // Saved first, since building the log text may change errno.
        const int error = errno;
        Diagnostics::log(DiagnosticCategory::Link, [&] {
            return "cannot open " + device.devicePath + " (serial \"" + device.serialNumber
                   + "\"): " + std::strerror(error) + " (errno " + std::to_string(error) + ')';
        });
        // A path or device that is not there counts as not found; anything else, such as missing
        // rights (EACCES) or a port in exclusive use (EBUSY), means it exists but cannot be had.
        return (error == ENOENT || error == ENODEV || error == ENXIO || error == ENOTDIR)
                   ? FT_DEVICE_NOT_FOUND
                   : FT_DEVICE_NOT_OPENED;
    }
    // For failures before the gate has the descriptor. Closing it gives up the flock too.
    const auto fail = [fd](FT_STATUS status) {
        ::close(fd);
        return status;
    };
    if (!::isatty(fd))
        return fail(FT_DEVICE_NOT_OPENED);
    // Another holder keeps its port: give up before touching the lines.
    if (retryOnInterrupt([fd] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
        Diagnostics::log(DiagnosticCategory::Link,
                         [&] { return device.devicePath + " is held by another program"; });
        return fail(FT_DEVICE_NOT_OPENED);
    }

    // open() raised DTR and RTS; go to DTR on, RTS off in a single request.
    // A pty has no modem lines, so the failure there is of no account.
    int lines = TIOCM_DTR;
    ::ioctl(fd, TIOCMSET, &lines);
    ::ioctl(fd, TIOCEXCL);

    const LineSettings defaults;
    // Exclusive mode was switched on above, so a failure here has to switch it off before closing.
    if (const FT_STATUS status = applySettings(fd, defaults); status != FT_OK) {
        ::ioctl(fd, TIOCNXCL);
        return fail(status);
    }
    ::tcflush(fd, TCIOFLUSH); // nothing from before this open counts

    // From here on the gate holds the descriptor and closeLocked is the way to close it. The
    // members below are filled in while the port is still seized.
    seizure.setDescriptor(fd);
    m_devicePath = device.devicePath;
    m_latencyTimerPath = device.latencyTimerPath;
    {
        std::lock_guard<std::mutex> config(m_configMutex);
        m_settings = defaults;
    }
    // Nothing carries over from the previous port. With 0, a read returns what has already arrived
    // and a write what the kernel accepts at once.
    m_readTimeoutMs = 0;
    m_writeTimeoutMs = 0;
    Diagnostics::log(DiagnosticCategory::Link, [&] {
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04x:%04x", device.vendorId, device.productId);
        return "opened " + device.devicePath + " (serial \"" + device.serialNumber + "\", USB "
               + ids + ", \"" + device.description + "\")";
    });
    return FT_OK;
}

// The caller holds the seizure and has checked that a descriptor is there. Output still queued is
// given at most the write time-out, so a peer that holds the line cannot delay closing without
// end. The paths are cleared so that the device no longer shows as opened.
void SerialPortLink::closeLocked(DescriptorGate::Seizure &seizure)
{
    const int fd = seizure.descriptor();
    drainOutput(fd, m_writeTimeoutMs);
    ::ioctl(fd, TIOCNXCL);
    ::close(fd); // never retried: the descriptor is gone even on EINTR
    seizure.setDescriptor(-1);
    m_devicePath.clear();
    m_latencyTimerPath.clear();
}

FT_STATUS SerialPortLink::close()
{
    auto seizure = m_gate.seize();
    // A second close is reported as an error and changes nothing.
    if (seizure.descriptor() < 0)
        return FT_INVALID_HANDLE;
    closeLocked(seizure);
    return FT_OK;
}

bool SerialPortLink::isOpen() const
{
    return m_gate.isOpen();
}

// Copies the path inside the gate, because opening and closing change it under a seizure. If the
// function passed in is not run, the result stays empty and matches no real device path.
std::string SerialPortLink::openDevicePath() const
{
    std::string path;
    m_gate.use([&](int) -> FT_STATUS {
        path = m_devicePath;
        return FT_OK;
    });
    return path;
}

// ---- configuration ---------------------------------------------------------

FT_STATUS SerialPortLink::applySettings(int fd, const LineSettings &settings)
{
    // The rate is looked up before the port is touched, so an unknown one leaves the port as it
    // was.
    speed_t speed = B0;
    if (!speedFor(settings.baud, speed))
        return FT_INVALID_BAUD_RATE;
    // Starts from the port's present settings, so that the fields not set below keep their values.
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return FT_IO_ERROR;
    ::cfmakeraw(&tio);
    // HUPCL: the last close drops DTR and RTS together (see the header).
    tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    // CLOCAL ignores the carrier line, so a device that does not drive it still works, and CREAD
    // turns the receiver on. Any word length but 7 becomes 8 here; setDataCharacteristics lets
    // only these two through.
    tio.c_cflag |= CLOCAL | CREAD | HUPCL | (settings.wordLength == 7 ? CS7 : CS8);
    if (settings.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    // 1 is odd, 2 even, 3 mark and 4 space. CMSPAR makes the parity bit constant, and PARODD then
    // selects mark instead of space.
    switch (settings.parity) {
    case 1:
        tio.c_cflag |= PARENB | PARODD;
        break;
    case 2:
        tio.c_cflag |= PARENB;
        break;
    case 3:
        tio.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case 4:
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    // cfmakeraw clears IXON but not the other two, which an earlier user of the port may have left
    // set.
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (settings.flow == kFlowRtsCts)
        tio.c_cflag |= CRTSCTS;
    if (settings.flow == kFlowXonXoff) {
        // The kernel now takes the two characters out of the input as signals, so data that
        // contains them does not arrive whole.
        tio.c_iflag |= IXON | IXOFF;
        tio.c_cc[VSTART] = settings.xon;
        tio.c_cc[VSTOP] = settings.xoff;
    }
    // VMIN 1 with O_NONBLOCK: an empty port reads EAGAIN, so a read of 0
    // bytes can only mean the port was hung up.
    tio.c_cc[VMIN] = 1;
    // No timer in the kernel: the waiting is done by waitFor against a deadline.
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (retryOnInterrupt([&] { return ::tcsetattr(fd, TCSANOW, &tio); }) != 0)
        return FT_IO_ERROR;
    return FT_OK;
}

// The change is made on a copy, which replaces m_settings only once the port has taken it, so a
// refused value is not applied again by a later call. The lock is held from copy to store, or two
// setters at once could lose one change. The function passed in runs inside the gate and under
// this lock, so it must not call other methods that take them.
FT_STATUS SerialPortLink::updateSettings(const std::function<FT_STATUS(LineSettings &)> &change)
{
    return m_gate.use([&](int fd) -> FT_STATUS {
        std::lock_guard<std::mutex> config(m_configMutex);
        LineSettings next = m_settings;
        if (const FT_STATUS status = change(next); status != FT_OK)
            return status;
        const FT_STATUS status = applySettings(fd, next);
        if (status == FT_OK)
            m_settings = next;
        return status;
    });
}

FT_STATUS SerialPortLink::setBaudRate(std::uint32_t baud)
{
    return updateSettings([baud](LineSettings &settings) {
        speed_t speed;
        if (!speedFor(baud, speed))
            return FT_INVALID_BAUD_RATE;
        settings.baud = baud;
        return FT_OK;
    });
}

FT_STATUS SerialPortLink::setDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                                 std::uint8_t parity)
{
    return updateSettings([=](LineSettings &settings) {
        // 0 stands for one stop bit and 2 for two; 1 is refused. So 8, 0, 0 is 8N1 and 7, 0, 2 is
        // 7E1.
        if ((wordLength != 7 && wordLength != 8) || (stopBits != 0 && stopBits != 2) || parity > 4)
            return FT_INVALID_PARAMETER;
        settings.wordLength = wordLength;
        settings.stopBits = stopBits;
        settings.parity = parity;
        return FT_OK;
    });
}

FT_STATUS SerialPortLink::setFlowControl(std::uint16_t flow, std::uint8_t xon, std::uint8_t xoff)
{
    return updateSettings([=](LineSettings &settings) {
        if (flow == kFlowDtrDsr)
            return FT_NOT_SUPPORTED; // the kernel's serial layer has no DTR/DSR handshake
        // The whole value is compared, not single bits, so a combination such as 0x0500 is
        // refused.
        if (flow != FT_FLOW_NONE && flow != kFlowRtsCts && flow != kFlowXonXoff)
            return FT_INVALID_PARAMETER;
        settings.flow = flow;
        settings.xon = xon;
        settings.xoff = xoff;
        return FT_OK;
    });
}

FT_STATUS SerialPortLink::setTimeouts(std::uint32_t readMs, std::uint32_t writeMs)
{
    // read and write turn these into a deadline when they start, so a new value counts from the
    // next call. The write time-out also bounds the draining in purge and closeLocked.
    return m_gate.use([&](int) -> FT_STATUS {
        m_readTimeoutMs = readMs;
        m_writeTimeoutMs = writeMs;
        return FT_OK;
    });
}

FT_STATUS SerialPortLink::resetDevice()
{
    // Drops what is queued in both directions and writes the remembered settings to the port
    // again; rate, format and flow control stay as they were chosen. The modem lines are not
    // touched.
    return m_gate.use([&](int fd) -> FT_STATUS {
        if (retryOnInterrupt([fd] { return ::tcflush(fd, TCIOFLUSH); }) != 0)
            return FT_IO_ERROR;
        std::lock_guard<std::mutex> config(m_configMutex);
        return applySettings(fd, m_settings);
    });
}

FT_STATUS SerialPortLink::minimiseLatency(std::uint32_t /*value*/)
{
    // The value asked for is ignored: the aim is always 1 ms.
    return m_gate.use([&](int fd) -> FT_STATUS { return lowerLatencyTimer(fd); });
}

// Tries the sysfs file first and the low-latency flag second. If neither works the port is still
// usable, only slower to deliver short replies, so this counts as a failure only when the device
// is gone.
FT_STATUS SerialPortLink::lowerLatencyTimer(int fd)
{
    if (!m_latencyTimerPath.empty()) {
        // Writable by root only unless a udev rule opened it up.
        const int fd = ::open(m_latencyTimerPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        // A file that cannot be opened or written is no error yet; control falls through to the
        // flag.
        if (fd >= 0) {
            const bool written = ::write(fd, "1", 1) == 1;
            ::close(fd);
            if (written) {
                Diagnostics::log(DiagnosticCategory::Link, [&] {
                    return "latency timer 1 ms through " + m_latencyTimerPath;
                });
                return FT_OK;
            }
        }
    }
    // ftdi_sio runs its latency timer at 1 ms while the low-latency flag is
    // set, and lets any user set that flag.
    serial_struct serial{};
    // The structure is read first and written back with one flag added, so the port's other serial
    // parameters keep their values.
    if (::ioctl(fd, TIOCGSERIAL, &serial) == 0) {
        serial.flags |= ASYNC_LOW_LATENCY;
        if (::ioctl(fd, TIOCSSERIAL, &serial) == 0) {
            Diagnostics::log(DiagnosticCategory::Link,
                             [] { return "latency timer 1 ms through the low-latency flag"; });
            return FT_OK;
        }
    }
    // Holds the error of whichever of the two requests failed, saved before the logging can change
    // it.
    const int error = errno;
    Diagnostics::log(DiagnosticCategory::Link, [error] {
        return std::string("latency timer left as it is: ") + std::strerror(error) + " (errno "
               + std::to_string(error) + ')';
    });
    // A port without these requests, such as a pty, fails with ENOTTY and still gets FT_OK.
    return deviceGone(error) ? FT_IO_ERROR : FT_OK;
}

// ---- modem lines -----------------------------------------------------------

FT_STATUS SerialPortLink::changeLines(unsigned long request, int bits)
{
    // The set and clear requests touch only the lines named in bits, so DTR and RTS change
    // independently and no state has to be read first.
    return m_gate.use([&](int fd) -> FT_STATUS {
        if (retryOnInterrupt([&] { return ::ioctl(fd, request, &bits); }) == 0)
            return FT_OK;
        // These two errors come from ports that have no modem lines, such as a pty; the rest are
        // real failures.
        return (errno == ENOTTY || errno == EINVAL) ? FT_NOT_SUPPORTED : FT_IO_ERROR;
    });
}

FT_STATUS SerialPortLink::setDtr()
{
    return changeLines(TIOCMBIS, TIOCM_DTR);
}
FT_STATUS SerialPortLink::clearDtr()
{
    return changeLines(TIOCMBIC, TIOCM_DTR);
}
FT_STATUS SerialPortLink::setRts()
{
    return changeLines(TIOCMBIS, TIOCM_RTS);
}
FT_STATUS SerialPortLink::clearRts()
{
    return changeLines(TIOCMBIC, TIOCM_RTS);
}

// ---- data ------------------------------------------------------------------

FT_STATUS SerialPortLink::waitFor(int fd, short events, Clock::time_point deadline, bool &timedOut,
                                  bool interruptible)
{
    // FT_OK with timedOut false means the port is ready. An interruption is reported as a
    // time-out, so the caller returns the bytes it has so far with FT_OK.
    timedOut = false;
    for (;;) {
        // Looked at before each poll, so an interruption that came before the wait began is not
        // missed. The flag stays set until interruptReads(false), and until then a read that finds
        // the port empty ends at once.
        if (interruptible && m_readsInterrupted) {
            timedOut = true;
            return FT_OK;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            timedOut = true;
            return FT_OK;
        }
        // Rounded up: with 0.4 ms left, 0 would make the loop spin until the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        // The interruption's descriptor takes part only in interruptible waits.
        pollfd fds[3] = {{fd, events, 0},
                         {m_gate.wakeDescriptor(), POLLIN, 0},
                         {interruptible ? m_interruptFd : -1, POLLIN, 0}};
        // poll skips entries with a negative descriptor, so neither a wait that cannot be
        // interrupted nor a missing eventfd needs code of its own. A wait longer than INT_MAX
        // milliseconds is cut and taken up again by the loop.
        const int ready = ::poll(fds, 3, int(std::min<long long>(left, INT_MAX)));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return FT_IO_ERROR;
        }
        // The clock at the top decides whether the time is really up.
        if (ready == 0)
            continue;
        if (fds[2].revents != 0)
            continue; // seen at the top of the loop
        if (fds[1].revents != 0)
            return FT_INVALID_HANDLE; // the port is being closed under this call
        if (fds[0].revents & POLLNVAL)
            return FT_IO_ERROR;
        // Data still waiting on a port that hung up is read before the failure shows.
        if (fds[0].revents & events)
            return FT_OK;
        if (fds[0].revents & (POLLERR | POLLHUP))
            return FT_IO_ERROR;
    }
}

// Watches the output queue instead of calling tcdrain, which has no time limit. Returns FT_OK both
// when everything was sent and when the rest was thrown away at the bound.
FT_STATUS SerialPortLink::drainOutput(int fd, std::uint32_t boundMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        int pending = 0;
        if (retryOnInterrupt([&] { return ::ioctl(fd, TIOCOUTQ, &pending); }) != 0) {
            // A lost device ends the drain. A port that merely cannot report its queue goes on to
            // the flush, since there is nothing to watch.
            if (deviceGone(errno))
                return FT_IO_ERROR;
            break;
        }
        if (pending <= 0)
            return FT_OK;
        // With a bound of 0, output still queued at the first look is discarded straight away. A
        // thread that wants to seize the gate cuts the wait short too.
        if (Clock::now() >= deadline || m_gate.seizing())
            break;
        // Pauses 1 ms between two looks at the queue, or less when the gate's wake descriptor
        // becomes readable.
        pollfd wake{m_gate.wakeDescriptor(), POLLIN, 0};
        ::poll(&wake, 1, 1);
    }
    if (retryOnInterrupt([fd] { return ::tcflush(fd, TCOFLUSH); }) != 0)
        return FT_IO_ERROR;
    return FT_OK;
}

FT_STATUS SerialPortLink::purge(std::uint32_t mask)
{
    return m_gate.use([&](int fd) -> FT_STATUS {
        // Output is first given the write time-out to leave, and only the rest is discarded. If
        // this fails, the input is left alone.
        if (mask & FT_PURGE_TX) {
            // Under the write lock: a frame being written is finished, not cut.
            std::lock_guard<std::mutex> writing(m_writeMutex);
            if (const FT_STATUS status = drainOutput(fd, m_writeTimeoutMs); status != FT_OK)
                return status;
        }
        if ((mask & FT_PURGE_RX) && retryOnInterrupt([fd] { return ::tcflush(fd, TCIFLUSH); }) != 0)
            return FT_IO_ERROR;
        return FT_OK;
    });
}

FT_STATUS SerialPortLink::write(const std::uint8_t *data, std::uint32_t count,
                                std::uint32_t &written)
{
    written = 0;
    return m_gate.use([&](int fd) -> FT_STATUS {
        if (count > 0 && data == nullptr)
            return FT_INVALID_PARAMETER;
        std::lock_guard<std::mutex> writing(m_writeMutex);
        // Taken after the lock, so time spent waiting for another writer is not charged to this
        // call. It covers the whole of count, not each piece.
        const auto deadline = Clock::now() + std::chrono::milliseconds(m_writeTimeoutMs.load());
        while (written < count) {
            // Written first and waited for afterwards, so even a time-out of 0 hands over what the
            // kernel has room for.
            const ssize_t n = ::write(fd, data + written, count - written);
            if (n > 0) {
                written += std::uint32_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // EAGAIN means the kernel's buffer is full; that, and a write of 0 bytes, goes on to
            // wait for room.
            if (n < 0 && errno != EAGAIN)
                return FT_IO_ERROR;
            bool timedOut = false;
            if (const FT_STATUS status = waitFor(fd, POLLOUT, deadline, timedOut); status != FT_OK)
                return status;
            // Not an error: if 60 of 100 bytes were accepted in time, the result is FT_OK with
            // written at 60.
            if (timedOut)
                break;
        }
        return FT_OK;
    });
}

FT_STATUS SerialPortLink::read(std::uint8_t *buffer, std::uint32_t count, std::uint32_t &got)
{
    got = 0;
    return m_gate.use([&](int fd) -> FT_STATUS {
        if (count > 0 && buffer == nullptr)
            return FT_INVALID_PARAMETER;
        // One deadline for the whole request; bytes that arrive do not extend it.
        const auto deadline = Clock::now() + std::chrono::milliseconds(m_readTimeoutMs.load());
        while (got < count) {
            // Reads before waiting, so whatever has already arrived is returned even with a
            // time-out of 0 or while reads are interrupted.
            const ssize_t n = ::read(fd, buffer + got, count - got);
            if (n > 0) {
                got += std::uint32_t(n);
                continue;
            }
            if (n == 0)
                return FT_IO_ERROR; // end of file: the port was hung up or unplugged
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                return FT_IO_ERROR;
            bool timedOut = false;
            // Only reads ask to be interruptible; write leaves that argument out.
            if (const FT_STATUS status = waitFor(fd, POLLIN, deadline, timedOut, true);
                status != FT_OK)
                return status;
            // A short read is a success: if 4 of 10 bytes came before the deadline, got is 4 with
            // FT_OK.
            if (timedOut)
                break;
        }
        return FT_OK;
    });
}

// Stays outside the gate, so it does not depend on a read in progress coming to an end. The flag
// is set before the eventfd is written, because a wait woken by the descriptor looks at the flag
// to learn why.
void SerialPortLink::interruptReads(bool on)
{
    m_readsInterrupted = on;
    if (m_interruptFd < 0)
        return; // reads then end at their time-out, as without interruption
    if (on) {
        // An eventfd takes an 8-byte number and stays readable until it is read. As waitFor never
        // reads it, one write wakes all the waiting reads.
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(m_interruptFd, &one, sizeof one);
    } else {
        // One read sets the counter back to 0, however many times interruption was switched on
        // before. Without it, later waits would keep waking for nothing.
        std::uint64_t value = 0;
        [[maybe_unused]] const auto n = ::read(m_interruptFd, &value, sizeof value);
    }
}

FT_STATUS SerialPortLink::discardPendingOutput()
{
    // Unlike purge, this gives the output no time to leave and does not take the write lock, so it
    // need not wait for a write in progress to finish.
    return m_gate.use([](int fd) -> FT_STATUS {
        return retryOnInterrupt([fd] { return ::tcflush(fd, TCOFLUSH); }) != 0 ? FT_IO_ERROR
                                                                               : FT_OK;
    });
}
