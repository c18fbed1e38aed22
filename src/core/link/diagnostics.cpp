// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/link/diagnostics.h"

#include <atomic>

namespace {

// Keeps one flag per category and a single sink pointer, all atomic, so threads can log while
// another changes the settings without a lock. A line must pass its category's flag and then find
// a sink, or it is dropped silently.
static_assert(static_cast<int>(DiagnosticCategory::Settings) + 1 == kDiagnosticCategoryCount,
              "a category was added: count it");

// Relaxed: a flag that turns on a moment late loses a line, nothing more.
std::atomic<bool> g_enabled[kDiagnosticCategoryCount];
std::atomic<Diagnostics::Sink> g_sink{nullptr};

int indexOf(DiagnosticCategory category)
{
    const int index = static_cast<int>(category);
    // A value outside the enum becomes -1, which reads as off and is ignored when set.
    return index >= 0 && index < kDiagnosticCategoryCount ? index : -1;
}

} // namespace

bool Diagnostics::enabled(DiagnosticCategory category) noexcept
{
    const int index = indexOf(category);
    return index >= 0 && g_enabled[index].load(std::memory_order_relaxed);
}

void Diagnostics::setEnabled(DiagnosticCategory category, bool on) noexcept
{
    if (const int index = indexOf(category); index >= 0)
        g_enabled[index].store(on, std::memory_order_relaxed);
}

void Diagnostics::setSink(Sink sink) noexcept
{
    g_sink.store(sink, std::memory_order_release);
}

void Diagnostics::write(DiagnosticCategory category, std::string_view message)
{
    if (!enabled(category))
        return;
    // Loaded once, so clearing the sink between the test and the call cannot cause a null call.
    if (const Sink sink = g_sink.load(std::memory_order_acquire))
        sink(category, message);
}
