// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "support/test_world.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Lets a test program go on only when the private resources it declared are really in place.
// testWorldIsPrivate looks up each need in quorvelTestNeeds, then compares a marker variable with
// the variable the program would use, and on a mismatch prints the reason and a command to rerun.
// An unset variable reads as an empty string throughout.
std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

bool needs(const char *what)
{
    // The spaces around both strings make this a whole-word search: "bus" is found in "bus xvfb"
    // but would not be found in "dbus".
    const std::string words = std::string(" ") + quorvelTestNeeds + " ";
    return words.find(std::string(" ") + what + " ") != std::string::npos;
}

// The private one when the wrapper's marker names the value the program sees.
bool isPrivate(const char *marker, const char *variable)
{
    const std::string given = environment(marker);
    // Without the first test, a marker and a variable that are both unset would compare equal and
    // pass as private.
    return !given.empty() && given == environment(variable);
}

} // namespace

bool testWorldIsPrivate(const char *program)
{
    const char *missing = nullptr;
    if (needs("bus") && !isPrivate("QUORVEL_TEST_BUS", "DBUS_SESSION_BUS_ADDRESS"))
        missing = "a session bus of its own, and would otherwise use the one it inherited "
                  "(a desktop's, perhaps with a terminal driving a real amplifier)";
    else if (needs("xvfb") && !isPrivate("QUORVEL_TEST_DISPLAY", "DISPLAY"))
        missing = "an X server of its own, and would otherwise open windows and type keys on "
                  "the display it inherited";
    if (!missing)
        return true;
    const char *slash = std::strrchr(program, '/');
    std::fprintf(stderr,
                 "%s: not started: this test needs %s.\n"
                 "Run it through ctest (ctest --test-dir build -R %s) or "
                 "tests/support/run-test%s%s -- %s\n",
                 program, missing, slash ? slash + 1 : program, needs("bus") ? " --bus" : "",
                 needs("xvfb") ? " --display xvfb" : "", program);
    return false;
}
