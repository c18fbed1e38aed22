#include "core/session/poll_cycle.h"

#include "core/link/diagnostics.h"
#include "core/protocol/link_error.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// One read of exactly `count` bytes, raised with `site`; false when fewer arrived.
bool readExact(Link &link, std::uint8_t *buffer, std::uint32_t count, int site)
{
    std::uint32_t got = 0;
    raiseLinkError(link.read(buffer, count, got), site);
    return got == count;
}

enum class Outcome { Good, LostSync, BadFrame };

Outcome exchange(Link &link, PollState &state)
{
    // Only what was received is thrown away: a key frame that the UI thread has
    // just written may still sit in the transmit buffer and must reach the amplifier.
    raiseLinkError(link.purge(FT_PURGE_RX), SitePollPurge);

    const auto query = frame::commandFrame(frame::CodeQuery);
    std::uint32_t written = 0;
    raiseLinkError(link.write(query.data(), query.size(), written), SitePollWrite);

    // The sync bytes go to a buffer of their own, so that a frame with an empty
    // payload leaves the previous screen intact.
    std::uint8_t sync[frame::kSyncSize] = {};
    if (readInPieces(link, sync, frame::kSyncSize, SiteReadSync) < frame::kSyncSize
        || std::any_of(std::begin(sync), std::end(sync),
                       [](std::uint8_t b) { return b != frame::kResponseSync; }))
        return Outcome::LostSync;

    std::uint8_t field[2];
    if (!readExact(link, field, 2, SiteReadLength))
        return Outcome::BadFrame;
    const std::uint16_t length = frame::readLe16(field);
    if (!readExact(link, field, 2, SiteReadLengthCheck))
        return Outcome::BadFrame;
    if (!frame::lengthCheckMatches(length, frame::readLe16(field)))
        return Outcome::BadFrame;
    // A length the receive area cannot hold is a bad frame; nothing is read past it.
    if (!frame::lengthStorable(length))
        return Outcome::BadFrame;

    std::uint8_t type = 0;
    if (!readExact(link, &type, 1, SiteReadFrameType) || type != frame::kResponseType)
        return Outcome::BadFrame;
    std::uint8_t status = 0;
    if (!readExact(link, &status, 1, SiteReadStatus))
        return Outcome::BadFrame;

    // The payload is staged and only committed once its checksum holds, so a
    // damaged frame can never reach the screen later on.
    std::uint8_t payload[frame::kReceiveAreaSize];
    const std::uint32_t n = length - 2u;
    if (readInPieces(link, payload, n, 0) < n)
        return Outcome::BadFrame;
    if (!readExact(link, field, 2, SiteReadChecksum))
        return Outcome::BadFrame;
    if (frame::responseChecksum(type, status, std::span(payload, n)) != frame::readLe16(field))
        return Outcome::BadFrame;

    std::memcpy(state.receiveArea.data(), payload, n);
    state.statusFlags = status;
    return Outcome::Good;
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

void exchangeScreen(Link &link, PollState &state, std::string &errorText)
{
    try {
        switch (exchange(link, state)) {
        case Outcome::Good:
            state.frameReady = true;
            break;
        case Outcome::LostSync:
            state.lostSync = true;
            break;
        case Outcome::BadFrame:
            break;
        }
    } catch (const LinkError &e) {
        errorText = e.what();
        state.linkFailure = true;
    }
}

PollOutcome runPollCycle(Link &link, PollState &state)
{
    state.frameReady = state.lostSync = state.linkFailure = false;
    PollOutcome outcome;
    try {
        exchangeScreen(link, state, outcome.message);
    } catch (const std::exception &e) {
        // A back end's own failure ends the connection like a broken link does.
        outcome.message = e.what();
        state.linkFailure = true;
    } catch (...) {
        outcome.message = kUnexpectedFailureText;
        state.linkFailure = true;
    }
    if (state.linkFailure) {
        outcome.kind = PollOutcome::Kind::LinkFailure;
        Diagnostics::log(DiagnosticCategory::Poll,
                         [&] { return "link failure: " + outcome.message; });
    } else if (state.lostSync) {
        outcome.kind = PollOutcome::Kind::LostSync;
        Diagnostics::log(DiagnosticCategory::Poll,
                         [] { return "lost sync: no answer, or no sync bytes"; });
    } else if (!state.frameReady) {
        Diagnostics::log(DiagnosticCategory::Poll, [] {
            return "bad frame: short, or wrong length, type or checksum; the screen is kept";
        });
    } else {
        outcome.kind = PollOutcome::Kind::Screen;
        std::copy_n(state.receiveArea.begin(), outcome.displayFrame.size(),
                    outcome.displayFrame.begin());
        outcome.statusFlags = state.statusFlags;
    }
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

static_assert(frame::kDisplayFrameSize == LcdBitmap::DisplayFrameSize);
static_assert(frame::kReceiveAreaSize >= LcdBitmap::DisplayFrameSize);

ReceivedScreen receivedScreen(const PollState &state)
{
    return {std::span<const std::uint8_t, LcdBitmap::DisplayFrameSize>(state.receiveArea.data(),
                                                                       LcdBitmap::DisplayFrameSize),
            state.statusFlags};
}

bool paintReadyFrame(PollState &state, LcdBitmap &bitmap, const RenderHooks &hooks)
{
    if (!state.frameReady)
        return false;
    const bool changed = paintScreen(receivedScreen(state), bitmap, hooks);
    state.frameReady = false;
    return changed;
}
