// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The lamp colours of both keypads, as one table. Colours are 0x00BBGGRR.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace keys {

namespace colour {
inline constexpr std::uint32_t Red = 0x0000FF;
inline constexpr std::uint32_t Maroon = 0x000080;
inline constexpr std::uint32_t Yellow = 0x00FFFF;
inline constexpr std::uint32_t Olive = 0x008080;
inline constexpr std::uint32_t Lime = 0x00FF00;
inline constexpr std::uint32_t Green = 0x008000;
inline constexpr std::uint32_t Black = 0x000000;
inline constexpr std::uint32_t Silver = 0xC0C0C0;
} // namespace colour

// LampMask is the complement of StatusFlags: a 1 bit lights a lamp.
struct LampLook {
    std::uint32_t back;
    std::uint32_t text;
    bool operator==(const LampLook &) const = default;
};

// A lamp of the full keypad: lit while every bit of `bits` is set in the mask.
struct FullLamp {
    std::string_view name; // object name, "stALARM"
    std::string_view caption;
    std::uint8_t bits;
    LampLook lit;
    LampLook unlit; // also the look the window starts with
};

// In the order updateLamps sets them: AL, TUNE, SET, OP, TX, ON.
const std::array<FullLamp, 6> &fullKeypadLamps();
LampLook lookFor(const FullLamp &lamp, std::uint8_t lampMask);

// A lamp strip of the basic keypad: background only. The OP strip also shows
// TX: `overBits` all set paint it `over` instead.
struct LampStrip {
    std::string_view name;
    std::uint8_t bits;
    std::uint32_t lit;
    std::uint32_t unlit;   // also the design colour
    std::uint8_t overBits; // 0: no second look
    std::uint32_t over;
};

// In the order updateLamps sets them: AL, TUNE, OP, ON. SET is not shown.
const std::array<LampStrip, 4> &basicKeypadStrips();
std::uint32_t colourFor(const LampStrip &strip, std::uint8_t lampMask);

} // namespace keys
