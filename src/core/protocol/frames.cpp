// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/protocol/frames.h"

#include <algorithm>
#include <numeric>

namespace frame {

// Builds and checks the byte frames exchanged with the amplifier, and cuts a stream of terminal
// frames back into payloads. The builders return complete frames, except for block data, where the
// caller sends the prefix, the block and the check byte in turn. Checks are plain byte sums cut to
// the width of their field, and multi-byte fields are little-endian. The free functions keep no
// state; OutgoingFrameParser carries its position from one push to the next, so a frame may arrive
// in pieces of any size.
std::uint8_t sum8(std::span<const std::uint8_t> bytes)
{
    unsigned sum = 0;
    for (std::uint8_t b : bytes)
        sum += b;
    return static_cast<std::uint8_t>(sum & 0xFF);
}

std::array<std::uint8_t, 6> commandFrame(std::uint8_t keyCode)
{
    // The payload is a single byte, so its sum is the byte itself and the key code stands twice.
    return {kCommandSync, kCommandSync, kCommandSync, 0x01, keyCode, keyCode};
}

std::vector<std::uint8_t> outgoingFrame(std::span<const std::uint8_t> payload)
{
    // The size is reduced to one byte, and a payload of 256 bytes would get length 0, which the
    // parser takes for a block. Hence the limit of 255.
    std::vector<std::uint8_t> out = {kCommandSync, kCommandSync, kCommandSync,
                                     static_cast<std::uint8_t>(payload.size() & 0xFF)};
    out.insert(out.end(), payload.begin(), payload.end());
    out.push_back(sum8(payload));
    return out;
}

std::array<std::uint8_t, 7> blockHeader(std::uint8_t tag)
{
    // The sum can pass 255 and is cut to its low byte: tag 0x45 gives 0xC0 + 0x45 = 0x105, sent as
    // 0x05.
    return {kCommandSync,
            kCommandSync,
            kCommandSync,
            0x02,
            0xC0,
            tag,
            static_cast<std::uint8_t>((0xC0 + tag) & 0xFF)};
}

std::array<std::uint8_t, 4> blockDataPrefix()
{
    return {kCommandSync, kCommandSync, kCommandSync, 0x00};
}

std::uint8_t blockDataCheck(std::uint32_t blockChecksum)
{
    // Gives the same byte as sum8 over the block, which is what OutgoingFrameParser compares with.
    return static_cast<std::uint8_t>(blockChecksum & 0xFF);
}

std::uint32_t blockSum(std::span<const std::uint8_t> block)
{
    // A full block of 4096 bytes adds up to at most 1,044,480, so 32 bits hold the sum without
    // wrapping.
    std::uint32_t sum = 0;
    for (std::uint8_t b : block)
        sum += b;
    return sum;
}

std::array<std::uint8_t, 6> Acknowledge()
{
    return commandFrame(CodeAcknowledge);
}

bool isAcknowledge(std::span<const std::uint8_t> bytes)
{
    const auto ack = Acknowledge();
    // The size is compared first, so std::equal never reads past the end of a shorter input.
    return bytes.size() == ack.size() && std::equal(ack.begin(), ack.end(), bytes.begin());
}

std::array<std::uint8_t, 9> SumReply(std::uint32_t sum)
{
    std::array<std::uint8_t, 9> out = {kCommandSync,
                                       kCommandSync,
                                       kCommandSync,
                                       0x04,
                                       static_cast<std::uint8_t>(sum & 0xFF),
                                       static_cast<std::uint8_t>((sum >> 8) & 0xFF),
                                       static_cast<std::uint8_t>((sum >> 16) & 0xFF),
                                       static_cast<std::uint8_t>((sum >> 24) & 0xFF),
                                       0};
    // The check covers the four sum bytes only, so they must be in place first. A sum of
    // 0x00012345 is sent as 45 23 01 00 with check 0x69.
    out[8] = sum8(std::span(out).subspan(4, 4));
    return out;
}

bool sumReplyMatches(std::span<const std::uint8_t> bytes, std::uint32_t expected)
{
    // The size test guards the read of bytes 4 to 7.
    return bytes.size() == 9 && readLe32(bytes.data() + 4) == expected;
}

bool lengthCheckMatches(std::uint16_t length, std::uint16_t lengthCheck)
{
    // XOR with 0xFFFF undoes the complement: length 0x016A travels with 0xFE95, and 0xFE95 ^
    // 0xFFFF is 0x016A again.
    return static_cast<std::uint16_t>(lengthCheck ^ 0xFFFF) == length;
}

bool lengthStorable(std::uint16_t length)
{
    return length >= kMinResponseLength && length <= kMaxResponseLength;
}

std::uint16_t responseChecksum(std::uint8_t type, std::uint8_t status,
                               std::span<const std::uint8_t> payload)
{
    // Type and status count towards the sum, the sync and length bytes do not. A long payload can
    // exceed 16 bits, so only the low half is kept.
    unsigned sum = type + status;
    for (std::uint8_t b : payload)
        sum += b;
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

std::uint16_t readLe16(const std::uint8_t *bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t readLe32(const std::uint8_t *bytes)
{
    // Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would not
    // fit a signed int. The caller must supply four readable bytes.
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8)
           | (static_cast<std::uint32_t>(bytes[2]) << 16)
           | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::vector<std::uint8_t> responseFrame(std::uint8_t status, std::span<const std::uint8_t> payload,
                                        std::uint8_t type)
{
    // The length counts type and status as well as the payload. A 360-byte payload gives 362, sent
    // as 6A 01 with complement 95 FE.
    const auto length = static_cast<std::uint16_t>(payload.size() + 2);
    const auto check = static_cast<std::uint16_t>(length ^ 0xFFFF);
    const std::uint16_t sum = responseChecksum(type, status, payload);
    // The 11 extra bytes are the 9-byte header and the 2-byte sum at the end.
    std::vector<std::uint8_t> out(payload.size() + 11);
    const std::uint8_t header[9] = {kResponseSync,
                                    kResponseSync,
                                    kResponseSync,
                                    static_cast<std::uint8_t>(length & 0xFF),
                                    static_cast<std::uint8_t>(length >> 8),
                                    static_cast<std::uint8_t>(check & 0xFF),
                                    static_cast<std::uint8_t>(check >> 8),
                                    type,
                                    status};
    std::copy(std::begin(header), std::end(header), out.begin());
    std::copy(payload.begin(), payload.end(), out.begin() + 9);
    out[out.size() - 2] = static_cast<std::uint8_t>(sum & 0xFF);
    out[out.size() - 1] = static_cast<std::uint8_t>(sum >> 8);
    return out;
}

void OutgoingFrameParser::reset()
{
    m_state = State::Hunt;
    m_syncCount = 0;
    m_expected = 0;
    m_current = {};
}

void OutgoingFrameParser::push(std::span<const std::uint8_t> bytes,
                               std::vector<OutgoingFrameView> &out)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t b = bytes[i];
        switch (m_state) {
        case State::Hunt:
            if (b == kCommandSync) {
                // The count survives between pushes, so the three sync bytes may be split. The
                // byte after the third is always taken as the length, even if it is another 0x55.
                if (++m_syncCount == 3) {
                    m_state = State::Length;
                    m_syncCount = 0;
                }
            } else {
                m_syncCount = 0;
            }
            break;
        case State::Length:
            m_current = {};
            m_current.isBlockData = (b == 0);
            // With 0 standing for 4096, at least one payload byte is always expected, so the
            // Payload state never starts already full.
            m_expected = b == 0 ? kBlockSize : b;
            m_current.payload.reserve(m_expected);
            m_state = State::Payload;
            break;
        case State::Payload: {
            // Take as much of the payload as this push holds in one go.
            const std::size_t want = m_expected - m_current.payload.size();
            const std::size_t take = std::min(want, bytes.size() - i);
            m_current.payload.insert(m_current.payload.end(), bytes.begin() + static_cast<long>(i),
                                     bytes.begin() + static_cast<long>(i + take));
            // The loop adds one more itself, so stepping by take - 1 lands on the first byte not
            // yet used.
            i += take - 1;
            if (m_current.payload.size() == m_expected)
                m_state = State::Check;
            break;
        }
        case State::Check:
            // A frame with a wrong check byte is still handed on, marked by checksumOk, and the
            // hunt for sync bytes starts afresh either way.
            m_current.checksumOk = (sum8(m_current.payload) == b);
            out.push_back(std::move(m_current));
            m_current = {};
            m_state = State::Hunt;
            break;
        }
    }
}

} // namespace frame
