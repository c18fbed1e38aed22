// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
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
Bytes refusalFrame();

class FirmwareReceiver
{
public:
    // Each returns the reply to send, or nothing when no transfer is under way.
    std::optional<Bytes> onUpdateRequest();
    std::optional<Bytes> onBlockHeader(std::uint8_t tag);
    std::optional<Bytes> onBlockData(std::span<const std::uint8_t> block);
    std::optional<Bytes> onEndOfPackage();
    // Update mode left, or the amplifier restarted: the transfer is forgotten.
    void reset();

    bool active() const { return m_active; }
    bool packageComplete() const { return m_complete; }
    // Meaningful once packageComplete().
    const std::string &packageVersion() const { return m_version; }
    int blocksReceived() const { return m_blocks; }
    std::uint32_t total() const { return m_total; }
    std::optional<std::uint8_t> lastTag() const { return m_lastTag; }

    // Faults: the next n acknowledgements become refusals, the next n sum
    // replies carry a wrong sum. Either way the frame counts as not received.
    void refuseAcknowledgements(int n) { m_refuse = n; }
    void corruptSumReplies(int n) { m_corrupt = n; }

private:
    bool takeRefusal();
    bool takeCorruption();
    void commitPending();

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
