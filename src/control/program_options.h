// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// --help and --version of the two programs, taken only as the one and only argument, before
// Qt sees the command line: they need no display.
#pragma once

#include <cstdio>
#include <cstring>
#include <optional>

// The exit code once the option is answered; nothing when the command line is not one
// of them. Standard output may be a closed pipe or a full disk: that is a failure too.
inline std::optional<int> answerStandardOption(int argc, char **argv, const char *program,
                                               const char *version, const char *help)
{
    if (argc != 2)
        return std::nullopt;
    int written = 0;
    if (std::strcmp(argv[1], "--help") == 0)
        written = std::fputs(help, stdout);
    else if (std::strcmp(argv[1], "--version") == 0)
        written = std::printf("%s %s\n", program, version);
    else
        return std::nullopt;
    return written >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}
