// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The link back end of a terminal instance.
//
// QUORVEL_LINK, when set and not empty, chooses it for every instance. Otherwise the
// instance's optional "LinkURL" string in its section of the settings file does (written by
// hand; saves keep values they do not know), so that a console can run one amplifier here
// and one on another machine. Without either, the USB serial port. Both take the same
// values: "usb" (the serial port), "sim" (the simulated amplifier, one per instance) or
// rfc2217://host:port (a network serial port).
#pragma once

#include "core/link/link.h"
#include "core/settings/settings_file.h"

#include <memory>
#include <optional>
#include <string>

inline constexpr std::string_view kLinkUrlSetting = "LinkURL";

struct LinkChoice {
    std::string value;  // "usb", "sim" or the URL
    std::string origin; // where it came from, for messages
};

// The value that chooses the back end: `environment` is QUORVEL_LINK's value (nullptr when
// unset), `section` the instance's settings. Nothing when LinkURL is not a string; then
// `error` says so.
std::optional<LinkChoice> chooseLink(const char *environment, const SettingsSection &section,
                                     const std::string &instanceName,
                                     const std::string &settingsFile, std::string &error);

// The back end `choice` names. `instanceName` tells simulated amplifiers apart. A value
// that names none gives nullptr and an explanation in `error`.
std::unique_ptr<Link> createLink(const LinkChoice &choice, const std::string &instanceName,
                                 std::string &error);

// Both steps, from the environment and the instance's section of `settingsFile`.
std::unique_ptr<Link> createLinkForInstance(const std::string &instanceName,
                                            const std::string &settingsFile, std::string &error);
