// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "sim/sim_firmware.h"

#include "core/protocol/frames.h"

#include <cstdio>

namespace sim {

namespace {

constexpr std::uint8_t kRefusalCode = 0x15;

template <typename A>
Bytes toBytes(const A &a)
{
    return Bytes(a.begin(), a.end());
}

// Printable text at the start of a block, or empty when it is too short to be meant.
std::string leadingText(std::span<const std::uint8_t> block)
{
    // Stops at the first byte that is not printable ASCII, or at 16 characters. Trailing spaces go
    // before the length test, so a block starting with "V1" and padding leaves two characters and
    // yields no text.
    std::string text;
    for (std::uint8_t b : block) {
        if (b < 0x20 || b > 0x7E || text.size() == 16)
            break;
        text.push_back(static_cast<char>(b));
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text.size() >= 3 ? text : std::string();
}

} // namespace

Bytes refusalFrame()
{
    return toBytes(frame::commandFrame(kRefusalCode));
}

// Uses up one ordered refusal. The handlers ask before changing any transfer state, so a refused
// frame leaves the transfer as it was and can be sent again.
bool FirmwareReceiver::takeRefusal()
{
    if (m_refuse <= 0)
        return false;
    --m_refuse;
    return true;
}

bool FirmwareReceiver::takeCorruption()
{
    if (m_corrupt <= 0)
        return false;
    --m_corrupt;
    return true;
}

void FirmwareReceiver::reset()
{
    // onUpdateRequest resets too, so the fault counts must outlive the reset or faults ordered
    // before a transfer would never strike in it.
    const int refuse = m_refuse;
    const int corrupt = m_corrupt;
    *this = FirmwareReceiver();
    m_refuse = refuse;
    m_corrupt = corrupt;
}

// Adds the waiting block to the totals. With block sums 100 and 250, the second header commits 100
// and the end of the package commits 250, giving a total of 350 and two blocks.
void FirmwareReceiver::commitPending()
{
    if (m_pendingSum) {
        m_total += *m_pendingSum;
        if (m_blocks == 0)
            m_firstBlockText = m_pendingText;
        ++m_blocks;
    }
    m_pendingSum.reset();
    m_pendingText.clear();
    m_headerSeen = false;
}

std::optional<Bytes> FirmwareReceiver::onUpdateRequest()
{
    if (takeRefusal())
        return refusalFrame();
    reset();
    m_active = true;
    return toBytes(frame::Acknowledge());
}

std::optional<Bytes> FirmwareReceiver::onBlockHeader(std::uint8_t tag)
{
    if (!m_active)
        return std::nullopt;
    if (takeRefusal())
        return refusalFrame();
    commitPending();
    m_headerSeen = true;
    m_lastTag = tag;
    return toBytes(frame::Acknowledge());
}

std::optional<Bytes> FirmwareReceiver::onBlockData(std::span<const std::uint8_t> block)
{
    if (!m_active || !m_headerSeen)
        return std::nullopt;
    const std::uint32_t sum = frame::blockSum(block);
    if (takeCorruption()) {
        // With the sum dropped, the next header commits nothing. m_headerSeen stays set, so the
        // data is also accepted again without a new header.
        m_pendingSum.reset();
        return toBytes(frame::SumReply(sum + 1));
    }
    m_pendingSum = sum;
    m_pendingText = leadingText(block);
    return toBytes(frame::SumReply(sum));
}

std::optional<Bytes> FirmwareReceiver::onEndOfPackage()
{
    if (!m_active)
        return std::nullopt;
    // The last block has no following header. A repeated end frame finds nothing pending and
    // leaves the total alone.
    commitPending();
    if (takeCorruption()) {
        m_complete = false;
        return toBytes(frame::SumReply(m_total + 1));
    }
    m_complete = true;
    if (!m_firstBlockText.empty()) {
        m_version = m_firstBlockText;
    } else {
        char text[16];
        std::snprintf(text, sizeof text, "PKG-%08X", static_cast<unsigned>(m_total));
        m_version = text;
    }
    return toBytes(frame::SumReply(m_total));
}

} // namespace sim
