// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/protocol/response_reader.h"

#include <algorithm>

void ResponseScreen::storeInto(std::span<std::uint8_t, frame::kDisplayFrameSize> displayFrame) const
{
    // payloadSize is the size as sent and may exceed what the array keeps, so the copy stops at
    // the array's end.
    const std::size_t n = std::min(payloadSize, payload.size());
    std::copy_n(payload.begin(), n, displayFrame.begin());
}

std::size_t ResponseReader::need() const
{
    // m_have never passes m_fieldSize, because feed() caps each take, so the subtraction cannot
    // wrap.
    return m_verdict == Verdict::MoreNeeded ? m_fieldSize - m_have : 0;
}

ResponseReader::Verdict ResponseReader::feed(std::span<const std::uint8_t> bytes)
{
    // One piece may span several fields: fieldComplete() either enters the next field, which
    // zeroes m_have, or sets a verdict, which ends the loop with the remaining bytes unread.
    while (!bytes.empty() && m_verdict == Verdict::MoreNeeded) {
        const std::size_t take = std::min(bytes.size(), m_fieldSize - m_have);
        if (m_field == Field::Payload) {
            // The sum runs over every payload byte; only the DisplayFrame's share is kept.
            if (m_have < m_staged.payload.size())
                std::copy_n(bytes.begin(), std::min(take, m_staged.payload.size() - m_have),
                            m_staged.payload.begin() + static_cast<long>(m_have));
            // The sum wraps at 16 bits, so 0xFFFF plus a byte of 2 gives 0x0001.
            unsigned sum = m_sum;
            for (std::size_t i = 0; i < take; ++i)
                sum += bytes[i];
            m_sum = static_cast<std::uint16_t>(sum);
        } else {
            // Fields other than the payload are at most kSyncSize bytes long, so they fit m_bytes
            // even when they arrive in pieces.
            std::copy_n(bytes.begin(), take, m_bytes.begin() + static_cast<long>(m_have));
        }
        m_have += take;
        bytes = bytes.subspan(take);
        if (m_have == m_fieldSize)
            fieldComplete();
    }
    return m_verdict;
}

ResponseReader::Verdict ResponseReader::endOfInput()
{
    // A verdict already reached stays as it is.
    if (m_verdict == Verdict::MoreNeeded)
        m_verdict = m_field == Field::Sync ? Verdict::LostSync : Verdict::BadFrame;
    return m_verdict;
}

void ResponseReader::enter(Field field, std::size_t size)
{
    m_field = field;
    m_fieldSize = size;
    // m_bytes keeps its old content; the new field overwrites it from index 0.
    m_have = 0;
}

void ResponseReader::fieldComplete()
{
    // Meaningful for the two-byte fields only; after a one-byte field the second byte is left over
    // from an earlier one.
    const std::uint16_t value = frame::readLe16(m_bytes.data());
    switch (m_field) {
    case Field::Sync:
        // No search further on: the next exchange purges and starts again.
        if (std::any_of(m_bytes.begin(), m_bytes.end(),
                        [](std::uint8_t b) { return b != frame::kResponseSync; })) {
            m_verdict = Verdict::LostSync;
            return;
        }
        enter(Field::Length, 2);
        return;
    case Field::Length:
        m_length = value;
        enter(Field::LengthCheck, 2);
        return;
    case Field::LengthCheck:
        // A length the receive area cannot hold is a bad frame; nothing is read past it.
        if (!frame::lengthCheckMatches(m_length, value) || !frame::lengthStorable(m_length)) {
            m_verdict = Verdict::BadFrame;
            return;
        }
        enter(Field::FrameType, 1);
        return;
    case Field::FrameType:
        if (m_bytes[0] != frame::kResponseType) {
            m_verdict = Verdict::BadFrame;
            return;
        }
        // Assigning, not adding, starts the sum here, which leaves sync and length bytes out.
        m_sum = m_bytes[0];
        enter(Field::Status, 1);
        return;
    case Field::Status:
        m_staged.statusFlags = m_bytes[0];
        // The length counts type and status too: 10 means 8 payload bytes. The unsigned
        // subtraction relies on a length of at least 2.
        m_staged.payloadSize = m_length - 2u;
        m_sum = static_cast<std::uint16_t>(m_sum + m_bytes[0]);
        // An empty payload is skipped, since need() would return 0 for it while the verdict was
        // still MoreNeeded.
        if (m_staged.payloadSize > 0)
            enter(Field::Payload, m_staged.payloadSize);
        else
            enter(Field::Checksum, 2);
        return;
    case Field::Payload:
        enter(Field::Checksum, 2);
        return;
    case Field::Checksum:
        // Type 1, status 0xF8 and payload 10 20 (hex) add up to 0x0129, sent as 29 01.
        if (value != m_sum) {
            m_verdict = Verdict::BadFrame;
            return;
        }
        m_screen = m_staged;
        // The verdict holds until reset(), so another frame needs that call first.
        m_verdict = Verdict::Screen;
        return;
    }
}
