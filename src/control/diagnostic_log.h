// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The programs' diagnostics: one logging category per part, all silent unless the user turns
// them on (QT_LOGGING_RULES="quorvel.*=true", or a rule of a qtlogging.ini). The Qt-free code
// writes through its own hook (core/link/diagnostics.h); install() ties that hook to these
// categories, so both follow the same rules.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcLink)
Q_DECLARE_LOGGING_CATEGORY(lcPoll)
Q_DECLARE_LOGGING_CATEGORY(lcConnect)
Q_DECLARE_LOGGING_CATEGORY(lcFirmware)
Q_DECLARE_LOGGING_CATEGORY(lcControl)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)

class DiagnosticLog
{
public:
    // Once, at the start of main(), before any thread of the program's own runs.
    static void install();
};
