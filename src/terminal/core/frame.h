// Framing of everything that crosses the link, apart from reading the port.
//
// Terminal to amplifier: 55 55 55, a length byte (payload size modulo 256),
// the payload, and one checksum byte (payload sum modulo 256). A length byte
// of 0 announces a 4096-byte firmware block.
// Amplifier to terminal: the screen response (AA AA AA, 16-bit length and its
// complement, type, status, payload, 16-bit sum), the 6-byte acknowledgement
// and the 9-byte sum reply.
#pragma once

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

// Key codes that are not front-panel keys.
enum ControlCode : std::uint8_t {
    CodeUpdateAnnounce = 100,
    CodeLeaveUpdate = 101,
    CodeUpdateRequest = 102,
    CodeRestart = 103,
    CodeQuery = 128,
    CodeCallSign = 200,
    CodeEndOfPackage = 207,
    CodeAcknowledge = 6,
};

std::uint8_t Sum8(std::span<const std::uint8_t> bytes);

// 55 55 55 01 code code.
std::array<std::uint8_t, 6> CommandFrame(std::uint8_t keyCode);
// The general terminal frame for a payload of 1..255 bytes.
std::vector<std::uint8_t> OutgoingFrame(std::span<const std::uint8_t> payload);
// 55 55 55 02 C0 tag (C0 + tag).
std::array<std::uint8_t, 7> BlockHeader(std::uint8_t tag);
// 55 55 55 00; the 4096 block bytes and the low byte of their sum follow.
std::array<std::uint8_t, 4> BlockDataPrefix();
std::uint8_t BlockDataCheck(std::uint32_t blockChecksum);
std::uint32_t BlockSum(std::span<const std::uint8_t> block);

// Acknowledgement 55 55 55 01 06 06; only an exact match counts.
std::array<std::uint8_t, 6> Acknowledge();
bool IsAcknowledge(std::span<const std::uint8_t> bytes);

// Sum reply: 55 55 55 04, the sum little-endian, its byte sum. Only bytes 4..7
// are examined by the receiver.
std::array<std::uint8_t, 9> SumReply(std::uint32_t sum);
bool SumReplyMatches(std::span<const std::uint8_t> bytes, std::uint32_t expected);

// Screen response.
constexpr std::size_t kSyncSize = 3;
constexpr std::size_t kReceiveAreaSize = 4096;
constexpr std::uint16_t kMinResponseLength = 2;                    // type + status
constexpr std::uint16_t kMaxResponseLength = kReceiveAreaSize + 2; // fits the receive area
constexpr std::size_t kScreenColumns = 40;
constexpr std::size_t kScreenRows = 8;
constexpr std::size_t kScreenCells = kScreenColumns * kScreenRows; // 320
constexpr std::size_t kDisplayFrameSize = kScreenCells + kScreenColumns; // 360

bool LengthCheckMatches(std::uint16_t length, std::uint16_t lengthCheck);
bool LengthStorable(std::uint16_t length);
std::uint16_t ResponseChecksum(std::uint8_t type, std::uint8_t status,
                               std::span<const std::uint8_t> payload);
std::uint16_t ReadLe16(const std::uint8_t *bytes);
std::uint32_t ReadLe32(const std::uint8_t *bytes);

// A well-formed response for a payload of at most 4096 bytes.
std::vector<std::uint8_t> ResponseFrame(std::uint8_t status, std::span<const std::uint8_t> payload,
                                        std::uint8_t type = kResponseType);

// One frame taken from the terminal's byte stream.
struct OutgoingFrameView {
    std::vector<std::uint8_t> payload; // 4096 bytes for a block data frame
    bool isBlockData = false;          // length byte 0
    bool checksumOk = false;
};

// Cuts the terminal's byte stream into frames, as the amplifier reads it:
// bytes before three 0x55 are skipped, a frame is complete after its check byte.
class OutgoingFrameParser {
public:
    // Feeds bytes; complete frames are appended to `out`.
    void Push(std::span<const std::uint8_t> bytes, std::vector<OutgoingFrameView> &out);
    void Reset();
    // True while a frame has started but not ended.
    bool InFrame() const { return m_state != State::Hunt || m_syncCount != 0; }

private:
    enum class State { Hunt, Length, Payload, Check };
    State m_state = State::Hunt;
    int m_syncCount = 0;
    std::size_t m_expected = 0;
    OutgoingFrameView m_current;
};

} // namespace frame
