// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// A settings file on disk, shared by every process of the user: terminals of other
// instances and the console save into the same files at any time.
//
// Saving: under an exclusive flock() on `<file>.lock` (a file of its own, so replacing the
// settings file does not drop the lock) the current file is read, the named section takes
// the given values, and the whole text goes to a new temporary file beside the file (O_EXCL,
// with the old file's mode, 0600 for a new one) that is synced and renamed over the old
// one; then the folder is synced. When the file is a symbolic link, the file it links to is
// the one replaced, and the link stays. Readers never lock: a rename is atomic, so they see the old
// file or the new one. A process killed in the middle leaves the old file or the new one, and at
// worst a temporary `<file>.tmp-XXXXXX`. Every temporary file is made under the lock, so whoever
// holds the lock knows the ones it finds are left over from a killed save and removes them.
// The lock file itself is never removed: removing it would let two savers hold "the" lock
// on two different files.
#pragma once

#include "core/settings/settings_file.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// $XDG_CONFIG_HOME/Norvane when XDG_CONFIG_HOME is set to an absolute path, otherwise
// $HOME/.config/Norvane (the home folder from the user database when HOME is not set to an
// absolute path). Empty when no home folder can be found; nothing is then saved.
std::string settingsFolder();
// The same for a process with these two variables (either may be null).
std::string settingsFolderFor(const char *xdgConfigHome, const char *home);
// Why nothing can be saved when settingsFolder() is empty.
inline constexpr std::string_view kNoSettingsFolder =
    "no settings folder (neither XDG_CONFIG_HOME nor a home folder is usable)";

class SettingsStore
{
public:
    explicit SettingsStore(std::string path);

    const std::string &path() const { return m_path; }

    // The section's values as the file holds them now. A missing or unreadable file, one
    // that is not text (or not a regular file, or larger than any settings file we write)
    // reads as an empty section, so the caller's fallback applies. Lines the reader ignores
    // are warned about once each, on stderr and in the log, with the file and line. Creates,
    // writes and locks nothing.
    SettingsSection load(std::string_view section) const;

    // Puts `values` into the section: values of the same name are replaced, values the
    // section holds that `values` does not name are kept after them, other sections stay
    // as they are, byte for byte, and so do the lines the reader ignores. A file that is not
    // text is first kept as `<file>.damaged` (replacing an older one) and the new file holds
    // only this section. A file that exists but cannot be read
    // is not replaced. On failure returns false with `error` naming the file and the
    // system's reason, and the old file is as it was (except when only the final sync of
    // the folder failed: the new file is in place then, but may not survive a power loss).
    // Waits at most ten seconds for another process's save to finish.
    bool save(std::string_view section, const SettingsSection &values, std::string &error);
    // The same for several sections at once, under one lock and in one replacement.
    bool saveSections(const std::vector<std::pair<std::string, SettingsSection>> &sections,
                      std::string &error);

private:
    std::string m_path;
};

// Larger files are never ours; they read as damaged instead of filling the memory.
inline constexpr std::size_t kMaxSettingsFileSize = 16 * 1024 * 1024;
