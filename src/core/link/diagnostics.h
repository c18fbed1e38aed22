// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The diagnostics hook of the Qt-free code: a trace that a user reporting a fault can turn
// on, off by default. The programs connect it to their logging categories at start-up
// (quorvel.link, quorvel.poll, ...); until then, and in the tests of the core, nothing is
// written.
//
// A category's flag is read before anything is formatted, so a trace on a hot path costs
// one atomic load while its category is off:
//
//     Diagnostics::log(DiagnosticCategory::Poll, [&] { return "lost sync"; });
#pragma once

#include <string>
#include <string_view>
#include <utility>

enum class DiagnosticCategory { Link, Poll, Connect, Firmware, Control, Settings };
inline constexpr int kDiagnosticCategoryCount = 6;

class Diagnostics
{
public:
    // Receives each line whose category is on; may be called from any thread.
    using Sink = void (*)(DiagnosticCategory category, std::string_view message);

    static bool enabled(DiagnosticCategory category) noexcept;
    static void setEnabled(DiagnosticCategory category, bool on) noexcept;
    // nullptr drops every line.
    static void setSink(Sink sink) noexcept;

    // Writes the line if its category is on and a sink is set.
    static void write(DiagnosticCategory category, std::string_view message);

    // Calls `format` (returning something a std::string can be made of) only when the
    // category is on.
    template <typename Format>
    static void log(DiagnosticCategory category, Format &&format)
    {
        if (enabled(category))
            write(category, std::string(std::forward<Format>(format)()));
    }
};
