// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// A registry export of the Windows programs' keys, read for our settings files: UTF-16LE
// decoding, which keys and values are taken, and what is skipped and why.
#include "core/settings/registry_import.h"
#include "core/settings/window_fit.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

// regedit's own encoding: UTF-16LE with its byte-order mark.
std::string utf16le(const std::u16string &text)
{
    // The mark U+FEFF comes out as FF FE when the low byte goes first.
    std::string out = "\xFF\xFE";
    // Each 16-bit unit becomes two bytes, low byte first: U+00E9 gives E9 00.
    for (const char16_t unit : text) {
        out += char(unit & 0xFF);
        out += char(unit >> 8);
    }
    return out;
}

const std::u16string kExport = u"Windows Registry Editor Version 5.00\r\n"
                               u"\r\n"
                               u"[HKEY_CURRENT_USER\\Software\\Norvane\\Brevik_USB]\r\n"
                               u"\r\n"
                               u"[HKEY_CURRENT_USER\\Software\\Norvane\\Brevik_USB\\LINEAR_1]\r\n"
                               u"\"FTDI_ID_String\"=\"FT\u00e912AB\"\r\n"
                               u"\"FTDI_ID_StringEnable\"=dword:00000001\r\n"
                               u"\"ApplicationTop\"=dword:fffffffe\r\n"
                               u"\"ApplicationPresetItem\"=\"4\"\r\n"
                               u"\"Unknown\"=dword:00000001\r\n"
                               u"\"ApplicationLeft\"=hex(b):00,00,00,00,00,00,00,00\r\n"
                               u"\r\n"
                               u"[HKEY_CURRENT_USER\\Software\\Norvane\\Brevik_USB\\LINEAR_2]\r\n"
                               u"\"ApplicationTop\"=dword:00000063\r\n"
                               u"\"ApplicationWidth\"=dword:100000000\r\n"
                               u"\r\n"
                               u"[HKEY_CURRENT_USER\\Software\\Norvane\\Maldrin_USB]\r\n"
                               u"\"ApplicationTop\"=dword:00000010\r\n"
                               u"\"ApplicationLeft\"=dword:00000020\r\n";

} // namespace

TEST(RegistryImport, TakesKnownValuesPerInstanceAndSaysWhatItSkipped)
{
    std::string error;
    // Reading takes two steps, first bytes to text and then text to keys. Each can refuse, so each
    // is asserted before its result is used.
    const std::optional<std::string> text = decodeRegistryExport(utf16le(kExport), error);
    ASSERT_TRUE(text) << error;
    const std::optional<RegistryImport> read = readRegistryExport(*text, error);
    ASSERT_TRUE(read) << error;

    // The export has four key headers, but the parent key goes to otherKeys, which leaves two
    // terminal instances and the console, in file order.
    ASSERT_EQ(read->keys.size(), 3u);
    const ImportedKey &one = read->keys[0];
    EXPECT_EQ(one.program, ImportedKey::Program::Terminal);
    EXPECT_EQ(one.instance, "LINEAR_1");
    // U+00E9 arrives as the UTF-8 bytes C3 A9. The literal is split after \xa9 because a hex
    // escape takes in every hex digit that follows, and "12AB" would become part of it.
    EXPECT_EQ(one.taken.entries(), (std::vector<SettingsEntry>{{"FTDI_ID_String", "FT\xc3\xa9"
                                                                                  "12AB"s},
                                                               {"FTDI_ID_StringEnable", 1},
                                                               {"ApplicationTop", -2}}));
    // Skipped values are listed in the order of their lines, so the indexes below follow the
    // export: preset item, unknown name, hex(b) value.
    ASSERT_EQ(one.skipped.size(), 3u);
    EXPECT_NE(one.skipped[0].find("\"ApplicationPresetItem\": a string where a number belongs"),
              std::string::npos)
        << one.skipped[0];
    EXPECT_NE(one.skipped[1].find("\"Unknown\": not a setting of the terminal"), std::string::npos)
        << one.skipped[1];
    // rfind with position 0 matches only at the start, so the note has to begin with the line
    // number, counted from 1 over the whole export.
    EXPECT_EQ(one.skipped[2].rfind("line 11 (\"ApplicationLeft\"=hex(b)", 0), 0u) << one.skipped[2];

    const ImportedKey &two = read->keys[1];
    EXPECT_EQ(two.instance, "LINEAR_2");
    // 0x63 is 99. The width 0x100000000 is one more than 32 bits can hold, so it is skipped with
    // its reason and does not spoil the value beside it.
    EXPECT_EQ(two.taken.entries(), (std::vector<SettingsEntry>{{"ApplicationTop", 99}}));
    ASSERT_EQ(two.skipped.size(), 1u);
    EXPECT_NE(two.skipped[0].find("does not fit in 32 bits"), std::string::npos);

    const ImportedKey &console = read->keys[2];
    // The console has no instance keys below its own, so the key's last part serves as the
    // instance name.
    EXPECT_EQ(console.program, ImportedKey::Program::Console);
    EXPECT_EQ(console.instance, "Maldrin_USB");
    EXPECT_EQ(console.taken.entries(),
              (std::vector<SettingsEntry>{{"ApplicationTop", 16}, {"ApplicationLeft", 32}}));

    // The parent key holds no instance: left alone, and said so.
    EXPECT_EQ(read->otherKeys,
              std::vector<std::string>{"HKEY_CURRENT_USER\\Software\\Norvane\\Brevik_USB"});
}

TEST(RegistryImport, RefusesWhatIsNoExport)
{
    // The cut text keeps 41 bytes: 2 for the byte-order mark, 38 for 19 whole units, and one half
    // of the next unit.
    const struct {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"a settings file of ours", "; Norvane settings\n[LINEAR_1]\n"},
        {"UTF-16 cut short", utf16le(kExport).substr(0, 41)},
        {"empty", ""},
    };
    for (const auto &c : cases) {
        std::string error;
        const std::optional<std::string> text = decodeRegistryExport(c.bytes, error);
        // Either step may be the one that refuses. The second runs only when the first gave text,
        // and whichever fails has to fill in the error.
        const bool read = text && readRegistryExport(*text, error);
        EXPECT_FALSE(read) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // The older 8-bit form is read too.
    std::string error;
    // This form is 8-bit text already, so it goes to the reader without the decoding step.
    const auto old = readRegistryExport(
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Norvane\\Brevik_USB\\LINEAR_1]\n"
        "\"ApplicationTop\"=dword:00000007\n",
        error);
    ASSERT_TRUE(old) << error;
    EXPECT_EQ(old->keys.at(0).taken.dword("ApplicationTop").value, 7);
}

TEST(WindowFit, SizesAndPlacesFitTheScreensWithoutOverflow)
{
    // A primary screen and one to its left, with a panel at the top of the primary.
    const std::vector<ScreenArea> two{{0, 30, 1920, 1050}, {-1280, 0, 1280, 1024}};
    const std::vector<ScreenArea> none;
    // The limit is the rectangle around both screens: from -1280 to 1920 is 3200 wide, and from 0
    // to 30 + 1050 is 1080 high. Negative sizes become 0. With no screen known each side is
    // limited to 16384, so 300 stays as it is.
    const struct {
        const char *what;
        std::vector<ScreenArea> screens;
        WindowExtent wanted;
        WindowExtent fitted;
    } sizes[] = {
        {"fits", two, {752, 283}, {752, 283}},
        {"wider than the desktop", two, {20000, 20000}, {3200, 1080}},
        {"dword:00ffffff", two, {0xffffff, 0xffffff}, {3200, 1080}},
        {"INT32_MAX", two, {INT32_MAX, INT32_MAX}, {3200, 1080}},
        {"negative", two, {-5, INT32_MIN}, {0, 0}},
        {"no screen", none, {0xffffff, 300}, {16384, 300}},
    };
    for (const auto &c : sizes)
        EXPECT_EQ(fitExtent(c.wanted, c.screens), c.fitted) << c.what;

    // A 400 by 300 window that overlaps a screen stays where it is: at {1900, 1000} it still shows
    // 20 by 80 pixels. One that misses every screen goes to the first screen's corner, {0, 30}.
    // INT32_MAX + 400 does not fit in 32 bits, so the extreme rows test the sums for overflow.
    // With no screen, 16384 caps a coordinate and -20 passes.
    const struct {
        const char *what;
        std::vector<ScreenArea> screens;
        WindowPlace wanted;
        WindowPlace fitted;
    } places[] = {
        {"on the primary", two, {100, 200}, {100, 200}},
        {"on the left screen", two, {-1000, 500}, {-1000, 500}},
        {"partly on a screen", two, {1900, 1000}, {1900, 1000}},
        {"under the panel only", two, {100, 0}, {100, 0}}, // overlaps the left screen's row
        {"far right", two, {5000, 100}, {0, 30}},
        {"INT32_MAX", two, {INT32_MAX, INT32_MAX}, {0, 30}},
        {"INT32_MIN", two, {INT32_MIN, INT32_MIN}, {0, 30}},
        {"no screen", none, {INT32_MAX, -20}, {16384, -20}},
    };
    for (const auto &c : places)
        EXPECT_EQ(fitPlace(c.wanted, {400, 300}, c.screens), c.fitted) << c.what;
}
