// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Package failures: one raiser turns a failure kind and the package path into an
// exception whose message the operator sees. Kept apart from LinkError so that the
// update can tell a bad package from a broken link.
#pragma once

#include "core/protocol/link_error.h"

#include <string>

class PackageError : public TerminalException
{
public:
    using TerminalException::TerminalException;
};

enum PackageFailure : int {
    PackageOpenFailed = 0,
    PackageReadFailed = 1,
    PackageAuthenticationFailed = 2,
    PackageInconsistent = 3, // also every transfer failure that is not the link's
    PackageGeneralFailure = 4,
};

// The kind's text followed directly by the path; kinds outside 0..3 take kind 4's text.
std::string packageErrorMessage(int kind, const std::string &path);

[[noreturn]] void raisePackageError(int kind, const std::string &path);
