// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Catches the lines of the Qt-free diagnostics hook for the length of a test, with every
// category on. One at a time: the hook is the program's, not the test's.
#pragma once

#include "core/link/diagnostics.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

class DiagnosticsCapture
{
public:
    DiagnosticsCapture()
    {
        lines().clear();
        Diagnostics::setSink(&collect);
        setAll(true);
    }
    ~DiagnosticsCapture()
    {
        setAll(false);
        Diagnostics::setSink(nullptr);
    }

    // Every line caught so far of `category`, joined by newlines.
    std::string text(DiagnosticCategory category) const
    {
        std::lock_guard<std::mutex> lock(mutex());
        std::string joined;
        for (const auto &[c, line] : lines()) {
            if (c == category)
                joined += line + "\n";
        }
        return joined;
    }

    static void setAll(bool on)
    {
        for (int i = 0; i < kDiagnosticCategoryCount; ++i)
            Diagnostics::setEnabled(static_cast<DiagnosticCategory>(i), on);
    }

private:
    static std::vector<std::pair<DiagnosticCategory, std::string>> &lines()
    {
        static std::vector<std::pair<DiagnosticCategory, std::string>> caught;
        return caught;
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static void collect(DiagnosticCategory category, std::string_view message)
    {
        std::lock_guard<std::mutex> lock(mutex());
        lines().emplace_back(category, std::string(message));
    }
};
