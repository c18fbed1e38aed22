// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The poll cycle: one query and one screen response, run on the poll worker, and what
// it brought as a value for the UI thread.
#pragma once

#include "core/link/link.h"
#include "core/protocol/response_reader.h"

#include <cstdint>
#include <string>

// What one poll cycle brought, handed to the UI thread as a value.
struct PollOutcome {
    enum class Kind { Screen, LostSync, BadFrame, LinkFailure };
    Kind kind = Kind::BadFrame;
    // Screen: the payload and status byte as received; the receiver stores the payload
    // into its receive area, whose other bytes keep the previous screen.
    ResponseScreen screen;
    // LinkFailure: the message the operator sees.
    std::string message;
};

// One exchange: purge what was received, send the query, read the response field by
// field, each under its own checkpoint. A failing tested driver call, or anything else
// the link throws, is a link failure with its message; a bad frame brings nothing.
PollOutcome runPollCycle(Link &link);

// Sends one CommandFrame with a single write; the status is returned, not raised.
FT_STATUS sendCommandFrame(Link &link, std::uint8_t keyCode);

// Asks for `count` bytes again and again until all have arrived or a read
// brings nothing (its time-out passed). Returns how many arrived. With a
// non-zero site, a failing status is raised with it; with site 0 statuses are
// not examined.
std::uint32_t readInPieces(Link &link, std::uint8_t *buffer, std::uint32_t count, int site);
