// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/session/poll_cycle.h"

#include "core/link/diagnostics.h"
#include "core/protocol/link_error.h"

#include <algorithm>
#include <array>
#include <exception>

namespace {

using Field = ResponseReader::Field;
using Verdict = ResponseReader::Verdict;

// How each field is read. The sync bytes and the payload are asked for again until
// they are whole or a read brings nothing; every other field is one read that must
// bring its whole count. The payload reads' statuses are not examined.
struct FieldRead {
    int site;
    bool inPieces;
};

FieldRead fieldRead(Field field)
{
    switch (field) {
    case Field::Sync:
        return {SiteReadSync, true};
    case Field::Length:
        return {SiteReadLength, false};
    case Field::LengthCheck:
        return {SiteReadLengthCheck, false};
    case Field::FrameType:
        return {SiteReadFrameType, false};
    case Field::Status:
        return {SiteReadStatus, false};
    case Field::Payload:
        return {0, true};
    case Field::Checksum:
        return {SiteReadChecksum, false};
    }
    return {0, false};
}

// Reads exactly what the reader needs, field by field, until it gives its verdict.
Verdict readResponse(Link &link, ResponseReader &reader)
{
    std::array<std::uint8_t, frame::kReceiveAreaSize> buffer;
    Verdict verdict = Verdict::MoreNeeded;
    while (verdict == Verdict::MoreNeeded) {
        const FieldRead how = fieldRead(reader.field());
        const auto count = static_cast<std::uint32_t>(reader.need());
        std::uint32_t got = 0;
        const FT_STATUS status = link.read(buffer.data(), count, got);
        if (how.site != 0)
            raiseLinkError(status, how.site);
        got = std::min(got, count);
        verdict = reader.feed(std::span(buffer.data(), got));
        if (verdict == Verdict::MoreNeeded && (got == 0 || (!how.inPieces && got < count)))
            verdict = reader.endOfInput();
    }
    return verdict;
}

void exchange(Link &link, PollOutcome &outcome)
{
    // Only what was received is thrown away: a key frame that the UI thread has
    // just written may still sit in the transmit buffer and must reach the amplifier.
    raiseLinkError(link.purge(FT_PURGE_RX), SitePollPurge);

    const auto query = frame::commandFrame(frame::CodeQuery);
    std::uint32_t written = 0;
    raiseLinkError(link.write(query.data(), query.size(), written), SitePollWrite);

    ResponseReader reader;
    switch (readResponse(link, reader)) {
    case Verdict::Screen:
        outcome.kind = PollOutcome::Kind::Screen;
        outcome.screen = reader.screen();
        break;
    case Verdict::LostSync:
        outcome.kind = PollOutcome::Kind::LostSync;
        break;
    case Verdict::BadFrame:
    case Verdict::MoreNeeded:
        outcome.kind = PollOutcome::Kind::BadFrame;
        break;
    }
}

void logOutcome(const PollOutcome &outcome)
{
    switch (outcome.kind) {
    case PollOutcome::Kind::Screen:
        break;
    case PollOutcome::Kind::LinkFailure:
        Diagnostics::log(DiagnosticCategory::Poll,
                         [&] { return "link failure: " + outcome.message; });
        break;
    case PollOutcome::Kind::LostSync:
        Diagnostics::log(DiagnosticCategory::Poll,
                         [] { return "lost sync: no answer, or no sync bytes"; });
        break;
    case PollOutcome::Kind::BadFrame:
        Diagnostics::log(DiagnosticCategory::Poll, [] {
            return "bad frame: short, or wrong length, type or checksum; the screen is kept";
        });
        break;
    }
}

} // namespace

std::uint32_t readInPieces(Link &link, std::uint8_t *buffer, std::uint32_t count, int site)
{
    std::uint32_t have = 0;
    while (have < count) {
        std::uint32_t got = 0;
        const FT_STATUS status = link.read(buffer + have, count - have, got);
        if (site != 0)
            raiseLinkError(status, site);
        if (got == 0)
            break;
        have += std::min(got, count - have);
    }
    return have;
}

PollOutcome runPollCycle(Link &link)
{
    PollOutcome outcome;
    try {
        exchange(link, outcome);
    } catch (const std::exception &e) {
        // A failing tested call, or a back end's own failure: either ends the connection.
        outcome = {};
        outcome.kind = PollOutcome::Kind::LinkFailure;
        outcome.message = e.what();
    } catch (...) {
        outcome = {};
        outcome.kind = PollOutcome::Kind::LinkFailure;
        outcome.message = kUnexpectedFailureText;
    }
    logOutcome(outcome);
    return outcome;
}

FT_STATUS sendCommandFrame(Link &link, std::uint8_t keyCode)
{
    const auto bytes = frame::commandFrame(keyCode);
    std::uint32_t written = 0;
    const FT_STATUS status = link.write(bytes.data(), bytes.size(), written);
    Diagnostics::log(DiagnosticCategory::Link, [&] {
        return "key code " + std::to_string(keyCode) + " sent: status " + std::to_string(status);
    });
    return status;
}
