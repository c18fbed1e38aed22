// The amplifier's side of a firmware transfer: acknowledges the update request
// and every block header, answers every block with the sum of its bytes and
// the end of the package with the total of the block sums.
//
// A block counts once its successor's header (or the end of the package)
// arrives, so a block sent again after a bad sum reply is counted once.
//
// The version that the amplifier shows after restarting with a new package:
// the printable ASCII text at the start of the first block (3 to 16 characters,
// ending at the first other byte), else "PKG-" and the package total in eight
// hexadecimal digits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;

// The refusal sent instead of an acknowledgement: the acknowledgement's shape
// with the code 0x15.
Bytes RefusalFrame();

class FirmwareReceiver {
public:
    // Each returns the reply to send, or nothing when no transfer is under way.
    std::optional<Bytes> OnUpdateRequest();
    std::optional<Bytes> OnBlockHeader(std::uint8_t tag);
    std::optional<Bytes> OnBlockData(std::span<const std::uint8_t> block);
    std::optional<Bytes> OnEndOfPackage();
    // Update mode left, or the amplifier restarted: the transfer is forgotten.
    void Reset();

    bool Active() const { return m_active; }
    bool PackageComplete() const { return m_complete; }
    // Meaningful once PackageComplete().
    const std::string &PackageVersion() const { return m_version; }
    int BlocksReceived() const { return m_blocks; }
    std::uint32_t Total() const { return m_total; }
    std::optional<std::uint8_t> LastTag() const { return m_lastTag; }

    // Faults: the next n acknowledgements become refusals, the next n sum
    // replies carry a wrong sum. Either way the frame counts as not received.
    void RefuseAcknowledgements(int n) { m_refuse = n; }
    void CorruptSumReplies(int n) { m_corrupt = n; }

private:
    bool TakeRefusal();
    bool TakeCorruption();
    void CommitPending();

    bool m_active = false;
    bool m_headerSeen = false;
    std::optional<std::uint32_t> m_pendingSum;
    std::string m_pendingText;
    std::uint32_t m_total = 0;
    int m_blocks = 0;
    std::optional<std::uint8_t> m_lastTag;
    std::string m_firstBlockText;
    bool m_complete = false;
    std::string m_version;
    int m_refuse = 0;
    int m_corrupt = 0;
};

} // namespace sim
