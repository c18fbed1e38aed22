// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// A firmware image for the update tests: `blocks` blocks of 4096 bytes whose first block
// begins with `version` (and a NUL), so the simulated amplifier shows it once it runs it.
// The bytes differ from block to block, so a block sent twice or out of order shows.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline std::vector<std::uint8_t> firmwareImage(const std::string &version, int blocks)
{
    std::vector<std::uint8_t> image(std::size_t(blocks) * 4096);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>((i * 13 + i / 4096) & 0xFF);
    std::memcpy(image.data(), version.data(), version.size());
    image[version.size()] = 0;
    return image;
}
