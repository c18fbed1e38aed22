// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The amplifier's screen response, read from bytes handed in. The reader owns no port:
// the poll loop asks it how many bytes come next, reads them under the checkpoint of
// the field they belong to, and feeds what arrived.
//
// AA AA AA | length (LE16) | ~length (LE16) | type 1 | StatusFlags | payload (length - 2)
// | sum (LE16) of type, status and payload.
#pragma once

#include "core/protocol/frames.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// What a good response brought. The payload is stored into the receive area from its
// first byte on, so a short one leaves the rest of the previous screen in place; only the
// part that reaches into the DisplayFrame is kept, the rest is never drawn.
struct ResponseScreen {
    std::array<std::uint8_t, frame::kDisplayFrameSize> payload{};
    std::size_t payloadSize = 0; // as sent, 0..4096; bytes past the DisplayFrame not kept
    std::uint8_t statusFlags = 0;

    // Writes the payload over the start of `displayFrame`, leaving the rest as it was.
    void storeInto(std::span<std::uint8_t, frame::kDisplayFrameSize> displayFrame) const;
};

class ResponseReader
{
public:
    enum class Field { Sync, Length, LengthCheck, FrameType, Status, Payload, Checksum };
    enum class Verdict { MoreNeeded, Screen, LostSync, BadFrame };

    // How many bytes the current field still misses; 0 once a verdict is given.
    std::size_t need() const;
    // The field the next bytes belong to.
    Field field() const { return m_field; }
    Verdict verdict() const { return m_verdict; }

    // Takes bytes in any pieces. Each field is judged once it is whole; bytes that come
    // after a verdict are not looked at (the next exchange purges them).
    Verdict feed(std::span<const std::uint8_t> bytes);
    // The answer stopped (a read brought less than asked): lost sync while the sync
    // bytes are incomplete, a bad frame after them.
    Verdict endOfInput();

    // The screen of a Screen verdict; nothing of a frame is here before its sum held.
    const ResponseScreen &screen() const { return m_screen; }

    void reset() { *this = ResponseReader(); }

private:
    void fieldComplete();
    void enter(Field field, std::size_t size);

    Field m_field = Field::Sync;
    Verdict m_verdict = Verdict::MoreNeeded;
    std::size_t m_fieldSize = frame::kSyncSize;
    std::size_t m_have = 0;
    std::array<std::uint8_t, frame::kSyncSize> m_bytes{}; // a field of up to 3 bytes
    std::uint16_t m_length = 0;
    std::uint16_t m_sum = 0;
    ResponseScreen m_staged; // filled while the payload arrives
    ResponseScreen m_screen; // handed out once the sum held
};
