// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Link errors: one raiser turns a failing driver status and a fixed site number
// into an exception whose message the operator sees.
#pragma once

#include "core/link/link_status.h"

#include <stdexcept>
#include <string>

// Base of the terminal's own failures; carries a message only.
class TerminalException : public std::runtime_error
{
public:
    explicit TerminalException(const std::string &message)
        : std::runtime_error(message)
    {
    }
};

class LinkError : public TerminalException
{
public:
    using TerminalException::TerminalException;
};

// Fixed labels of the places where a driver status is tested. Gaps are intended.
enum LinkCheckpoint : int {
    SiteOpen = 1063,
    SiteMinimiseLatency = 1065,
    SiteResetDevice = 1066,
    SiteSetBaudRate = 1067,
    SiteSetDataCharacteristics = 1068,
    SiteSetFlowControl = 1069,
    SiteSetTimeouts = 1070,
    SiteSetDtr = 1071,
    SiteClrRts = 1072,
    SitePollPurge = 1296,
    SitePollWrite = 1297,
    SiteReadSync = 1312,
    SiteReadLength = 1326,
    SiteReadLengthCheck = 1334,
    SiteReadFrameType = 1348,
    SiteReadStatus = 1359,
    SiteReadChecksum = 1393,
    SiteUpdateTimeouts = 1446,
    SiteHeaderPrefix = 1624,
    SiteHeaderTag = 1625,
    SiteHeaderCheck = 1626,
    SiteDataPrefix = 1652,
    SiteDataBlock = 1653,
    SiteDataCheck = 1654,
    SiteEndOfPackage = 1689,
    SiteFinal = 1710,
    SiteReadAcknowledge = 1786,
    SiteReadSumReply = 1822,
    SiteDrainInput = 1850,
};

// The message shown for a failure that is not a standard exception.
inline constexpr const char *kUnexpectedFailureText = "Unexpected failure in a worker thread.";

// Text of a status: 0..20 their own entry, anything above 20 "PROCESS ABORTED...".
const char *linkStatusText(FT_STATUS status);

// "%s  #[%d]" of the status text and the site.
std::string linkErrorMessage(FT_STATUS status, int site);

// Returns when status is 0; otherwise throws LinkError. Touches no shared state.
void raiseLinkError(FT_STATUS status, int site);
