// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Framing of everything that crosses the link, apart from reading the port.
//
// Terminal to amplifier: 55 55 55, a length byte (payload size modulo 256),
// the payload, and one checksum byte (payload sum modulo 256). A length byte
// of 0 announces a 4096-byte firmware block.
// Amplifier to terminal: the screen response (AA AA AA, 16-bit length and its
// complement, type, status, payload, 16-bit sum), the 6-byte acknowledgement
// and the 9-byte sum reply.
#pragma once

#include "core/protocol/key_codes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace frame {

constexpr std::uint8_t kCommandSync = 0x55;
constexpr std::uint8_t kResponseSync = 0xAA;
constexpr std::uint8_t kResponseType = 1;
constexpr std::size_t kBlockSize = 4096;

// Control codes (key_codes.h) as the framing names them.
enum ControlCode : std::uint8_t {
    CodeUpdateAnnounce = keycode::UpdateAnnounce,
    CodeLeaveUpdate = keycode::LeaveUpdate,
    CodeUpdateRequest = keycode::UpdateRequest,
    CodeRestart = keycode::Restart,
    CodeQuery = keycode::Query,
    CodeCallSign = keycode::CallSign,
    CodeEndOfPackage = keycode::EndOfPackage,
    CodeAcknowledge = 6, // the acknowledgement's payload, not a key
};

std::uint8_t sum8(std::span<const std::uint8_t> bytes);

// 55 55 55 01 code code.
std::array<std::uint8_t, 6> commandFrame(std::uint8_t keyCode);
// The general terminal frame for a payload of 1..255 bytes.
std::vector<std::uint8_t> outgoingFrame(std::span<const std::uint8_t> payload);
// 55 55 55 02 C0 tag (C0 + tag).
std::array<std::uint8_t, 7> blockHeader(std::uint8_t tag);
// 55 55 55 00; the 4096 block bytes and the low byte of their sum follow.
std::array<std::uint8_t, 4> blockDataPrefix();
std::uint8_t blockDataCheck(std::uint32_t blockChecksum);
std::uint32_t blockSum(std::span<const std::uint8_t> block);

// Acknowledgement 55 55 55 01 06 06; only an exact match counts.
std::array<std::uint8_t, 6> Acknowledge();
bool isAcknowledge(std::span<const std::uint8_t> bytes);

// Sum reply: 55 55 55 04, the sum little-endian, its byte sum. Only bytes 4..7
// are examined by the receiver.
std::array<std::uint8_t, 9> SumReply(std::uint32_t sum);
bool sumReplyMatches(std::span<const std::uint8_t> bytes, std::uint32_t expected);

// Screen response.
constexpr std::size_t kSyncSize = 3;
constexpr std::size_t kReceiveAreaSize = 4096;
constexpr std::uint16_t kMinResponseLength = 2;                    // type + status
constexpr std::uint16_t kMaxResponseLength = kReceiveAreaSize + 2; // fits the receive area
constexpr std::size_t kScreenColumns = 40;
constexpr std::size_t kScreenRows = 8;
constexpr std::size_t kScreenCells = kScreenColumns * kScreenRows;       // 320
constexpr std::size_t kDisplayFrameSize = kScreenCells + kScreenColumns; // 360

bool lengthCheckMatches(std::uint16_t length, std::uint16_t lengthCheck);
bool lengthStorable(std::uint16_t length);
std::uint16_t responseChecksum(std::uint8_t type, std::uint8_t status,
                               std::span<const std::uint8_t> payload);
std::uint16_t readLe16(const std::uint8_t *bytes);
std::uint32_t readLe32(const std::uint8_t *bytes);

// A well-formed response for a payload of at most 4096 bytes.
std::vector<std::uint8_t> responseFrame(std::uint8_t status, std::span<const std::uint8_t> payload,
                                        std::uint8_t type = kResponseType);

// One frame taken from the terminal's byte stream.
struct OutgoingFrameView {
    std::vector<std::uint8_t> payload; // 4096 bytes for a block data frame
    bool isBlockData = false;          // length byte 0
    bool checksumOk = false;
};

// Cuts the terminal's byte stream into frames, as the amplifier reads it:
// bytes before three 0x55 are skipped, a frame is complete after its check byte.
class OutgoingFrameParser
{
public:
    // Feeds bytes; complete frames are appended to `out`.
    void push(std::span<const std::uint8_t> bytes, std::vector<OutgoingFrameView> &out);
    void reset();
    // True while a frame has started but not ended.
    bool inFrame() const { return m_state != State::Hunt || m_syncCount != 0; }

private:
    enum class State { Hunt, Length, Payload, Check };
    State m_state = State::Hunt;
    int m_syncCount = 0;
    std::size_t m_expected = 0;
    OutgoingFrameView m_current;
};

} // namespace frame
