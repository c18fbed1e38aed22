// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The console's window position: what a section gives, and what a close writes.
#include "core/settings/console_settings.h"
#include "core/settings/settings_store.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Turns short settings texts into sections, reads the console's window position from them, and
// checks the text that a saved position leaves on disk. The load test works in memory: each case's
// value lines get a section header, are parsed, and go to loadConsolePosition. The save test goes
// through a SettingsStore on a temporary file and then loads the position back from it.
SettingsSection parsedSection(const std::string &lines)
{
    std::string error;
    const std::optional<SettingsFile> file = SettingsFile::parse("[Maldrin_USB]\n" + lines, &error);
    if (!file) {
        ADD_FAILURE() << error;
        return {};
    }
    // The section is copied out before the local file that holds it goes away. The header put in
    // front of the lines is what makes findSection succeed here, even for an empty case.
    return *file->findSection("Maldrin_USB");
}

} // namespace

TEST(ConsoleSettings, LoadTakesBothEdgesOrNeither)
{
    // A missing or wrongly typed edge discards the other one too, giving {0, 0}. An edge too large
    // for 32 bits counts as 0 by itself, so the good left edge 0x20 still loads as 32.
    const struct {
        const char *what;
        const char *lines;
        ConsolePosition expected;
    } cases[] = {
        {"first run", "", {0, 0}},
        {"both stored",
         "\"ApplicationTop\"=dword:fffffffe\n\"ApplicationLeft\"=dword:000005dc\n",
         {-2, 1500}},
        {"stored in the other order",
         "\"ApplicationLeft\"=dword:00000007\n\"ApplicationTop\"=dword:00000009\n",
         {9, 7}},
        {"other values beside them",
         "\"Other\"=\"x\"\n\"ApplicationTop\"=dword:00000010\n\"ApplicationLeft\"=dword:00000020\n",
         {16, 32}},
        {"top missing", "\"ApplicationLeft\"=dword:00000020\n", {0, 0}},
        {"left missing", "\"ApplicationTop\"=dword:00000010\n", {0, 0}},
        {"top a string", "\"ApplicationTop\"=\"16\"\n\"ApplicationLeft\"=dword:00000020\n", {0, 0}},
        {"top too large for 32 bits, alone",
         "\"ApplicationTop\"=dword:100000000\n\"ApplicationLeft\"=dword:00000020\n",
         {0, 32}},
        {"left a string",
         "\"ApplicationTop\"=dword:00000010\n\"ApplicationLeft\"=\"32\"\n",
         {0, 0}},
    };
    for (const auto &c : cases) {
        const ConsolePosition loaded = loadConsolePosition(parsedSection(c.lines));
        EXPECT_EQ(loaded.top, c.expected.top) << c.what;
        EXPECT_EQ(loaded.left, c.expected.left) << c.what;
    }
}

TEST(ConsoleSettings, SaveWritesTopThenLeftIntoItsOwnSection)
{
    TempFolder temp;
    const std::string path = temp.file("Maldrin_USB.conf");
    // Another section already holds a value of the same name, 0x63, which the save must leave
    // alone.
    writeWholeFile(path, "; Norvane settings\n[Other]\n\"ApplicationTop\"=dword:00000063\n");
    SettingsStore store(path);

    std::string error;
    ASSERT_TRUE(store.save(kConsoleSettingsSection, consolePositionSection({-2, 1500}), error))
        << error;
    // -2 is written as fffffffe and 1500 as 000005dc, after a blank line that parts the new
    // section from the old text.
    EXPECT_EQ(readWholeFile(path).value_or(""),
              "; Norvane settings\n[Other]\n\"ApplicationTop\"=dword:00000063\n\n"
              "[Maldrin_USB]\n\"ApplicationTop\"=dword:fffffffe\n"
              "\"ApplicationLeft\"=dword:000005dc\n");
    EXPECT_EQ(loadConsolePosition(store.load(kConsoleSettingsSection)),
              (ConsolePosition{-2, 1500}));
}
