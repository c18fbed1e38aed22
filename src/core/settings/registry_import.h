// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// What a registry export of the Windows programs' keys holds for our settings files. An
// operator moving over brings `regedit /e` output: UTF-16LE with a byte-order mark (or the
// older 8-bit REGEDIT4 form), CRLF, a header line, then keys and values in the notation our
// own files use. The keys of interest are the terminal's, one per instance
// (HKEY_CURRENT_USER\Software\Norvane\Brevik_USB\<instance>), and the console's
// (HKEY_CURRENT_USER\Software\Norvane\Maldrin_USB). The values are read by the settings
// file's own lenient reader; only known values of the right type are taken.
#pragma once

#include "core/settings/settings_file.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Bytes of an export as UTF-8: UTF-16LE (with its byte-order mark) is converted; text
// without that mark is taken as it is. Nothing, with `error` set, for UTF-16 that is cut
// short.
std::optional<std::string> decodeRegistryExport(std::string_view bytes, std::string &error);

struct ImportedKey {
    enum class Program { Terminal, Console };
    Program program = Program::Terminal;
    std::string instance;             // the terminal's instance name; the console's section name
    SettingsSection taken;            // the values to merge, in the export's order
    std::vector<std::string> skipped; // one line each: the value (or line) and why
};

struct RegistryImport {
    std::vector<ImportedKey> keys;      // in the export's order
    std::vector<std::string> otherKeys; // keys of no program of ours, left alone
};

// Nothing, with `error` set, when the text does not start with a registry export's header.
std::optional<RegistryImport> readRegistryExport(std::string_view text, std::string &error);
