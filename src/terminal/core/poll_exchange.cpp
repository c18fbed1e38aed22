#include "poll_exchange.h"

#include "link_errors.h"

#include <algorithm>
#include <cstring>

namespace {

// One read of exactly `count` bytes, raised with `site`; false when fewer arrived.
bool ReadExact(Link &link, std::uint8_t *buffer, std::uint32_t count, int site)
{
    std::uint32_t got = 0;
    RaiseLinkError(link.FT_Read(buffer, count, got), site);
    return got == count;
}

enum class Outcome { Good, LostSync, BadFrame };

Outcome Exchange(Link &link, PollState &state)
{
    // Only what was received is thrown away: a key frame that the UI thread has
    // just written may still sit in the transmit buffer and must reach the amplifier.
    RaiseLinkError(link.FT_Purge(FT_PURGE_RX), SitePollPurge);

    const auto query = frame::CommandFrame(frame::CodeQuery);
    std::uint32_t written = 0;
    RaiseLinkError(link.FT_Write(query.data(), query.size(), written), SitePollWrite);

    // The sync bytes go to a buffer of their own, so that a frame with an empty
    // payload leaves the previous screen intact.
    std::uint8_t sync[frame::kSyncSize] = {};
    if (ReadInPieces(link, sync, frame::kSyncSize, SiteReadSync) < frame::kSyncSize
        || std::any_of(std::begin(sync), std::end(sync),
                       [](std::uint8_t b) { return b != frame::kResponseSync; }))
        return Outcome::LostSync;

    std::uint8_t field[2];
    if (!ReadExact(link, field, 2, SiteReadLength))
        return Outcome::BadFrame;
    const std::uint16_t length = frame::ReadLe16(field);
    if (!ReadExact(link, field, 2, SiteReadLengthCheck))
        return Outcome::BadFrame;
    if (!frame::LengthCheckMatches(length, frame::ReadLe16(field)))
        return Outcome::BadFrame;
    // A length the receive area cannot hold is a bad frame; nothing is read past it.
    if (!frame::LengthStorable(length))
        return Outcome::BadFrame;

    std::uint8_t type = 0;
    if (!ReadExact(link, &type, 1, SiteReadFrameType) || type != frame::kResponseType)
        return Outcome::BadFrame;
    std::uint8_t status = 0;
    if (!ReadExact(link, &status, 1, SiteReadStatus))
        return Outcome::BadFrame;

    // The payload is staged and only committed once its checksum holds, so a
    // damaged frame can never reach the screen later on.
    std::uint8_t payload[frame::kReceiveAreaSize];
    const std::uint32_t n = length - 2u;
    if (ReadInPieces(link, payload, n, 0) < n)
        return Outcome::BadFrame;
    if (!ReadExact(link, field, 2, SiteReadChecksum))
        return Outcome::BadFrame;
    if (frame::ResponseChecksum(type, status, std::span(payload, n)) != frame::ReadLe16(field))
        return Outcome::BadFrame;

    std::memcpy(state.receiveArea.data(), payload, n);
    state.statusFlags = status;
    return Outcome::Good;
}

} // namespace

std::uint32_t ReadInPieces(Link &link, std::uint8_t *buffer, std::uint32_t count, int site)
{
    std::uint32_t have = 0;
    while (have < count) {
        std::uint32_t got = 0;
        const FT_STATUS status = link.FT_Read(buffer + have, count - have, got);
        if (site != 0)
            RaiseLinkError(status, site);
        if (got == 0)
            break;
        have += std::min(got, count - have);
    }
    return have;
}

void tmrQueryTimer(Link &link, PollState &state, std::string &errorText)
{
    try {
        switch (Exchange(link, state)) {
        case Outcome::Good:
            state.frameReady = true;
            break;
        case Outcome::LostSync:
            state.lostSync = true;
            break;
        case Outcome::BadFrame:
            break;
        }
    } catch (const FT_Exception &e) {
        errorText = e.what();
        state.linkFailure = true;
    }
}

FT_STATUS SendCommandFrame(Link &link, std::uint8_t keyCode)
{
    const auto bytes = frame::CommandFrame(keyCode);
    std::uint32_t written = 0;
    return link.FT_Write(bytes.data(), bytes.size(), written);
}
