// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The main window's settings as the real window loads and saves them, offscreen: what a
// terminate saves the next window loads, values far outside any screen, a failed save.
#include "core/settings/settings_file.h"
#include "core/settings/terminal_settings.h"
#include "support/temp_folder.h"
#include "support/ui_test_support.h"
#include "support/window_parts.h"
#include "terminal/keypads/basic_keypad_window.h"
#include "terminal/keypads/full_keypad_window.h"
#include "terminal/main_window/main_window.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A whole section of the terminal's values; `changes` replace what follows the '='.
std::string sectionText(const std::map<std::string, std::string> &changes)
{
    // Defaults for the keys a test does not change. The keypad flags start as full on and basic
    // off, and the preset in use is 3, so a test that changes preset 3 changes the size the window
    // really takes.
    std::map<std::string, std::string> values{
        {"FTDI_ID_String", "\"\""},
        {"FTDI_ID_StringEnable", "dword:0"},
        {"ApplicationTop", "dword:0"},
        {"ApplicationLeft", "dword:0"},
        {"ApplicationHeight", "dword:11b"},
        {"ApplicationWidth", "dword:2f0"},
        {"ApplicationKeypadTop", "dword:118"},
        {"ApplicationKeypadLeft", "dword:0"},
        {"ApplicationKeypadVisible", "dword:1"},
        {"ApplicationJKeypadVisible", "dword:0"},
        {"ApplicationPresetItem", "dword:3"},
    };
    // %x needs an unsigned argument, hence the cast. The longest result is "dword:" with eight
    // digits, 14 characters and the closing zero, which fits the 16 bytes.
    const auto hex = [](int value) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "dword:%x", unsigned(value));
        return std::string(digits);
    };
    // Presets count from 1, so the keys run from ApplicationPreset1Height up to kPresetCount. The
    // sizes come from DisplayPresets, so this text follows the program when its defaults change.
    for (int n = 1; n <= kPresetCount; ++n) {
        const PresetSize size = DisplayPresets::defaultSize(n);
        values["ApplicationPreset" + std::to_string(n) + "Height"] = hex(size.height);
        values["ApplicationPreset" + std::to_string(n) + "Width"] = hex(size.width);
    }
    // The changes go in after the defaults and so win over them. A misspelt key lands in the map
    // but is not written, because the loop below asks only for the names in kTerminalSettingNames.
    for (const auto &[name, value] : changes)
        values[name] = value;
    std::string text = "[LINEAR_1]\n";
    // The lines follow the order of kTerminalSettingNames, not the map's alphabetical order. A
    // name that has no value above would come out with nothing after the '=', because operator[]
    // adds an empty string.
    for (const std::string_view name : kTerminalSettingNames)
        text += '"' + std::string(name) + "\"=" + values[std::string(name)] + '\n';
    return text;
}

// Reads the file itself, without a window. A missing file, text that does not parse and a missing
// section all give an empty section, so a caller sees them as values that do not match.
SettingsSection savedSection(const std::string &path)
{
    const std::optional<SettingsFile> file = SettingsFile::parse(readWholeFile(path).value_or(""));
    // The section belongs to the local `file`, so the return below hands back a copy and not the
    // pointer.
    const SettingsSection *section = file ? file->findSection("LINEAR_1") : nullptr;
    return section ? *section : SettingsSection{};
}

// Both keypads, made and handed over as the program does.
void addKeypads(MainWindow &form)
{
    // Both keypads are built on the same front panel of the form, so the form has to exist first.
    auto *full = new FullKeypadWindow(*form.frontPanel(), form);
    auto *basic = new BasicKeypadWindow(*form.frontPanel(), form);
    form.setKeypads(full, basic);
}

QRect desktop()
{
    // The area spans all screens of the virtual desktop, less what the system reserves, so a place
    // on a second screen counts as inside.
    return QGuiApplication::primaryScreen()->availableVirtualGeometry();
}

// What the program writes on stderr while `body` runs.
std::string stderrOf(const std::function<void()> &body)
{
    // Text still buffered from before must go to the real stderr, or it would turn up in the
    // capture.
    std::fflush(stderr);
    char name[] = "/tmp/quorvel-stderr-XXXXXX";
    // The name is removed at once and the file lives on through its descriptor, so nothing stays
    // in /tmp whatever the test does later.
    const int capture = ::mkstemp(name);
    ::unlink(name);
    // The swap is made on descriptor 2 and not on the stdio stream, so it also catches output
    // written straight to the descriptor. The duplicate keeps the real stderr to put back
    // afterwards.
    const int saved = ::dup(2);
    ::dup2(capture, 2);
    body();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // pread reads from offset 0, although the writes through descriptor 2 left the shared file
    // position at the end. At most 4096 bytes come back, and a failed read of -1 becomes an empty
    // string.
    std::string text(4096, '\0');
    text.resize(std::size_t(std::max<ssize_t>(::pread(capture, text.data(), text.size(), 0), 0)));
    ::close(capture);
    return text;
}

} // namespace

TEST(MainWindowSettings, WhatATerminateSavesTheNextWindowOfThatNameLoads)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string file = folder.filePath("Brevik_USB.conf").toStdString();
    {
        // The inner block destroys this window before the next one is made, so the second can know
        // the values only from the file.
        MainWindow form(QStringLiteral("LINEAR_2"), file);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // Preset 2 is not the one a first start takes, which is 3 as the end of this test shows. A
        // load that did nothing would therefore fail the checks below.
        presetAction(form, 2)->trigger(); // preset 2
        form.state().idString = "FT12AB34";
        form.state().idAddressing = true;
        findAction(form, "actJKeypad")->setChecked(true);
        QTest::qWait(20);
        form.paintNow();
        // The checks right after this call rely on the save and the close both being done when it
        // returns.
        form.requestTerminate();
        ASSERT_TRUE(form.isClosed());
    }
    // This window is never shown: the check marks, the preset and the ID are expected to be there
    // as soon as the constructor is done.
    MainWindow again(QStringLiteral("LINEAR_2"), file);
    EXPECT_TRUE(presetAction(again, 2)->isChecked());
    EXPECT_EQ(again.presets().currentPreset(), 2);
    EXPECT_EQ(again.state().idString, "FT12AB34");
    EXPECT_TRUE(again.state().idAddressing);
    EXPECT_TRUE(findAction(again, "actJKeypad")->isChecked());
    // The status panel text is read only after a paint, while the state above can be read without
    // one.
    again.paintNow();
    EXPECT_EQ(again.statusPanelText(4), "USB_ID: [FT12AB34]");
    // Another instance name has its own section: a first start.
    MainWindow other(QStringLiteral("LINEAR_1"), file);
    EXPECT_EQ(other.presets().currentPreset(), 3);
    EXPECT_TRUE(other.state().idString.empty());
}

// Every value different from its neighbour and from 0, so a swapped top and left, or a
// keypad place taken from the window, shows.
TEST(MainWindowSettings, PlacesAndCheckMarksRoundTripWithAsymmetricValues)
{
    TempFolder temp;
    const std::string file = temp.file("Brevik_USB.conf");
    // In C++ a \x escape takes every hex digit that follows, and the z ends the one for 0x80. A
    // letter from a to f in its place would become part of the escape.
    const std::string idBytes = "FT\xff\xfe\x80z"; // not UTF-8
    // Both keypad flags are the reverse of the defaults in sectionText, so a flag that is ignored
    // on loading shows as well.
    writeWholeFile(file, sectionText({{"FTDI_ID_String", "\"FT\xff\xfe\x80z\""},
                                      {"FTDI_ID_StringEnable", "dword:1"},
                                      {"ApplicationTop", "dword:35"},
                                      {"ApplicationLeft", "dword:17"},
                                      {"ApplicationKeypadTop", "dword:1a3"},
                                      {"ApplicationKeypadLeft", "dword:47"},
                                      {"ApplicationKeypadVisible", "dword:0"},
                                      {"ApplicationJKeypadVisible", "dword:1"}}));
    {
        MainWindow form(QStringLiteral("LINEAR_1"), file);
        addKeypads(form);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // QPoint takes left before top, the reverse of the order in the file: ApplicationLeft 0x17
        // and ApplicationTop 0x35 give (23, 53). The place is that of the outer frame, not of the
        // client area.
        EXPECT_EQ(form.frameGeometry().topLeft(), QPoint(0x17, 0x35));
        EXPECT_EQ(form.fullKeypad()->pos(), QPoint(0x47, 0x1a3));
        // There is one stored keypad place, and both keypads take it.
        EXPECT_EQ(findPart<QWidget>(form, "JKeypad")->pos(), QPoint(0x47, 0x1a3));
        EXPECT_FALSE(findAction(form, "actKeypad")->isChecked());
        EXPECT_TRUE(findAction(form, "actJKeypad")->isChecked());
        EXPECT_EQ(form.state().idString, idBytes);
        form.requestTerminate();
        ASSERT_TRUE(form.isClosed());
    }
    // The saved values are read from the file and not through a second window. A top and left
    // swapped in both loading and saving would cancel out in a window but not here.
    const SettingsSection saved = savedSection(file);
    EXPECT_EQ(saved.dword("ApplicationTop").value, 0x35);
    EXPECT_EQ(saved.dword("ApplicationLeft").value, 0x17);
    EXPECT_EQ(saved.dword("ApplicationKeypadTop").value, 0x1a3);
    EXPECT_EQ(saved.dword("ApplicationKeypadLeft").value, 0x47);
    EXPECT_EQ(saved.dword("ApplicationKeypadVisible").value, 0);
    EXPECT_EQ(saved.dword("ApplicationJKeypadVisible").value, 1);
    EXPECT_EQ(saved.string("FTDI_ID_String").value, idBytes);
}

TEST(MainWindowSettings, StoredSizesAndPlacesFitTheDesktop)
{
    const QRect area = desktop();
    // The numbers sit at the edges of a signed 32-bit value: 7fffffff is 2147483647, 80000000 is
    // -2147483648, and 4e20 is 20000. Adding a width or a frame to the largest place would
    // overflow. The size cases change preset 3 because sectionText makes it the one in use.
    const struct {
        const char *what;
        std::map<std::string, std::string> changes;
    } cases[] = {
        {"preset of dword:00ffffff",
         {{"ApplicationPreset3Height", "dword:00ffffff"},
          {"ApplicationPreset3Width", "dword:00ffffff"}}},
        {"preset of 20000 x 20000",
         {{"ApplicationPreset3Height", "dword:4e20"}, {"ApplicationPreset3Width", "dword:4e20"}}},
        {"window at the largest place",
         {{"ApplicationTop", "dword:7fffffff"}, {"ApplicationLeft", "dword:7fffffff"}}},
        {"window at the smallest place",
         {{"ApplicationTop", "dword:80000000"}, {"ApplicationLeft", "dword:80000000"}}},
        {"keypad far off",
         {{"ApplicationKeypadTop", "dword:7fffffff"}, {"ApplicationKeypadLeft", "dword:80000001"}}},
    };
    for (const auto &c : cases) {
        // Each case has its own folder, so what one window saves cannot reach the next case.
        // `what` goes into each message of the loop to tell which case failed.
        TempFolder temp;
        const std::string file = temp.file("Brevik_USB.conf");
        writeWholeFile(file, sectionText(c.changes));
        {
            MainWindow form(QStringLiteral("LINEAR_1"), file);
            addKeypads(form);
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form)) << c.what;
            QTest::qWait(20);
            form.paintNow();
            const QRect frame = form.frameGeometry();
            EXPECT_LE(frame.width(), area.width()) << c.what;
            EXPECT_LE(frame.height(), area.height()) << c.what;
            // For the window it is enough here that some part of the frame is on the desktop. The
            // keypad is held to more: its top left corner must lie inside.
            EXPECT_TRUE(area.intersects(frame)) << c.what;
            EXPECT_TRUE(area.contains(form.fullKeypad()->pos())) << c.what;
            form.requestTerminate();
            ASSERT_TRUE(form.isClosed()) << c.what;
        }
        // What comes back next time fits as well: nothing huge is saved for the preset in
        // use, and no place overflowed on the way.
        const SettingsSection saved = savedSection(file);
        // These checks read what the window wrote on terminating, so a size that was limited only
        // on the screen and saved as loaded would fail here.
        EXPECT_LE(saved.dword("ApplicationPreset3Width").value, area.width()) << c.what;
        EXPECT_LE(saved.dword("ApplicationPreset3Height").value, area.height()) << c.what;
        EXPECT_TRUE(area.contains(
            QPoint(saved.dword("ApplicationLeft").value, saved.dword("ApplicationTop").value)))
            << c.what;
        // The keypad case loads a left of 80000001, which is -2147483647, so this also fails if
        // the place goes back to the file as it came.
        EXPECT_TRUE(area.contains(QPoint(saved.dword("ApplicationKeypadLeft").value,
                                         saved.dword("ApplicationKeypadTop").value)))
            << c.what;
    }
}

TEST(MainWindowSettings, AFailedSaveSaysSoOnStderrAndTheTerminalStillEnds)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The settings folder is a file: no one can save there, not even root.
    QFile blocker(folder.filePath("Norvane"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // An empty file is enough: a path that goes on below a plain file cannot be opened, whatever
    // the user's rights are.
    blocker.close();
    const QString file = folder.filePath("Norvane/Brevik_USB.conf");

    // The catcher is made before the window, so that it also collects a box raised while the
    // window starts.
    ErrorBoxCatcher boxes;
    MainWindow form(QStringLiteral("LINEAR_1"), file.toStdString());
    form.show();
    int terminated = 0;
    QObject::connect(&form, &MainWindow::terminated, [&] { ++terminated; });
    // Only the terminate runs inside the capture, so messages from the window's start cannot
    // disturb the exact comparison below.
    const std::string said = stderrOf([&] { form.requestTerminate(); });
    // Exactly one signal: a failed save must neither hold the end back nor announce it twice.
    EXPECT_EQ(terminated, 1);
    EXPECT_TRUE(form.isClosed());
    // value(0) gives an empty string for an empty list, where an index would be out of range.
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.value(0).toStdString();
    // The whole text is compared, so a second message would fail as well. The line names both the
    // file that was to be written and the part of its path that stands in the way.
    EXPECT_EQ(said, "Quorvel_2_USB: the settings could not be saved: " + file.toStdString() + ": "
                        + folder.filePath("Norvane").toStdString() + " is not a folder\n");
}
