// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/firmware/firmware_transfer.h"

#include "core/link/diagnostics.h"
#include "core/protocol/frames.h"
#include "core/protocol/link_error.h"
#include "core/session/poll_cycle.h"

#include <array>
#include <chrono>
#include <string>

// Sends the update's frames and judges the replies. Each retrying method writes its frame, waits
// for the reply and, if it is short or wrong, drains the input before trying again. Only such
// replies use up a try: a LinkError from a checked write, a read or a drain leaves the loop at
// once. The write lock is held for the writing alone, so key frames can still go out while a reply
// is awaited.
FirmwareTransfer::FirmwareTransfer(Link &link, std::mutex &frameWrites)
    : m_link(link)
    , m_frameWrites(frameWrites)
{
}

// Takes no lock itself; a frame sent in several writes needs its caller to hold m_frameWrites
// across all of them.
void FirmwareTransfer::write(const std::uint8_t *data, std::uint32_t count, int site)
{
    // The count the driver reports is of no account: a short write shows up as a
    // missing or wrong reply.
    std::uint32_t written = 0;
    raiseLinkError(m_link.write(data, count, written), site);
}

void FirmwareTransfer::sendCode(std::uint8_t keyCode)
{
    std::lock_guard unit(m_frameWrites);
    sendCommandFrame(m_link, keyCode);
}

bool FirmwareTransfer::readAcknowledge()
{
    std::array<std::uint8_t, 6> reply{};
    // Fewer than six bytes count as no acknowledgement, the same as wrong ones, so the caller
    // simply retries.
    if (readInPieces(m_link, reply.data(), reply.size(), SiteReadAcknowledge) < reply.size())
        return false;
    return frame::isAcknowledge(reply);
}

// Serves both sums: a block's checksum in sendBlockData and the package total after the
// end-of-package frame.
bool FirmwareTransfer::readSumReply(std::uint32_t expected)
{
    std::array<std::uint8_t, 9> reply{};
    if (readInPieces(m_link, reply.data(), reply.size(), SiteReadSumReply) < reply.size())
        return false;
    return frame::sumReplyMatches(reply, expected);
}

bool FirmwareTransfer::drainInput()
{
    std::array<std::uint8_t, kDrainChunk> discard;
    // With the default 3000 ms this allows 6 s. It is tested only after a read that brought bytes,
    // so the last read can run past it.
    const auto deadline =
        std::chrono::steady_clock::now() + 2 * std::chrono::milliseconds(m_readTimeoutMs);
    std::uint32_t drained = 0;
    for (;;) {
        std::uint32_t got = 0;
        raiseLinkError(m_link.read(discard.data(), kDrainChunk, got), SiteDrainInput);
        if (got == 0)
            return true;
        drained += got;
        // At 512 bytes a read, the 128th full chunk reaches 65536 and ends the drain, even if the
        // line would have gone quiet next.
        if (drained >= kDrainByteLimit || std::chrono::steady_clock::now() >= deadline) {
            Diagnostics::log(DiagnosticCategory::Firmware, [&] {
                return "drain ended unfinished after " + std::to_string(drained) + " bytes";
            });
            return false;
        }
    }
}

void FirmwareTransfer::writeBlockHeader(std::uint8_t tag)
{
    const auto header = frame::blockHeader(tag);
    std::lock_guard unit(m_frameWrites);
    write(header.data(), 5, SiteHeaderPrefix);
    write(&header[5], 1, SiteHeaderTag);
    write(&header[6], 1, SiteHeaderCheck);
}

void FirmwareTransfer::writeBlockData(std::span<const std::uint8_t> block, std::uint32_t checksum)
{
    const auto prefix = frame::blockDataPrefix();
    const std::uint8_t check = frame::blockDataCheck(checksum);
    std::lock_guard unit(m_frameWrites);
    write(prefix.data(), prefix.size(), SiteDataPrefix);
    // Straight from the reader's block buffer: no copy of the block is made.
    write(block.data(), static_cast<std::uint32_t>(block.size()), SiteDataBlock);
    write(&check, 1, SiteDataCheck);
}

void FirmwareTransfer::writeEndOfPackage()
{
    const auto bytes = frame::commandFrame(frame::CodeEndOfPackage);
    write(bytes.data(), bytes.size(), SiteEndOfPackage);
}

// Unlike sendCode, a failed write throws here; no reply is read.
void FirmwareTransfer::writeFinal()
{
    const auto bytes = frame::commandFrame(frame::CodeRestart);
    write(bytes.data(), bytes.size(), SiteFinal);
}

bool FirmwareTransfer::requestUpdate()
{
    for (int attempt = 0; attempt < kUpdateRequestTries; ++attempt) {
        sendCode(frame::CodeUpdateRequest);
        if (readAcknowledge())
            return true;
        Diagnostics::log(DiagnosticCategory::Firmware, [&] {
            return "update request " + std::to_string(attempt + 1) + " not acknowledged";
        });
        // The result is ignored: a line still noisy gets its next try anyway. The drain also
        // follows the last failed try.
        drainInput();
    }
    return false;
}

bool FirmwareTransfer::sendBlockHeader(std::uint8_t tag)
{
    for (int attempt = 0; attempt < kFrameTries; ++attempt) {
        writeBlockHeader(tag);
        if (readAcknowledge())
            return true;
        Diagnostics::log(DiagnosticCategory::Firmware, [&] {
            return "block header try " + std::to_string(attempt + 1) + " not acknowledged";
        });
        drainInput();
    }
    return false;
}

bool FirmwareTransfer::sendBlockData(std::span<const std::uint8_t> block, std::uint32_t checksum)
{
    // Every try resends the same bytes, so the buffer behind the span must stay unchanged until
    // this returns; the update reads its next record only afterwards.
    for (int attempt = 0; attempt < kFrameTries; ++attempt) {
        writeBlockData(block, checksum);
        if (readSumReply(checksum))
            return true;
        Diagnostics::log(DiagnosticCategory::Firmware, [&] {
            return "block data try " + std::to_string(attempt + 1) + ": no matching sum reply";
        });
        drainInput();
    }
    return false;
}
