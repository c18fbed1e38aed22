// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The AVX-512 form of a character row: 64 bytes of a pixel row at a time, each byte
// picked from the glyph rows of an 8-cell window by one byte permute and coloured by one
// masked blend. Built on x86-64 only, used only where the processor has the instructions.
#pragma once

#include "core/lcd/cell_rows.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LCDCELLS_WIDE_KERNEL 1
#else
#define LCDCELLS_WIDE_KERNEL 0
#endif

namespace lcdcells {

#if LCDCELLS_WIDE_KERNEL
bool wideKernelAvailable();
// As drawCellRow; call only when wideKernelAvailable().
void drawCellRowWide(const ColourTables &tables, std::uint8_t *const *pixelRows,
                     const std::uint8_t *codes, const std::uint8_t *mask, int row,
                     std::uint8_t *cellRecords);
#else
inline bool wideKernelAvailable()
{
    return false;
}
#endif

} // namespace lcdcells
