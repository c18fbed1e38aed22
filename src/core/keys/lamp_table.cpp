#include "core/keys/lamp_table.h"

namespace keys {

namespace {

using namespace colour;

// Bits 1 and 2 light nothing; bit 3 only counts together with bit 4 (TX).
constexpr std::array<FullLamp, 6> kFullLamps{{
    {"stALARM", "AL", 0x80, {Red, Black}, {Maroon, Silver}},
    {"stTUNE", "TUNE", 0x40, {Yellow, Black}, {Olive, Silver}},
    {"stSET", "SET", 0x20, {Lime, Black}, {Green, Silver}},
    {"stOP", "OP", 0x10, {Yellow, Black}, {Olive, Silver}},
    {"stTX", "TX", 0x18, {Red, Black}, {Maroon, Silver}},
    {"stON", "ON", 0x01, {Lime, Black}, {Green, Silver}},
}};

constexpr std::array<LampStrip, 4> kStrips{{
    {"stALARM", 0x80, Red, Maroon, 0, 0},
    {"stTUNE", 0x40, Yellow, Olive, 0, 0},
    {"stOP", 0x10, Yellow, Olive, 0x18, Red},
    {"stON", 0x01, Lime, Green, 0, 0},
}};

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
    if (strip.overBits != 0 && allSet(lampMask, strip.overBits))
        return strip.over;
    return allSet(lampMask, strip.bits) ? strip.lit : strip.unlit;
}

} // namespace keys
