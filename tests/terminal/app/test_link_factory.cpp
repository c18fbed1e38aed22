// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Which back end an instance gets: QUORVEL_LINK for all, else the instance's LinkURL, else
// the USB serial port; and a hand-written LinkURL outlives the terminal's saves.
#include "core/link/rfc2217/rfc2217_link.h"
#include "core/link/serial/serial_port_link.h"
#include "core/settings/settings_store.h"
#include "core/settings/terminal_settings.h"
#include "sim/sim_link.h"
#include "support/temp_folder.h"
#include "terminal/app/link_factory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Checks which Link class the link factory delivers for given settings. The first test runs a
// table through chooseLink and createLink, handing over the environment value as an argument; the
// second calls createLinkForInstance with a real settings file and sets or clears QUORVEL_LINK in
// the process itself. Both reduce the resulting link to a Chosen value with KindOf and compare
// that.
enum class Chosen { Usb, Sim, Network, Error };

struct ChoiceCase {
    const char *what;
    const char *environment;                  // nullptr: unset
    std::optional<std::string> linkUrl;       // nothing: no value in the section
    std::optional<std::int32_t> linkUrlDword; // a value of the wrong type
    Chosen chosen;
    const char *detail; // the network address, or part of the error
};

// Goes by the run-time type, so an object derived from one of the three classes counts as that
// class. No link at all and a link of some other class both give Error.
Chosen KindOf(const Link *link)
{
    if (!link)
        return Chosen::Error;
    if (dynamic_cast<const SerialPortLink *>(link))
        return Chosen::Usb;
    if (dynamic_cast<const SimLink *>(link))
        return Chosen::Sim;
    if (dynamic_cast<const Rfc2217Link *>(link))
        return Chosen::Network;
    return Chosen::Error;
}

} // namespace

TEST(LinkFactory, EnvironmentOverridesLinkUrlWhichOverridesTheSerialPort)
{
    // In the rows, {} leaves an optional empty, so nothing is written to the section, while ""
    // writes an empty LinkURL; both end at the serial port.
    const ChoiceCase cases[] = {
        {"nothing set", nullptr, {}, {}, Chosen::Usb, ""},
        {"an empty LinkURL", nullptr, "", {}, Chosen::Usb, ""},
        {"LinkURL usb", nullptr, "usb", {}, Chosen::Usb, ""},
        {"LinkURL sim", nullptr, "sim", {}, Chosen::Sim, ""},
        {"LinkURL remote", nullptr, "rfc2217://shack:3000", {}, Chosen::Network, "shack:3000"},
        {"LinkURL remote IPv6", nullptr, "rfc2217://[::1]:4000", {}, Chosen::Network, "[::1]:4000"},
        {"QUORVEL_LINK over LinkURL", "sim", "rfc2217://shack:3000", {}, Chosen::Sim, ""},
        {"QUORVEL_LINK remote over LinkURL",
         "rfc2217://10.0.0.2:2000",
         "sim",
         {},
         Chosen::Network,
         "10.0.0.2:2000"},
        {"QUORVEL_LINK usb over LinkURL", "usb", "rfc2217://shack:3000", {}, Chosen::Usb, ""},
        {"an empty QUORVEL_LINK counts as unset", "", "sim", {}, Chosen::Sim, ""},
        {"bad QUORVEL_LINK",
         "rfc2217://shack",
         "sim",
         {},
         Chosen::Error,
         "QUORVEL_LINK: \"rfc2217://shack\" is not a network serial port: the port is missing"},
        {"unknown QUORVEL_LINK",
         "serial",
         {},
         {},
         Chosen::Error,
         "QUORVEL_LINK: unknown link back end \"serial\""},
        {"bad LinkURL",
         nullptr,
         "rfc2217://shack:99999",
         {},
         Chosen::Error,
         "LinkURL of LINEAR_2 in /cfg/file: \"rfc2217://shack:99999\" is not a network serial "
         "port"},
        {"unknown LinkURL",
         nullptr,
         "telnet://shack:23",
         {},
         Chosen::Error,
         "LinkURL of LINEAR_2 in /cfg/file: \"telnet://shack:23\" is not a network serial port"},
        {"LinkURL of the wrong type",
         nullptr,
         {},
         1,
         Chosen::Error,
         "LinkURL of LINEAR_2 in /cfg/file must be a string"},
        {"a good QUORVEL_LINK does not read a bad LinkURL", "sim", {}, 1, Chosen::Sim, ""},
    };
    for (const ChoiceCase &c : cases) {
        SCOPED_TRACE(c.what);
        SettingsSection section;
        // An unrelated value keeps the section from being empty, even in the rows that set no
        // LinkURL.
        section.setDword("ApplicationTop", 5);
        if (c.linkUrl)
            section.setString(kLinkUrlSetting, *c.linkUrl);
        // Stores a number under the name that should hold a string. No row fills both optionals,
        // so this never competes with the setString above.
        if (c.linkUrlDword)
            section.setDword(kLinkUrlSetting, *c.linkUrlDword);
        std::string error;
        std::unique_ptr<Link> link;
        // Both steps report through the same error string. When chooseLink yields nothing, link
        // stays null and KindOf turns that into Error.
        if (const auto choice = chooseLink(c.environment, section, "LINEAR_2", "/cfg/file", error))
            link = createLink(*choice, "LINEAR_2", error);
        EXPECT_EQ(KindOf(link.get()), c.chosen) << error;
        if (c.chosen == Chosen::Error) {
            // Searching backwards from position 0 can match only at the very start, so detail must
            // be a prefix of the error. The shack:99999 row ends at "network serial port" and
            // leaves open whatever follows.
            EXPECT_EQ(error.rfind(c.detail, 0), 0u) << error;
        }
        if (c.chosen == Chosen::Network) {
            // The test does not open the link: the address is read back as the serial number of
            // device 0.
            DeviceInfo info;
            ASSERT_EQ(link->deviceInfoDetail(0, info), FT_OK);
            EXPECT_EQ(info.serialNumber, c.detail);
        }
    }
}

// Two instances in one file, each with its own back end; the terminal's save of one keeps
// its hand-written LinkURL.
TEST(LinkFactory, EachInstanceReadsItsOwnLinkUrlAndSavesKeepIt)
{
    ::unsetenv("QUORVEL_LINK");
    // A QUORVEL_LINK inherited from the shell would override the file for every instance below.
    TempFolder folder;
    const std::string file = folder.file("Quorvel_2_USB.reg");
    writeWholeFile(file, "[LINEAR_1]\n"
                         "\"LinkURL\"=\"sim\"\n"
                         "[LINEAR_2]\n"
                         "\"ApplicationTop\"=dword:00000007\n"
                         "\"LinkURL\"=\"rfc2217://amp2.local:3001\"\n");
    std::string error;
    TerminalSettings settings;
    // These settings start from their defaults and are never given the file's address, so the
    // LinkURL read back after the save can only be the one that was already in the file.
    settings.top = 40;
    ASSERT_TRUE(SettingsStore(file).save("LINEAR_2", terminalSettingsSection(settings), error))
        << error;
    EXPECT_EQ(SettingsStore(file).load("LINEAR_2").string(kLinkUrlSetting).value,
              "rfc2217://amp2.local:3001");

    EXPECT_EQ(KindOf(createLinkForInstance("LINEAR_1", file, error).get()), Chosen::Sim);
    const auto remote = createLinkForInstance("LINEAR_2", file, error);
    // Must stop the test on a wrong kind, because the static_cast below is valid only for an
    // Rfc2217Link.
    ASSERT_EQ(KindOf(remote.get()), Chosen::Network) << error;
    EXPECT_EQ(static_cast<const Rfc2217Link &>(*remote).address().text(), "amp2.local:3001");
    // An instance without a section in the file, and an empty file path, both fall back to the
    // serial port.
    EXPECT_EQ(KindOf(createLinkForInstance("LINEAR_3", file, error).get()), Chosen::Usb);
    EXPECT_EQ(KindOf(createLinkForInstance("LINEAR_2", "", error).get()), Chosen::Usb);

    ::setenv("QUORVEL_LINK", "usb", 1);
    // The file still gives LINEAR_2 a network address, so Usb here shows that the variable wins.
    // It is cleared afterwards because it would otherwise stay set for later tests in this
    // process.
    EXPECT_EQ(KindOf(createLinkForInstance("LINEAR_2", file, error).get()), Chosen::Usb);
    ::unsetenv("QUORVEL_LINK");
}
