// altora-sim: the simulated amplifier on a pseudo-terminal, for the serial back end,
// ser2net and any other serial tool. Prints the device path on its first line.

#include "sim/sim_link.h"
#include "tools/altora_sim/pty_bridge.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *kUsage =
    "Usage: altora-sim [--link PATH] [--pacing wire|instant] [--power on|off]\n"
    "                  [--traffic on|off] [--serial STRING]\n"
    "       altora-sim --help | --version\n"
    "\n"
    "Serves a simulated ALTORA amplifier on a pseudo-terminal and prints the terminal's\n"
    "device path on the first line of output. A serial program opens that device as it\n"
    "would open the amplifier's USB serial port; the amplifier answers only at 115200\n"
    "baud, 8 data bits, no parity, 1 stop bit, as the real one does.\n"
    "\n"
    "  --link PATH        also place a symbolic link to the device at PATH (removed on\n"
    "                     exit); an existing file that is not a symbolic link is kept\n"
    "                     and the program ends with an error\n"
    "  --pacing wire      answers take the time they take on the wire, 10 bit times a\n"
    "                     byte (default); instant: at once\n"
    "  --power on|off     the amplifier's state at start (default on). A pseudo-terminal\n"
    "                     has no modem lines, so the power-on pulse of a real port cannot\n"
    "                     reach it: with off it stays off\n"
    "  --traffic on|off   transmit bursts while operating (default on)\n"
    "  --serial STRING    the serial number the amplifier reports (default QSIMALTORASIM)\n"
    "\n"
    "QUORVEL_SIM_KEYLOG=FOLDER appends every key code received to FOLDER/<serial>.keys.\n"
    "Ends on SIGTERM or SIGINT. Exit status: 0 after a clean end, 1 when the pty or the\n"
    "link cannot be made, 2 for a wrong command line.\n";

int g_stopPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto ignored = ::write(g_stopPipe[1], &byte, 1);
}

int usageError(const std::string &message)
{
    std::cerr << "altora-sim: " << message << "\nTry 'altora-sim --help'.\n";
    return 2;
}

bool onOff(const std::string &value, bool &out)
{
    if (value == "on" || value == "off") {
        out = value == "on";
        return true;
    }
    return false;
}

// Places a symbolic link to target at path, replacing only an older symbolic link.
bool placeLink(const std::string &path, const std::string &target)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        std::cerr << "altora-sim: " << path << " exists and is not a symbolic link; not replaced\n";
        return false;
    }
    const std::string temporary = path + ".altora-sim-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0
        || ::rename(temporary.c_str(), path.c_str()) != 0) {
        std::cerr << "altora-sim: cannot place the link " << path << ": " << std::strerror(errno)
                  << "\n";
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Removes the link only while it still points at this program's device.
void removeLink(const std::string &path, const std::string &target)
{
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n > 0 && std::string(buffer, std::size_t(n)) == target)
        ::unlink(path.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "altora-sim " << QUORVEL_VERSION << "\n";
        return 0;
    }

    // The command line rules; of the in-process simulation's variables only the key log
    // applies here.
    SimLinkOptions options;
    if (const char *folder = std::getenv("QUORVEL_SIM_KEYLOG"); folder && *folder)
        options.keyLogFolder = folder;
    options.serialNumber = "QSIMALTORASIM";
    std::string linkPath;
    // Every option takes a value: they come in pairs.
    for (std::size_t i = 0; i < args.size(); i += 2) {
        const std::string &arg = args[i];
        const bool hasValue = i + 1 < args.size();
        const std::string value = hasValue ? args[i + 1] : std::string();
        if (arg == "--link" && hasValue && !value.empty()) {
            linkPath = value;
        } else if (arg == "--pacing" && hasValue && (value == "wire" || value == "instant")) {
            options.pacing = value == "wire" ? SimPacing::Wire : SimPacing::Instant;
        } else if (arg == "--power" && hasValue && onOff(value, options.poweredOn)) {
        } else if (arg == "--traffic" && hasValue && onOff(value, options.traffic)) {
        } else if (arg == "--serial" && hasValue && !value.empty() && value.size() <= 15) {
            options.serialNumber = value;
        } else if (arg.starts_with("--") && !hasValue) {
            return usageError(arg + " needs a value");
        } else {
            return usageError("'" + arg + (hasValue ? " " + value : std::string())
                              + "' is not understood");
        }
    }

    if (::pipe2(g_stopPipe, O_CLOEXEC) != 0) {
        std::perror("altora-sim: pipe");
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    try {
        auto amplifier = std::make_unique<SimLink>(options.serialNumber, options);
        if (amplifier->open(0) != FT_OK) {
            std::cerr << "altora-sim: the simulated amplifier cannot be opened\n";
            return 1;
        }
        PtyBridge bridge(std::move(amplifier));
        if (!linkPath.empty() && !placeLink(linkPath, bridge.devicePath()))
            return 1;
        std::cout << bridge.devicePath() << std::endl;
        bridge.run(g_stopPipe[0]);
        if (!linkPath.empty())
            removeLink(linkPath, bridge.devicePath());
    } catch (const std::exception &error) {
        std::cerr << "altora-sim: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
