// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/keys/lamp_table.h"

#include "core/protocol/status_flags.h"

namespace keys {

namespace {

using namespace colour;
using namespace statusflags;

// Bits 1 and 2 light nothing; bit 3 only counts together with bit 4 (TX).
constexpr std::array<FullLamp, 6> kFullLamps{{
    {"stALARM", "AL", Alarm, {Red, Black}, {Maroon, Silver}},
    {"stTUNE", "TUNE", Tune, {Yellow, Black}, {Olive, Silver}},
    {"stSET", "SET", Set, {Lime, Black}, {Green, Silver}},
    {"stOP", "OP", Operate, {Yellow, Black}, {Olive, Silver}},
    {"stTX", "TX", Transmit, {Red, Black}, {Maroon, Silver}},
    {"stON", "ON", On, {Lime, Black}, {Green, Silver}},
}};

// Only the OP row has a second look. The zero overBits in the other rows make colourFor skip the
// colour beside it, so that 0 is a filler and not black.
constexpr std::array<LampStrip, 4> kStrips{{
    {"stALARM", Alarm, Red, Maroon, 0, 0},
    {"stTUNE", Tune, Yellow, Olive, 0, 0},
    {"stOP", Operate, Yellow, Olive, Transmit, Red},
    {"stON", On, Lime, Green, 0, 0},
}};

// Extra bits in the mask do not matter. With bits equal to 0 the result is true for any mask.
bool allSet(std::uint8_t mask, std::uint8_t bits)
{
    return (mask & bits) == bits;
}

} // namespace

const std::array<FullLamp, 6> &fullKeypadLamps()
{
    return kFullLamps;
}

LampLook lookFor(const FullLamp &lamp, std::uint8_t lampMask)
{
    return allSet(lampMask, lamp.bits) ? lamp.lit : lamp.unlit;
}

const std::array<LampStrip, 4> &basicKeypadStrips()
{
    return kStrips;
}

std::uint32_t colourFor(const LampStrip &strip, std::uint8_t lampMask)
{
    // Tested before the strip's own bits so that the second look wins: with Operate and Transmit
    // both set, the OP strip is Red, not Yellow. The zero test is needed because allSet accepts
    // empty bits.
    if (strip.overBits != 0 && allSet(lampMask, strip.overBits))
        return strip.over;
    return allSet(lampMask, strip.bits) ? strip.lit : strip.unlit;
}

} // namespace keys
