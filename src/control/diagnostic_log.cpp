// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "control/diagnostic_log.h"

#include "core/link/diagnostics.h"

#include <QString>

#include <cstring>

// Off below critical: the categories say nothing, not even their warnings, until a rule
// turns them on.
Q_LOGGING_CATEGORY(lcLink, "quorvel.link", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcPoll, "quorvel.poll", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcConnect, "quorvel.connect", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcFirmware, "quorvel.firmware", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcControl, "quorvel.control", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcSettings, "quorvel.settings", QtCriticalMsg)

namespace {

using CategoryFunction = const QLoggingCategory &(*)();

struct Pairing {
    DiagnosticCategory core;
    CategoryFunction qt;
    const char *name;
};

const Pairing kPairings[] = {
    {DiagnosticCategory::Link, lcLink, "quorvel.link"},
    {DiagnosticCategory::Poll, lcPoll, "quorvel.poll"},
    {DiagnosticCategory::Connect, lcConnect, "quorvel.connect"},
    {DiagnosticCategory::Firmware, lcFirmware, "quorvel.firmware"},
    {DiagnosticCategory::Control, lcControl, "quorvel.control"},
    {DiagnosticCategory::Settings, lcSettings, "quorvel.settings"},
};
static_assert(std::size(kPairings) == kDiagnosticCategoryCount);

QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

// Qt calls the filter for every category when it is registered and again whenever the rules
// change; the core's flags follow the rules that way.
void followRules(QLoggingCategory *category)
{
    if (g_previousFilter)
        g_previousFilter(category);
    for (const Pairing &pairing : kPairings) {
        if (std::strcmp(category->categoryName(), pairing.name) == 0)
            Diagnostics::setEnabled(pairing.core, category->isDebugEnabled());
    }
}

void writeLine(DiagnosticCategory category, std::string_view message)
{
    for (const Pairing &pairing : kPairings) {
        if (pairing.core == category) {
            qCDebug(pairing.qt).noquote()
                << QString::fromUtf8(message.data(), qsizetype(message.size()));
            return;
        }
    }
}

} // namespace

void DiagnosticLog::install()
{
    Diagnostics::setSink(writeLine);
    g_previousFilter = QLoggingCategory::installFilter(followRules);
    // Registers each category, if it is not yet, so its flag is set now.
    for (const Pairing &pairing : kPairings)
        Diagnostics::setEnabled(pairing.core, pairing.qt().isDebugEnabled());
}
