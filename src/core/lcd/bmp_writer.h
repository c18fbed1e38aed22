// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The LCD image as a 24-bit Windows bitmap file (the still-image save).
#pragma once

#include "core/lcd/lcd_bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::size_t kBmpHeaderSize = 14 + 40;
inline constexpr std::size_t kBmpFileSize =
    kBmpHeaderSize + std::size_t(LcdBitmap::Stride) * LcdBitmap::Height; // 49,830

// File header, BITMAPINFOHEADER (244 x 68, 24 bpp, BI_RGB), then the rows bottom-up.
std::vector<std::uint8_t> encodeBmp(const LcdBitmap &bitmap);

// Writes the file through a temporary file in the same directory and a rename, so the
// target is either the old file or the complete new one. On failure returns false,
// leaves no temporary file behind and puts a readable reason into error.
bool writeBmpFile(const LcdBitmap &bitmap, const std::string &path, std::string &error);
