// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// altora-sim: the simulated amplifier on a pseudo-terminal, for the serial back end,
// ser2net and any other serial tool. Prints the device path on its first line.

#include "sim/sim_fault_plan.h"
#include "sim/sim_link.h"
#include "tools/altora_sim/fault_console.h"
#include "tools/altora_sim/pty_bridge.h"

#include <cerrno>
#include <charconv>
#include <chrono>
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

// The options fill a SimLinkOptions, from which main() builds one SimLink and hands it to a
// PtyBridge, whose run() carries the traffic until the stop pipe becomes readable. FaultConsole,
// served by the same run(), passes fault lines on to that SimLink. Callbacks join the parts: a
// vanish fault asks the bridge to drop the pty, and the bridge reports through onGone and onBack,
// which move the symbolic link and write to the events file. Signal handling, link and control
// socket are set up before the device path is printed, so that line also says that the program is
// ready.
constexpr const char *kUsage =
    "Usage: altora-sim [--link PATH] [--pacing wire|instant] [--power on|off]\n"
    "                  [--traffic on|off] [--serial STRING] [--fault FAULT]...\n"
    "                  [--control SOCKET] [--faults-from-stdin on|off] [--seed N]\n"
    "                  [--events FILE]\n"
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
    "  --fault FAULT      a fault to inject, KIND[:option=value,...]; may be repeated\n"
    "  --control SOCKET   also take fault lines on a Unix socket at SOCKET, open to this\n"
    "                     user only (an older socket there is replaced, any other file kept)\n"
    "  --faults-from-stdin on|off  take fault lines on standard input (default on)\n"
    "  --seed N           seed of the faults' chances and random bytes (default: the time)\n"
    "  --events FILE      append a line to FILE for each fault that strikes, and when the\n"
    "                     device goes and comes back, with the time in milliseconds\n"
    "\n"
    "Faults strike the amplifier's answers to the poll: once (the next answer), every N\n"
    "answers (every=N) or at each answer with a probability (chance=P, above 0, at most 1).\n"
    "Kinds, with their own option:\n"
    "%KINDS%"
    "A vanish closes the pty and makes a new one when the device is back; the link of\n"
    "--link goes with it and then points at the new device.\n"
    "\n"
    "While it runs, each line on standard input or on the control socket is a FAULT as\n"
    "above, 'stats' or 'clear' (forget the faults ordered). The answer is one line: 'ok',\n"
    "'error: ' and why, or for stats: responses=N faults=N recovered=N pending=N, then\n"
    "KIND=struck/recovered/longest-ms for each kind that struck, and keys=N. A fault is\n"
    "recovered from when, after its end, two clean answers in a row have gone out.\n"
    "\n"
    "QUORVEL_SIM_KEYLOG=FOLDER appends every key code received to FOLDER/<serial>.keys.\n"
    "Ends on SIGTERM or SIGINT. Exit status: 0 after a clean end, 1 when the pty or the\n"
    "link cannot be made, 2 for a wrong command line.\n";

// Global because a signal handler gets no context of its own. The handler writes to [1]; run()
// polls [0].
int g_stopPipe[2] = {-1, -1};

// Puts the list of fault kinds in place of the marker, whose length is the 7. The marker must stay
// in kUsage: without it find() returns npos and replace() throws.
std::string usageText()
{
    std::string text = kUsage;
    text.replace(text.find("%KINDS%"), 7, sim::faultKindsHelp());
    return text;
}

// Wall-clock time since 1970, not time since the start, so the event lines can be matched with
// other logs. It also gives the default fault seed.
std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Does nothing but write(), which is allowed in a signal handler. The bridge polls the pipe
// without reading the byte, so the stop request stays visible: it first ends the wait for a
// vanished device and then the main loop.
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

// Leaves out as it was when the value is neither word, so a default survives a refused value.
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
    // lstat sees the link itself, so a link whose device is already gone is still recognised and
    // replaced.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        std::cerr << "altora-sim: " << path << " exists and is not a symbolic link; not replaced\n";
        return false;
    }
    // The link is made under a temporary name beside path and then renamed over it. The rename
    // replaces the old link in one step, so a program opening path finds either the old link or
    // the new one, never a gap. For /tmp/amp and process 4711 the temporary name is
    // /tmp/amp.altora-sim-4711.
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
    // readlink adds no terminating zero, so the text is built from the returned length. The
    // comparison spares a link that another instance has since pointed at its own device.
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n > 0 && std::string(buffer, std::size_t(n)) == target)
        ::unlink(path.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << usageText();
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "altora-sim " << QUORVEL_VERSION << "\n";
        return 0;
    }

    // The command line rules; of the in-process simulation's variables only the key log
    // applies here.
    SimLinkOptions options;
    // A variable that is set but empty counts as not set.
    if (const char *folder = std::getenv("QUORVEL_SIM_KEYLOG"); folder && *folder)
        options.keyLogFolder = folder;
    options.serialNumber = "QSIMALTORASIM";
    std::string linkPath;
    std::string controlPath;
    std::string eventsPath;
    bool faultsFromStdin = true;
    // Set before the options are read, so that --seed can replace it. Without that option the
    // chances differ from run to run.
    options.faultSeed = std::uint64_t(nowMs());
    // Every option takes a value: they come in pairs.
    for (std::size_t i = 0; i < args.size(); i += 2) {
        // Where a branch tests the value along with the name, a bad value falls through to the
        // last else and is refused there. The branches with empty bodies have done their work
        // already: onOff() stores the value while the condition is evaluated.
        const std::string &arg = args[i];
        // False only for the last word of an odd number of words.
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
        } else if (arg == "--fault" && hasValue) {
            std::string why;
            const auto rule = sim::parseFaultRule(value, why);
            if (!rule)
                return usageError("--fault " + value + ": " + why);
            // Rules add up when the option is repeated; for options that hold a single value the
            // last one counts.
            options.faults.push_back(*rule);
        } else if (arg == "--control" && hasValue && !value.empty()) {
            controlPath = value;
        } else if (arg == "--events" && hasValue && !value.empty()) {
            eventsPath = value;
        } else if (arg == "--faults-from-stdin" && hasValue && onOff(value, faultsFromStdin)) {
        } else if (arg == "--seed" && hasValue) {
            // from_chars takes neither leading blanks nor a sign, and it reports a value beyond 64
            // bits through ec. For "12x" it stops at the x, so end differs from the end of the
            // text and the seed is refused.
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), options.faultSeed);
            if (value.empty() || ec != std::errc() || end != value.data() + value.size())
                return usageError("--seed " + value + ": not a whole number");
        } else if (arg.starts_with("--") && !hasValue) {
            return usageError(arg + " needs a value");
        } else {
            return usageError("'" + arg + (hasValue ? " " + value : std::string())
                              + "' is not understood");
        }
    }

    // The pipe must exist before the handlers are installed, since a signal may arrive right after
    // that.
    if (::pipe2(g_stopPipe, O_CLOEXEC) != 0) {
        std::perror("altora-sim: pipe");
        return 1;
    }
    // No SA_RESTART is set, so a signal can interrupt a waiting call with EINTR; the loops in the
    // bridge and the console allow for that. SIGPIPE is ignored further down so that writing to a
    // control client that has gone returns an error instead of ending the program.
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    std::FILE *events = nullptr;
    if (!eventsPath.empty()) {
        // Mode a keeps the lines of earlier runs; e closes the file in any program started from
        // here.
        events = std::fopen(eventsPath.c_str(), "ae");
        if (!events) {
            std::cerr << "altora-sim: cannot write " << eventsPath << ": " << std::strerror(errno)
                      << "\n";
            return 1;
        }
        // Line buffering brings each event into the file as it happens, so the file can be
        // followed during a run. It has to be set before the first write.
        std::setvbuf(events, nullptr, _IOLBF, 0);
    }
    // Does nothing when no events file was asked for, so the callbacks need not check.
    const auto note = [events](const std::string &what) {
        if (events)
            std::fprintf(events, "%lld %s\n", static_cast<long long>(nowMs()), what.c_str());
    };

    try {
        // The callback goes into the options before the bridge exists, because the bridge is built
        // around the finished SimLink. It therefore captures this pointer by reference and ignores
        // a vanish until the pointer is set below.
        PtyBridge *served = nullptr;
        options.vanish = [&served](std::uint32_t seconds) {
            if (served)
                served->requestVanish(seconds);
        };
        options.faultStruck = [&note](std::string_view kind) {
            note("struck " + std::string(kind));
        };
        auto amplifier = std::make_unique<SimLink>(options.serialNumber, options);
        // Does not own: the bridge takes over the SimLink in a moment. The pointer stays good for
        // the callbacks and the console because the console is declared after the bridge and so
        // destroyed before it.
        SimLink *sim = amplifier.get();
        // Opened before the bridge is built, whose constructor already passes the pty's line
        // settings on to the link.
        if (amplifier->open(0) != FT_OK) {
            std::cerr << "altora-sim: the simulated amplifier cannot be opened\n";
            return 1;
        }
        PtyBridge bridge(std::move(amplifier));
        served = &bridge;
        // A copy of the path that the link points at, not a live view of the bridge: onGone needs
        // the old path to recognise its own link, and onBack then stores the new one.
        std::string devicePath = bridge.devicePath();
        // At the start a link that cannot be placed ends the program; after a vanish it only gives
        // a message and the device is served without it.
        if (!linkPath.empty() && !placeLink(linkPath, devicePath))
            return 1;
        // Called once the pty is closed and before the wait for its return, so the link does not
        // lead to a dead device in the meantime.
        bridge.onGone = [&] {
            if (!linkPath.empty())
                removeLink(linkPath, devicePath);
            note("gone");
        };
        bridge.onBack = [&](const std::string &path) {
            devicePath = path;
            if (!linkPath.empty())
                placeLink(linkPath, devicePath);
            sim->deviceReturned();
            note("back " + path);
        };

        // Whatever is not exactly stats or clear is parsed as a fault, by the same parser as
        // --fault. The answer repeats the rule as it was understood.
        FaultConsole console([sim](const std::string &line) -> std::string {
            if (line == "stats")
                return sim->faultReport();
            if (line == "clear") {
                sim->clearFaults();
                return "ok";
            }
            std::string why;
            const auto rule = sim::parseFaultRule(line, why);
            if (!rule)
                return "error: " + why;
            sim->addFault(*rule);
            return "ok " + sim::faultRuleText(*rule);
        });
        if (!controlPath.empty()) {
            std::string why;
            // Listening starts before the device path is printed, so a script that has read that
            // line can connect at once.
            if (!console.listen(controlPath, why)) {
                std::cerr << "altora-sim: " << why << "\n";
                return 1;
            }
        }
        if (faultsFromStdin) {
            // Started in the background of a shell, the program must not be stopped for
            // reading the terminal: the read fails instead, and standard input is left alone.
            ::signal(SIGTTIN, SIG_IGN);
            console.watchStandardInput();
        }
        // endl flushes: into a pipe, stdout is buffered in full, and a script waiting for the path
        // would otherwise get nothing while the program runs.
        std::cout << devicePath << std::endl;
        // Blocks here until a stop signal arrives or polling fails.
        bridge.run(g_stopPipe[0], &console);
        if (!linkPath.empty())
            removeLink(linkPath, devicePath);
    } catch (const std::exception &error) {
        // Reached for instance when the pty cannot be made, at the start or on the return from a
        // vanish; the bridge throws in both cases.
        std::cerr << "altora-sim: " << error.what() << "\n";
        return 1;
    }
    // Closed only after the try block has destroyed the bridge and the SimLink, whose callbacks
    // write to this file.
    if (events)
        std::fclose(events);
    return 0;
}
