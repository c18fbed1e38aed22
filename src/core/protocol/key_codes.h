// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Every code that goes to the amplifier in a CommandFrame (55 55 55 01 code code): the
// front-panel keys, their modifier combinations and the control codes.
#pragma once

#include <cstdint>

namespace keycode {

// Front-panel keys, with no latch.
inline constexpr std::uint8_t Input = 1;
inline constexpr std::uint8_t BandMinus = 2;
inline constexpr std::uint8_t BandPlus = 3;
inline constexpr std::uint8_t Ant = 4;
inline constexpr std::uint8_t LMinus = 5;
inline constexpr std::uint8_t LPlus = 6;
inline constexpr std::uint8_t CMinus = 7;
inline constexpr std::uint8_t CPlus = 8;
inline constexpr std::uint8_t Tune = 9;
inline constexpr std::uint8_t Off = 10;
inline constexpr std::uint8_t Power = 11;
inline constexpr std::uint8_t Display = 12;
inline constexpr std::uint8_t Operate = 13;
inline constexpr std::uint8_t Cat = 14;
inline constexpr std::uint8_t Left = 15;
inline constexpr std::uint8_t Right = 16;
inline constexpr std::uint8_t Set = 17;

// A key with a latched modifier (20, 22 and 23 are used by no key).
inline constexpr std::uint8_t OperateTune = 18;
inline constexpr std::uint8_t DisplayInput = 19;
inline constexpr std::uint8_t DisplayCPlus = 21;
inline constexpr std::uint8_t PowerCMinus = 24;
inline constexpr std::uint8_t PowerCPlus = 25;
inline constexpr std::uint8_t CatCMinus = 26;
inline constexpr std::uint8_t CatCPlus = 27;
inline constexpr std::uint8_t PowerLMinus = 28;
inline constexpr std::uint8_t PowerLPlus = 29;
inline constexpr std::uint8_t CatLMinus = 30;
inline constexpr std::uint8_t CatLPlus = 31;

// Control codes.
inline constexpr std::uint8_t UpdateAnnounce = 100;
inline constexpr std::uint8_t LeaveUpdate = 101;
inline constexpr std::uint8_t UpdateRequest = 102;
inline constexpr std::uint8_t Restart = 103;
inline constexpr std::uint8_t Query = 128;
inline constexpr std::uint8_t CallSign = 200;
inline constexpr std::uint8_t EndOfPackage = 207;

} // namespace keycode
