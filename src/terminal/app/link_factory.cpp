// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Picks the link back end from QUORVEL_LINK or the instance's LinkURL.
#include "terminal/app/link_factory.h"
#include "core/link/rfc2217/rfc2217_address.h"
#include "core/link/rfc2217/rfc2217_link.h"
#include "core/link/serial/serial_port_link.h"
#include "core/settings/settings_store.h"
#include "sim/sim_link.h"

#include <cstdlib>

std::optional<LinkChoice> chooseLink(const char *environment, const SettingsSection &section,
                                     const std::string &instanceName,
                                     const std::string &settingsFile, std::string &error)
{
    // The environment wins before the section is read, so a LinkURL of the wrong type goes
    // unreported while QUORVEL_LINK is set.
    if (environment && *environment)
        return LinkChoice{environment, "QUORVEL_LINK"};
    // Built before the setting is read because both the type error and the returned choice carry
    // it; createLink() puts it in front of its own errors.
    const std::string origin = std::string(kLinkUrlSetting) + " of " + instanceName + " in "
                               + (settingsFile.empty() ? "the settings file" : settingsFile);
    const SettingsRead<std::string> url = section.string(kLinkUrlSetting);
    if (url.status == SettingsReadStatus::WrongType) {
        error = origin + " must be a string: \"usb\", \"sim\" or \"rfc2217://HOST:PORT\".";
        return std::nullopt;
    }
    // An empty LinkURL counts as not set and ends at the default.
    if (url.found() && !url.value.empty())
        return LinkChoice{url.value, origin};
    return LinkChoice{"usb", "the default"};
}

std::unique_ptr<Link> createLink(const LinkChoice &choice, const std::string &instanceName,
                                 std::string &error)
{
    // The names must match exactly: "USB" in capitals falls through to the unknown back end
    // message.
    if (choice.value == "usb")
        return std::make_unique<SerialPortLink>();
    if (choice.value == "sim")
        return createSimLink(instanceName);
    // Any value with "://" is left to the URL parser, whose reason then follows the origin in the
    // error.
    if (choice.value.find("://") != std::string::npos) {
        std::string why;
        if (auto address = parseRfc2217Url(choice.value, why))
            return std::make_unique<Rfc2217Link>(std::move(*address));
        error = choice.origin + ": " + why;
        return nullptr;
    }
    error = choice.origin + ": unknown link back end \"" + choice.value
            + "\"; use \"usb\", \"sim\" or \"rfc2217://HOST:PORT\".";
    return nullptr;
}

std::unique_ptr<Link> createLinkForInstance(const std::string &instanceName,
                                            const std::string &settingsFile, std::string &error)
{
    // Without a settings file nothing is loaded and an empty section stands in, so QUORVEL_LINK
    // still works.
    const SettingsSection section =
        settingsFile.empty() ? SettingsSection() : SettingsStore(settingsFile).load(instanceName);
    const auto choice =
        chooseLink(std::getenv("QUORVEL_LINK"), section, instanceName, settingsFile, error);
    // Whichever step fails, the caller gets nullptr and that step's text in `error`; runTerminal()
    // hands both to the main window and carries on.
    return choice ? createLink(*choice, instanceName, error) : nullptr;
}
