// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/firmware/package_error.h"

namespace {

// Picks the lead-in that packageErrorMessage puts straight before the path. Each text ends in a
// line break and two blanks, so the path lands on an indented line of its own.
const char *packageFailureText(int kind)
{
    switch (kind) {
    case PackageOpenFailed:
        return "I/O error while opening file:\n  ";
    case PackageReadFailed:
        return "Read error while processing file:\n  ";
    case PackageAuthenticationFailed:
        return "Authentication failed while processing file:\n  ";
    case PackageInconsistent:
        return "Data consistency check failed while processing file:\n  ";
    default:
        return "General I/O error on file:\n  ";
    }
}

} // namespace

std::string packageErrorMessage(int kind, const std::string &path)
{
    // The std::string operand makes this a concatenation, although the left side is a plain char
    // pointer.
    return packageFailureText(kind) + path;
}

void raisePackageError(int kind, const std::string &path)
{
    throw PackageError(packageErrorMessage(kind, path));
}
