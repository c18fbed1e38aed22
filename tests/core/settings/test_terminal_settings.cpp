// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The terminal's load order, fallback and save, from the file's text to the settings and
// back to the file.
#include "core/settings/settings_store.h"
#include "core/settings/terminal_settings.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace std::string_literals;

namespace {

// Everything a load may set, one value a line, so a failed comparison shows the difference.
std::string describe(const TerminalSettings &s)
{
    // Both sides of a settings comparison go through this text, so a field left out here would go
    // unchecked. Booleans print as 0 or 1.
    std::ostringstream out;
    out << "id '" << s.idString << "' addressing " << s.idAddressing << "\n"
        << "window top " << s.top << " left " << s.left << " height " << s.height << " width "
        << s.width << "\n"
        << "keypad top " << s.keypadTop << " left " << s.keypadLeft << " visible "
        << s.keypadVisible << " basic visible " << s.basicKeypadVisible << "\n";
    // Preset slots are numbered from 1, so the loop includes kPresetCount itself.
    for (int n = 1; n <= kPresetCount; ++n) {
        const PresetSize size = s.presets.presetSlot(n);
        out << "preset " << n << " " << size.height << " x " << size.width << "\n";
    }
    out << "current preset " << s.presets.currentPreset() << "\n";
    return out.str();
}

// What the window holds before loading: every value different from what the file holds
// and from the fallback, so each one shows whether the load touched it.
TerminalSettings windowBefore()
{
    TerminalSettings s;
    // The row that stores the ID string as an integer expects this text to survive, while rows
    // with an empty or absent ID string expect it to be cleared.
    s.idString = "BEFORE";
    s.idAddressing = true;
    s.top = 11;
    s.left = 22;
    s.height = 333;
    s.width = 777;
    s.keypadTop = 44;
    s.keypadLeft = 55;
    s.keypadVisible = false;
    s.basicKeypadVisible = true;
    return s; // factory presets, preset 3
}

// The section every row starts from: all 21 values, each different from windowBefore().
using Lines = std::vector<std::pair<std::string, std::string>>; // name, what follows the '='
Lines storedLines()
{
    // Each second part is copied into the file as it stands, so a string carries its own quotes
    // and an integer is eight hex digits after "dword:". Integers are read as signed 32-bit
    // values: fffffffe is -2 and 000005dc is 1500.
    return {
        {"FTDI_ID_String", "\"FT12AB34\""},
        {"FTDI_ID_StringEnable", "dword:00000001"},
        {"ApplicationTop", "dword:fffffffe"},
        {"ApplicationLeft", "dword:000005dc"},
        {"ApplicationHeight", "dword:00000190"},
        {"ApplicationWidth", "dword:00000384"},
        {"ApplicationKeypadTop", "dword:00000258"},
        {"ApplicationKeypadLeft", "dword:0000001e"},
        {"ApplicationKeypadVisible", "dword:00000000"},
        {"ApplicationJKeypadVisible", "dword:00000000"},
        {"ApplicationPreset1Height", "dword:0000008c"},
        {"ApplicationPreset1Width", "dword:00000104"},
        {"ApplicationPreset2Height", "dword:000000dc"},
        {"ApplicationPreset2Width", "dword:000001fe"},
        {"ApplicationPreset3Height", "dword:00000122"},
        {"ApplicationPreset3Width", "dword:000002f8"},
        {"ApplicationPreset4Height", "dword:00000168"},
        {"ApplicationPreset4Width", "dword:000003f2"},
        {"ApplicationPreset5Height", "dword:000001ea"},
        {"ApplicationPreset5Width", "dword:00000596"},
        {"ApplicationPresetItem", "dword:00000004"},
    };
}

// What loading storedLines() gives.
TerminalSettings storedSettings()
{
    // These numbers are the decimal forms of the hex in storedLines(), so the two functions must
    // change together. For example 00000190 is 400 and 000003f2 is 1010.
    TerminalSettings s = windowBefore();
    s.idString = "FT12AB34";
    s.idAddressing = true;
    s.top = -2;
    s.left = 1500;
    s.height = 400;
    s.width = 900;
    s.keypadTop = 600;
    s.keypadLeft = 30;
    s.keypadVisible = false;
    s.basicKeypadVisible = false;
    // Height comes first, then width; entry n - 1 belongs to slot n.
    const PresetSize stored[] = {{140, 260}, {220, 510}, {290, 760}, {360, 1010}, {490, 1430}};
    for (int n = 1; n <= kPresetCount; ++n)
        s.presets.setPresetSlot(n, stored[n - 1]);
    s.presets.selectPreset(4);
    return s;
}

// The fallback on top of what was set before it.
void fallBack(TerminalSettings &s)
{
    // The expected presets come from applyFallback() itself, so the tests check when the fallback
    // is applied to them, not which sizes it picks. Height, width, basicKeypadVisible and the two
    // ID fields are left alone, so they still show how far the load got before it gave up.
    s.presets.applyFallback();
    s.keypadTop = 280;
    s.keypadLeft = 0;
    s.keypadVisible = true;
    s.top = 0;
    s.left = 0;
}

Lines without(Lines lines, const std::string &name)
{
    // The list is taken by value, so the caller's copy keeps the entry. A name that is not there
    // leaves the list as it was.
    std::erase_if(lines, [&](const auto &line) { return line.first == name; });
    return lines;
}

Lines with(Lines lines, const std::string &name, const std::string &value)
{
    // An existing name keeps its place and gets the new value; a new name goes to the end. That is
    // how "Future" and "AlsoFuture" land after the 21 known names, in that order.
    const auto it =
        std::find_if(lines.begin(), lines.end(), [&](const auto &l) { return l.first == name; });
    if (it == lines.end())
        lines.emplace_back(name, value);
    else
        it->second = value;
    return lines;
}

std::string fileText(const std::optional<Lines> &linear1)
{
    // LINEAR_2 stands first and holds a single value, 0x63 or 99, which the test looks for again
    // after LINEAR_1 is saved. With no list the LINEAR_1 header is left out as well, which differs
    // from a section with no entries.
    std::string text = "; Norvane settings\n\n[LINEAR_2]\n\"ApplicationTop\"=dword:00000063\n";
    if (linear1) {
        text += "\n[LINEAR_1]\n";
        for (const auto &[name, value] : *linear1)
            text += '"' + name + "\"=" + value + '\n';
    }
    return text;
}

} // namespace

TEST(TerminalSettings, LoadOrderFallbackAndSave)
{
    const Lines stored = storedLines();
    // The change is a plain function pointer, so a row can pass either a lambda without captures
    // or fallBack itself. Use this start when the file's values were applied up to the point the
    // row is about.
    const auto loadedFromStored = [](void (*change)(TerminalSettings &)) {
        TerminalSettings s = storedSettings();
        change(s);
        return s;
    };
    // Use this start when the load stops before the eight window values are applied, so the fields
    // still hold what the window had.
    const auto fromBefore = [](void (*change)(TerminalSettings &)) {
        TerminalSettings s = windowBefore();
        change(s);
        return s;
    };
    // Rows follow the load order: ID string, its flag, the eight window values, then the presets.
    // A missing ID string reads as empty and the load goes on, but one of the wrong type stops it
    // at the first step, leaving "BEFORE" in place. A preset item outside 1 to 5, such as 0, 6 or
    // -2, selects preset 1 and still counts as loaded, while a missing item brings the fallback.
    const struct {
        const char *what;
        std::optional<Lines> section; // none: the file has no section for this instance
        bool loaded;                  // false: the fallback applied
        TerminalSettings expected;
    } cases[] = {
        {"first start", std::nullopt, false, fromBefore([](TerminalSettings &s) {
             // Height 333, width 777 and basicKeypadVisible true stay as the window had them,
             // because the fallback does not set them.
             s.idString.clear();
             s.idAddressing = false;
             fallBack(s);
         })},
        {"every value stored", stored, true, storedSettings()},
        {"ID addressing on with an empty ID string", with(stored, "FTDI_ID_String", "\"\""), true,
         loadedFromStored([](TerminalSettings &s) {
             // The stored flag is 1, yet addressing ends up off: without an ID there is nothing to
             // address by, and this does not count as a failed load.
             s.idString.clear();
             s.idAddressing = false;
         })},
        {"ID addressing on with no ID string", without(stored, "FTDI_ID_String"), true,
         loadedFromStored([](TerminalSettings &s) {
             s.idString.clear();
             s.idAddressing = false;
         })},
        {"an empty ID string leaves its flag unread",
         with(with(stored, "FTDI_ID_String", "\"\""), "FTDI_ID_StringEnable", "\"1\""), true,
         loadedFromStored([](TerminalSettings &s) {
             // A flag stored as a string would count as missing and bring the fallback if it were
             // read. The load succeeds, which shows that the empty ID string ends this step first.
             s.idString.clear();
             s.idAddressing = false;
         })},
        {"any non-zero integer is true",
         with(with(with(stored, "FTDI_ID_StringEnable", "dword:ffffffff"),
                   "ApplicationKeypadVisible", "dword:00000002"),
              "ApplicationJKeypadVisible", "dword:80000000"),
         true, loadedFromStored([](TerminalSettings &s) {
             // As signed values ffffffff is -1 and 80000000 is the lowest 32-bit integer, so a
             // test for greater than zero or equal to 1 would fail this row. The reload further
             // down also shows that these flags survive a save.
             s.keypadVisible = true;
             s.basicKeypadVisible = true;
         })},
        {"ID addressing off is read", with(stored, "FTDI_ID_StringEnable", "dword:00000000"), true,
         loadedFromStored([](TerminalSettings &s) { s.idAddressing = false; })},
        {"preset item 0", with(stored, "ApplicationPresetItem", "dword:00000000"), true,
         loadedFromStored([](TerminalSettings &s) { s.presets.selectPreset(1); })},
        {"preset item 6", with(stored, "ApplicationPresetItem", "dword:00000006"), true,
         loadedFromStored([](TerminalSettings &s) { s.presets.selectPreset(1); })},
        {"preset item -2", with(stored, "ApplicationPresetItem", "dword:fffffffe"), true,
         loadedFromStored([](TerminalSettings &s) { s.presets.selectPreset(1); })},
        {"only preset 5's width missing", without(stored, "ApplicationPreset5Width"), false,
         loadedFromStored(fallBack)},
        {"preset item missing", without(stored, "ApplicationPresetItem"), false,
         loadedFromStored(fallBack)},
        {"ID flag missing with an ID string", without(stored, "FTDI_ID_StringEnable"), false,
         fromBefore([](TerminalSettings &s) {
             // The ID string is applied before its flag is looked up, so the new ID stays although
             // the load then fails. The window values in the file are not reached.
             s.idString = "FT12AB34";
             fallBack(s);
         })},
        {"the last window value missing: none of the eight applies",
         without(stored, "ApplicationJKeypadVisible"), false, fromBefore([](TerminalSettings &s) {
             // Seven of the eight values are readable, but height stays 333 and not the stored
             // 400. The eight must all be read before the first one is assigned.
             s.idString = "FT12AB34";
             fallBack(s);
         })},
        {"an integer stored as a string", with(stored, "ApplicationTop", "\"5\""), false,
         fromBefore([](TerminalSettings &s) {
             // A value of the wrong type counts as missing, so the outcome equals that of the row
             // above.
             s.idString = "FT12AB34";
             fallBack(s);
         })},
        {"the ID string stored as an integer", with(stored, "FTDI_ID_String", "dword:00000001"),
         false, fromBefore(fallBack)},
        {"values of other programs beside ours",
         with(with(stored, "Future", "\"kept\""), "AlsoFuture", "dword:00000007"), true,
         storedSettings()},
    };

    for (const auto &c : cases) {
        TempFolder temp;
        SettingsStore store(temp.file("Brevik_USB.conf"));
        writeWholeFile(store.path(), fileText(c.section));

        // Starting from windowBefore() makes a field the load did not touch visible in the
        // comparison.
        TerminalSettings settings = windowBefore();
        // EXPECT lets the other rows run after a failure, and the row's text tells which one it
        // was.
        EXPECT_EQ(loadTerminalSettings(store.load("LINEAR_1"), settings), c.loaded) << c.what;
        EXPECT_EQ(describe(settings), describe(c.expected)) << c.what;

        // The save writes all 21 values in their order, then whatever else was there.
        std::string error;
        // ASSERT leaves the whole test, remaining rows included, because the checks below need the
        // saved file. What is saved is the result of the load, so after a fallback the file
        // receives the fallback's values.
        ASSERT_TRUE(store.save("LINEAR_1", terminalSettingsSection(settings), error)) << error;
        const SettingsSection saved = store.load("LINEAR_1");
        std::vector<std::string> names;
        for (const SettingsEntry &entry : saved.entries())
            names.push_back(entry.name);
        // The comparison is of whole lists, so a wrong order, a lost name or a doubled name fails
        // it.
        std::vector<std::string> expectedNames(kTerminalSettingNames.begin(),
                                               kTerminalSettingNames.end());
        for (const auto &[name, value] : c.section.value_or(Lines{})) {
            // Known names in the row's section are already in the list; only foreign ones are
            // added, in the order the file had them.
            if (std::find(expectedNames.begin(), expectedNames.end(), name) == expectedNames.end())
                expectedNames.push_back(name);
        }
        EXPECT_EQ(names, expectedNames) << c.what;
        // Saving one instance must leave the other's section as it was: 0x63 is 99.
        EXPECT_EQ(store.load("LINEAR_2").dword("ApplicationTop").value, 99) << c.what;

        TerminalSettings reloaded = windowBefore();
        // This must succeed even in rows whose first load fell back, since the save has written
        // every value. Loading into a fresh windowBefore() keeps a value missing from the file
        // from passing unnoticed.
        EXPECT_TRUE(loadTerminalSettings(saved, reloaded)) << c.what;
        EXPECT_EQ(describe(reloaded), describe(settings)) << c.what;
    }
}

TEST(TerminalSettings, SavedValuesAreWrittenAsTheirIntegers)
{
    // The flags are set so that both a 1 and a 0 appear among the values checked below.
    TerminalSettings s = storedSettings();
    s.idAddressing = true;
    s.keypadVisible = true;
    s.basicKeypadVisible = false;
    const SettingsSection section = terminalSettingsSection(s);
    // The loop below indexes entries() by position, so a wrong size has to end the test here.
    ASSERT_EQ(section.entries().size(), kTerminalSettingNames.size());
    for (std::size_t i = 0; i < kTerminalSettingNames.size(); ++i)
        EXPECT_EQ(section.entries()[i].name, kTerminalSettingNames[i]);
    // The sample includes a negative number, both boolean values, the first and last preset sizes
    // and the selected preset, which is written as its number from 1.
    const struct {
        const char *name;
        std::int32_t value;
    } cases[] = {
        {"FTDI_ID_StringEnable", 1},       {"ApplicationTop", -2},
        {"ApplicationKeypadVisible", 1},   {"ApplicationJKeypadVisible", 0},
        {"ApplicationPreset1Height", 140}, {"ApplicationPreset5Width", 1430},
        {"ApplicationPresetItem", 4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(section.dword(c.name).value, c.value) << c.name;
    // The section holds the ID string without the quotes that surround it in the file.
    EXPECT_EQ(section.string("FTDI_ID_String").value, "FT12AB34");
}

TEST(TerminalSettings, TwoInstanceNamesKeepTheirValuesApart)
{
    TempFolder temp;
    SettingsStore store(temp.file("Brevik_USB.conf"));
    TerminalSettings first = storedSettings();
    TerminalSettings second = storedSettings();
    // The second instance differs in its ID, a window value, a preset size and the selected
    // preset, so a mix-up in one of these groups shows.
    second.idString = "FT99ZZ00";
    second.top = 700;
    second.presets.setPresetSlot(2, {230, 520});
    second.presets.selectPreset(2);

    std::string error;
    ASSERT_TRUE(store.save("LINEAR_1", terminalSettingsSection(first), error)) << error;
    // This save goes to a file that already holds LINEAR_1. Both instances are loaded only after
    // both saves, so a second save that damaged the first section would be caught.
    ASSERT_TRUE(store.save("LINEAR_2", terminalSettingsSection(second), error)) << error;

    const struct {
        const char *instance;
        bool loaded;
        TerminalSettings expected;
    } cases[] = {
        {"LINEAR_1", true, first},
        {"LINEAR_2", true, second},
        {"LINEAR_3", false,
         [] {
             // An instance without a section gets the first start's result, even though the file
             // exists and holds other instances.
             TerminalSettings s = windowBefore();
             s.idString.clear();
             s.idAddressing = false;
             fallBack(s);
             return s;
         }()},
    };
    for (const auto &c : cases) {
        TerminalSettings settings = windowBefore();
        EXPECT_EQ(loadTerminalSettings(store.load(c.instance), settings), c.loaded) << c.instance;
        EXPECT_EQ(describe(settings), describe(c.expected)) << c.instance;
    }
}

namespace {

// A file as a person or another program may have written it: one line form applied to
// every line of both sections.
struct FileForm {
    // Rows fill this struct by position, so a new or moved field means changing the initialisers
    // below too.
    const char *what;
    std::string bom;
    std::string lineEnd;
    std::string equals;
    bool shortDwords; // "dword:2" for "dword:00000002"
    bool finalLineEnd;
};

std::string formLine(const FileForm &form, const std::string &name, std::string value)
{
    // Strings pass through unchanged; only integers have a short form.
    if (form.shortDwords && value.starts_with("dword:")) {
        // The search starts at 6, just past "dword:". In "dword:00000190" the first other digit is
        // at 11, which gives "dword:190"; "dword:fffffffe" stays whole. If all digits are zero, a
        // single 0 must remain, or the value would be empty.
        const std::size_t digits = value.find_first_not_of('0', 6);
        value = "dword:" + (digits == std::string::npos ? "0" : value.substr(digits));
    }
    // The line end is left to the caller, which may have to omit it on the file's last line.
    return '"' + name + '"' + form.equals + value;
}

// LINEAR_1 first, then LINEAR_2, whose last line is the file's last line.
std::string formText(const FileForm &form, const Lines &linear1, const Lines &linear2,
                     const std::string &extra1, const std::string &extra2)
{
    // A byte-order mark counts as one only at the very start of the file, so it goes before the
    // comment line.
    std::string text =
        form.bom + "; by hand" + form.lineEnd + form.lineEnd + "[LINEAR_1]" + form.lineEnd;
    for (const auto &[name, value] : linear1)
        text += formLine(form, name, value) + form.lineEnd;
    // The extra text brings its own line ends, which stay "\n" whatever the form says.
    text += extra1;
    // The second extra goes between the header and the first value, so the file still ends with a
    // value line.
    text += form.lineEnd + "[LINEAR_2]" + form.lineEnd + extra2;
    for (std::size_t i = 0; i < linear2.size(); ++i) {
        text += formLine(form, linear2[i].first, linear2[i].second);
        // Only the last of the lines can lose its line end, and only when finalLineEnd is false.
        if (i + 1 < linear2.size() || form.finalLineEnd)
            text += form.lineEnd;
    }
    return text;
}

} // namespace

// One table over generated files: every lenient form, lines that cannot be read in either
// section, a number out of range, a damaged header. Each row: what both instances load, and
// the file after LINEAR_1 saves once (LINEAR_2's lines byte for byte).
TEST(TerminalSettings, FilesWrittenByHandKeepEveryInstance)
{
    const FileForm canonical{"canonical", "", "\n", "=", false, true};
    // Each variant starts as a copy of the canonical form, so a row names just what it changes.
    const auto form = [&](const char *what, auto change) {
        FileForm f = canonical;
        f.what = what;
        change(f);
        return f;
    };
    // LINEAR_2 differs from LINEAR_1 only in its top, 99 against -2, which is enough to show a
    // load that read the wrong section.
    const Lines linear2Lines = with(storedLines(), "ApplicationTop", "dword:00000063");
    TerminalSettings linear2Loaded = storedSettings();
    linear2Loaded.top = 99;

    // An empty expect1 means the row loads exactly storedSettings(). In the row with "[LINEAR_3",
    // the header lacks its closing bracket and an ApplicationTop of 7 follows; LINEAR_1 must still
    // load -2, so that line must not be taken as its own.
    const struct {
        FileForm form;
        Lines linear1;
        std::string extra1, extra2; // lines added at the end of a section's values
        std::function<void(TerminalSettings &)> expect1;
    } cases[] = {
        {canonical, storedLines(), "", "", [](TerminalSettings &) {}},
        {form("no line end after the last line", [](FileForm &f) { f.finalLineEnd = false; }),
         storedLines(), "", "", [](TerminalSettings &) {}},
        {form("byte-order mark", [](FileForm &f) { f.bom = "\xEF\xBB\xBF"; }), storedLines(), "",
         "", [](TerminalSettings &) {}},
        {form("CRLF", [](FileForm &f) { f.lineEnd = "\r\n"; }), storedLines(), "", "",
         [](TerminalSettings &) {}},
        {form("blanks around =", [](FileForm &f) { f.equals = " = "; }), storedLines(), "", "",
         [](TerminalSettings &) {}},
        {form("short dwords", [](FileForm &f) { f.shortDwords = true; }), storedLines(), "", "",
         [](TerminalSettings &) {}},
        {form("all of them",
              [](FileForm &f) { f = {"", "\xEF\xBB\xBF", "\r\n", " =", true, false}; }),
         storedLines(), "", "", [](TerminalSettings &) {}},
        {canonical, storedLines(), "", "garbage in the other section\n", [](TerminalSettings &) {}},
        {canonical, storedLines(), "\"Comment\"=hex:00,01\n[LINEAR_3\n\"ApplicationTop\"=dword:7\n",
         "", [](TerminalSettings &) {}},
        {canonical, with(storedLines(), "ApplicationPreset2Width", "dword:100000000"), "", "",
         [](TerminalSettings &s) {
             // Hex 100000000 needs 33 bits. Unlike a missing width, which brings the fallback,
             // this one changes only itself: slot 2 becomes 220 x 508, and the other slots and the
             // selection of preset 4 stay as stored.
             s.presets.setPresetSlot(2, {220, 508});
         }},
        {canonical, with(storedLines(), "ApplicationPresetItem", "dword:fffffffff"), "", "",
         [](TerminalSettings &s) { s.presets.selectPreset(1); }},
        {canonical, with(storedLines(), "ApplicationTop", "dword:zz"), "", "",
         [](TerminalSettings &s) {
             // The expectation starts from storedSettings(), so the window's earlier values are
             // put back by hand before fallBack() runs. Height, width and basicKeypadVisible are
             // what remains of them; the fallback replaces the others. The ID was read before the
             // bad value and stays.
             s.top = 11; // the window's eight values are not applied: one of them is missing
             s.left = 22;
             s.height = 333;
             s.width = 777;
             s.keypadVisible = false;
             s.basicKeypadVisible = true;
             fallBack(s);
         }},
    };
    for (const auto &c : cases) {
        const std::string what = std::string(c.form.what) + " / " + c.extra1 + c.extra2;
        TempFolder temp;
        SettingsStore store(temp.file("Brevik_USB.conf"));
        // The text is kept so that the file after the save can be compared with it byte for byte.
        const std::string text = formText(c.form, c.linear1, linear2Lines, c.extra1, c.extra2);
        writeWholeFile(store.path(), text);

        TerminalSettings one = windowBefore();
        TerminalSettings two = windowBefore();
        // The result is not checked here because one row falls back; the comparison of the
        // settings below covers both outcomes.
        loadTerminalSettings(store.load("LINEAR_1"), one);
        loadTerminalSettings(store.load("LINEAR_2"), two);
        TerminalSettings expected1 = storedSettings();
        c.expect1(expected1);
        EXPECT_EQ(describe(one), describe(expected1)) << what;
        EXPECT_EQ(describe(two), describe(linear2Loaded)) << what;

        // No row loads a top of 5, so the save has a real change to write and the reload can prove
        // that it arrived.
        one.top = 5;
        std::string error;
        ASSERT_TRUE(store.save("LINEAR_1", terminalSettingsSection(one), error)) << error;
        // If the file cannot be read, the empty text fails the checks below instead of ending the
        // test with an exception.
        const std::string after = readWholeFile(store.path()).value_or("");
        // The tail runs from the LINEAR_2 header to the end of the file, so it takes in the
        // garbage line and a missing last line end where the row has them.
        const std::string tail = text.substr(text.find("[LINEAR_2]"));
        // The line end before the tail makes sure that the header still starts a line of its own
        // after LINEAR_1 was rewritten.
        EXPECT_TRUE(after.ends_with(c.form.lineEnd + tail)) << what << "\n" << after;
        // The save must also keep what stands before the first section: the byte-order mark, the
        // comment and the file's own kind of line end.
        EXPECT_TRUE(after.starts_with(c.form.bom + "; by hand" + c.form.lineEnd)) << what;
        TerminalSettings back = windowBefore();
        // Even the row that fell back loads now, because the save replaced its unreadable value.
        EXPECT_TRUE(loadTerminalSettings(store.load("LINEAR_1"), back)) << what;
        EXPECT_EQ(describe(back), describe(one)) << what;
        // Without this reset, values from the first load could hide ones that the save had lost.
        two = windowBefore();
        loadTerminalSettings(store.load("LINEAR_2"), two);
        EXPECT_EQ(describe(two), describe(linear2Loaded)) << what;
        // Neither unreadable lines nor a damaged header may leave a file with this ending beside
        // the settings.
        EXPECT_FALSE(std::filesystem::exists(store.path() + ".damaged")) << what;
    }
}
