// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Feeds arbitrary bytes to the settings reader: only a file that is not text may be refused;
// a file read and written back unchanged is the same bytes; and a file whose every section
// is written anew reads back with the same values, and is stable.
#include "core/settings/settings_file.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::string error;
    const std::optional<SettingsFile> file = SettingsFile::parse(text, &error);
    if (!file) {
        if (error.rfind("line ", 0) != 0 || text.find('\0') == std::string_view::npos)
            __builtin_trap(); // only a NUL byte refuses a file, and it names its line
        return 0;
    }
    if (!text.empty() && file->format() != text)
        __builtin_trap();

    SettingsFile rewritten = *file;
    for (const std::string &name : file->sectionNames())
        rewritten.section(name);
    const std::string written = rewritten.format();
    const std::optional<SettingsFile> again = SettingsFile::parse(written, &error);
    if (!again || again->format() != written || again->sectionNames() != file->sectionNames())
        __builtin_trap();
    for (const std::string &name : file->sectionNames()) {
        if (!(*again->findSection(name) == *file->findSection(name)))
            __builtin_trap();
    }
    return 0;
}
