// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Feeds arbitrary amplifier answers to the response reader: nothing may be written
// outside its buffers, the pieces the bytes come in must not change the verdict, and a
// screen it accepts must really be a good frame.
#include "core/protocol/frames.h"
#include "core/protocol/response_reader.h"

#include <algorithm>
#include <cstdlib>
#include <span>

namespace {

using Verdict = ResponseReader::Verdict;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Reads as the poll loop does: exactly what the reader needs, or less when the answer ends.
Verdict feedAsThePollLoop(ResponseReader &reader, std::span<const std::uint8_t> answer)
{
    while (reader.verdict() == Verdict::MoreNeeded) {
        const std::size_t need = reader.need();
        check(need > 0 && need <= frame::kReceiveAreaSize);
        const std::size_t take = std::min(need, answer.size());
        reader.feed(answer.first(take));
        answer = answer.subspan(take);
        if (take < need)
            reader.endOfInput();
    }
    check(reader.need() == 0);
    return reader.verdict();
}

Verdict feedInPieces(ResponseReader &reader, std::span<const std::uint8_t> answer,
                     std::size_t piece)
{
    while (!answer.empty()) {
        const std::size_t take = std::min(piece, answer.size());
        reader.feed(answer.first(take));
        answer = answer.subspan(take);
    }
    return reader.endOfInput();
}

// The frame checked without the reader.
void checkGoodFrame(std::span<const std::uint8_t> answer, const ResponseScreen &screen)
{
    check(answer.size() >= 11);
    check(answer[0] == 0xAA && answer[1] == 0xAA && answer[2] == 0xAA);
    const std::uint16_t length = frame::readLe16(answer.data() + 3);
    check(frame::lengthStorable(length));
    check(frame::lengthCheckMatches(length, frame::readLe16(answer.data() + 5)));
    check(answer[7] == frame::kResponseType);
    const std::size_t n = length - 2u;
    check(answer.size() >= 11 + n);
    const auto payload = answer.subspan(9, n);
    check(frame::responseChecksum(answer[7], answer[8], payload)
          == frame::readLe16(answer.data() + 9 + n));
    check(screen.statusFlags == answer[8]);
    check(screen.payloadSize == n);
    const std::size_t kept = std::min(n, screen.payload.size());
    check(std::equal(payload.begin(), payload.begin() + static_cast<long>(kept),
                     screen.payload.begin()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the pieces the answer arrives in.
    const std::size_t piece = 1 + data[0] % 64;
    const std::span<const std::uint8_t> answer(data + 1, size - 1);

    ResponseReader asPolled;
    const Verdict verdict = feedAsThePollLoop(asPolled, answer);
    check(verdict != Verdict::MoreNeeded);

    ResponseReader inPieces;
    check(feedInPieces(inPieces, answer, piece) == verdict);
    ResponseReader atOnce;
    atOnce.feed(answer);
    check(atOnce.endOfInput() == verdict);

    // Fewer than three bytes, or anything but the sync bytes, is lost sync, and only that.
    const bool synced =
        answer.size() >= 3 && answer[0] == 0xAA && answer[1] == 0xAA && answer[2] == 0xAA;
    check((verdict == Verdict::LostSync) == !synced);

    if (verdict == Verdict::Screen) {
        checkGoodFrame(answer, asPolled.screen());
        for (const ResponseReader *other : {&inPieces, &atOnce}) {
            check(other->screen().statusFlags == asPolled.screen().statusFlags);
            check(other->screen().payloadSize == asPolled.screen().payloadSize);
            check(other->screen().payload == asPolled.screen().payload);
        }
    }
    return 0;
}
