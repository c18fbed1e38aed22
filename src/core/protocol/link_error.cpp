// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/protocol/link_error.h"

#include "core/link/diagnostics.h"

#include <array>
#include <cstdio>

namespace {

// Turns a link status into operator text and, for anything but FT_OK, into a logged and thrown
// LinkError. The status is used directly as the index into this table, so the order of the entries
// must not change, and the last one must stay the abort text because larger values fall back to
// it.
constexpr std::array<const char *, 22> kStatusTexts = {
    "FT_OK",
    "CAN'T OPEN USB LINK...",
    "USB DEVICE NOT FOUND...",
    "FT_DEVICE_NOT_OPENED",
    "FATAL ERROR ON USB LINK...",
    "FT_INSUFFICIENT_RESOURCES",
    "FT_INVALID_PARAMETER",
    "FT_INVALID_BAUD_RATE",
    "FT_DEVICE_NOT_OPENED_FOR_ERASE",
    "FT_DEVICE_NOT_OPENED_FOR_WRITE",
    "FT_FAILED_TO_WRITE_DEVICE",
    "FT_EEPROM_READ_FAILED",
    "FT_EEPROM_WRITE_FAILED",
    "FT_EEPROM_ERASE_FAILED",
    "FT_EEPROM_NOT_PRESENT",
    "FT_EEPROM_NOT_PROGRAMMED",
    "FT_INVALID_ARGS",
    "FT_NOT_SUPPORTED",
    "FT_OTHER_ERROR",
    "FT_DEVICE_LIST_NOT_READY",
    "FT_UNKNOWN_ERROR",
    "PROCESS ABORTED...",
};

} // namespace

const char *linkStatusText(FT_STATUS status)
{
    // Everything past the table, the operator's abort (1000) included, reads as an abort.
    const std::size_t index = status < kStatusTexts.size() ? status : kStatusTexts.size() - 1;
    return kStatusTexts[index];
}

std::string linkErrorMessage(FT_STATUS status, int site)
{
    char buffer[96];
    // Status 2 at site 7 gives "USB DEVICE NOT FOUND...  #[7]".
    std::snprintf(buffer, sizeof buffer, "%s  #[%d]", linkStatusText(status), site);
    return buffer;
}

void raiseLinkError(FT_STATUS status, int site)
{
    if (status == FT_OK)
        return;
    // Logged before the throw with the numeric status, which the exception text lacks: 21 and 1000
    // read the same there.
    Diagnostics::log(DiagnosticCategory::Link, [&] {
        return "link error: status " + std::to_string(status) + " at #[" + std::to_string(site)
               + "] (" + linkStatusText(status) + ")";
    });
    throw LinkError(linkErrorMessage(status, site));
}
