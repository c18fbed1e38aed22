// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// StatusFlags, the status byte of every screen response: the amplifier's lamps and
// operating state. A lamp is lit where its bit is 0; the keypads take the complement,
// the LampMask, in which a 1 bit lights a lamp.
#pragma once

#include <cstdint>

namespace statusflags {

// Lamp bits, lit when clear in StatusFlags (set in the LampMask).
inline constexpr std::uint8_t Alarm = 0x80;
inline constexpr std::uint8_t Tune = 0x40;
inline constexpr std::uint8_t Set = 0x20;
inline constexpr std::uint8_t Operate = 0x10;
// TX is lit only while both bits are clear; bit 3 alone lights nothing, bits 1 and 2
// light nothing at all.
inline constexpr std::uint8_t Transmit = 0x18;
inline constexpr std::uint8_t On = 0x01;

constexpr std::uint8_t lampMask(std::uint8_t statusFlags)
{
    return static_cast<std::uint8_t>(~statusFlags);
}

} // namespace statusflags

// Whether a status byte says the amplifier takes a firmware update: bits 3..7 set and
// bit 0 clear; bits 1 and 2 do not matter.
constexpr bool offersFirmwareUpdate(std::uint8_t statusFlags)
{
    return (statusFlags & 0xF9) == 0xF8;
}
