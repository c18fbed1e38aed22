// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The firmware update on the wire: the frames it writes, byte for byte, and the
// acknowledgements and sum replies it reads back, with their retries. Runs on the
// update's worker, which is then the only reader of the link.
//
// A block header and a block data frame go out as three writes each, every write's
// status checked against its own checkpoint. Key frames written by the UI thread in the
// meantime (the console's call sign) take the same write lock, so they land before or
// after such a frame, never inside it.
#pragma once

#include "core/link/link.h"

#include <cstdint>
#include <mutex>
#include <span>

class FirmwareTransfer
{
public:
    static constexpr int kUpdateRequestTries = 10;
    static constexpr int kFrameTries = 3; // per block header and per block data frame
    static constexpr std::uint32_t kDrainChunk = 512;
    // A line that never goes quiet (noise, a device at another speed) must not hold a
    // drain for ever: it ends after this many bytes or two read time-outs.
    static constexpr std::uint32_t kDrainByteLimit = 64 * 1024;

    FirmwareTransfer(Link &link, std::mutex &frameWrites);

    // A CommandFrame whose status nobody examines (update request, leave update).
    void sendCode(std::uint8_t keyCode);

    // Each throws LinkError with its checkpoint when the driver fails.
    bool readAcknowledge();                    // all six bytes compared
    bool readSumReply(std::uint32_t expected); // bytes 4..7, little-endian
    // Until a read brings nothing: true. False when the bound ended it first.
    bool drainInput();
    // The read time-out in force, which bounds a drain's time.
    void setReadTimeout(std::uint32_t ms) { m_readTimeoutMs = ms; }
    void writeBlockHeader(std::uint8_t tag); // 55 55 55 02 C0 | tag | C0 + tag
    void writeBlockData(std::span<const std::uint8_t> block, std::uint32_t checksum);
    void writeEndOfPackage();
    void writeFinal();

    // With their retries; false once every try has failed. A failed try drains the
    // input before the next one, so a late answer cannot pass for the next reply.
    bool requestUpdate();
    bool sendBlockHeader(std::uint8_t tag);
    bool sendBlockData(std::span<const std::uint8_t> block, std::uint32_t checksum);

private:
    void write(const std::uint8_t *data, std::uint32_t count, int site);

    Link &m_link;
    std::mutex &m_frameWrites;
    std::uint32_t m_readTimeoutMs = 3000;
};
