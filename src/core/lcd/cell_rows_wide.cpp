// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/lcd/cell_rows_wide.h"

#if LCDCELLS_WIDE_KERNEL

#include "core/lcd/lcd_font.h"

#include <immintrin.h>

#include <cstring>

// GCC 12 takes the deliberately undefined source of some AVX-512 intrinsics for an
// uninitialised variable once they are inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#define LCDCELLS_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

namespace lcdcells {

namespace {

constexpr int kVectors = 12; // 726 bytes of a pixel row: 11 full vectors and 22 bytes
constexpr int kLastBytes = kRowRunBytes - 64 * (kVectors - 1);
static_assert(kLastBytes == 22);

// The first cell whose glyph rows a vector's window of 8 cells holds.
constexpr int windowStart(int vector)
{
    return 64 * vector / (6 * kBytesPerPixel);
}

// Which glyph byte and which of its bits each output byte shows. Independent of colours.
struct WideTables {
    // Byte of the window: cell within the window times 8, plus the glyph row.
    alignas(64) std::uint8_t index[kVectors][kGlyphRows][64];
    // The glyph bit of the pixel the byte belongs to; 0 (background) after the cells.
    alignas(64) std::uint8_t bit[kVectors][64];
};

const WideTables &wideTables()
{
    static const WideTables tables = [] {
        WideTables t{};
        for (int v = 0; v < kVectors; ++v) {
            const int first = windowStart(v);
            for (int i = 0; i < 64; ++i) {
                const int byte = 64 * v + i;
                const int pixel = byte / kBytesPerPixel;
                const bool inCells = pixel < kColumns * 6;
                const int cell = inCells ? pixel / 6 : first;
                for (int r = 0; r < kGlyphRows; ++r)
                    t.index[v][r][i] = std::uint8_t((cell - first) * 8 + r);
                t.bit[v][i] = inCells ? std::uint8_t(0x20 >> (pixel % 6)) : 0;
            }
        }
        return t;
    }();
    return tables;
}

constexpr int kGroups = kColumns / 8 + 1; // 8 cells a vector, and a blank group after them

// The glyph rows of the 8 cells from windowStart(v) on, taken from the registers that
// hold the groups: no trip through memory, which a wide load after narrow stores would
// have to wait for.
template <int V>
LCDCELLS_WIDE_TARGET inline __m512i windowOf(const __m512i *groups)
{
    constexpr int first = windowStart(V);
    if constexpr (first % 8 == 0)
        return groups[first / 8];
    else
        return _mm512_alignr_epi64(groups[first / 8 + 1], groups[first / 8], first % 8);
}

// Vector V and those after it, of all eight pixel rows of a character row; the last
// stops after the right margin's two pixels.
template <int V>
LCDCELLS_WIDE_TARGET inline void drawVectors(const ColourTables &tables, const WideTables &wide,
                                             const __m512i *groups, std::uint8_t *const *rows)
{
    const __m512i window = windowOf<V>(groups);
    const __m512i bit = _mm512_load_si512(wide.bit[V]);
    const __m512i back = _mm512_loadu_si512(tables.backRuns[V % 3].data());
    const __m512i ink = _mm512_loadu_si512(tables.inkRuns[V % 3].data());
#pragma GCC unroll 8
    for (int r = 0; r < kGlyphRows; ++r) {
        const __m512i shown = _mm512_permutexvar_epi8(_mm512_load_si512(wide.index[V][r]), window);
        const __m512i pixels = _mm512_mask_blend_epi8(_mm512_test_epi8_mask(shown, bit), back, ink);
        if constexpr (V == kVectors - 1)
            _mm512_mask_storeu_epi8(rows[r] + 64 * V, (1ULL << kLastBytes) - 1, pixels);
        else
            _mm512_storeu_si512(rows[r] + 64 * V, pixels);
    }
    if constexpr (V + 1 < kVectors)
        drawVectors<V + 1>(tables, wide, groups, rows);
}

} // namespace

bool wideKernelAvailable()
{
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
               && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
    }();
    return available;
}

LCDCELLS_WIDE_TARGET
void drawCellRowWide(const ColourTables &tables, std::uint8_t *const *pixelRows,
                     const std::uint8_t *codes, const std::uint8_t *mask, int row,
                     std::uint8_t *cellRecords)
{
    const WideTables &wide = wideTables();

    // The eight glyph rows of each cell, inverted where the mask says.
    const auto fontRows = [codes](int c) {
        long long rows;
        std::memcpy(&rows, lcdGlyph(codes[c]), sizeof rows);
        return rows;
    };
    const __m512i one = _mm512_set1_epi64(1);
    const __m512i sixBits = _mm512_set1_epi64(0x3F3F3F3F3F3F3F3FLL);
    __m512i groups[kGroups];
    for (int g = 0; g < kGroups - 1; ++g) {
        const int c = 8 * g;
        const __m512i font =
            _mm512_set_epi64(fontRows(c + 7), fontRows(c + 6), fontRows(c + 5), fontRows(c + 4),
                             fontRows(c + 3), fontRows(c + 2), fontRows(c + 1), fontRows(c));
        __m512i inverted = _mm512_cvtepu8_epi64(_mm_loadl_epi64((const __m128i *)(mask + c)));
        inverted = _mm512_and_si512(_mm512_srli_epi64(inverted, unsigned(row)), one);
        const __m512i flip =
            _mm512_and_si512(_mm512_sub_epi64(_mm512_setzero_si512(), inverted), sixBits);
        groups[g] = _mm512_xor_si512(flip, font);
    }
    groups[kGroups - 1] = _mm512_setzero_si512();

    std::uint8_t *rows[kGlyphRows];
    for (int r = 0; r < kGlyphRows; ++r)
        rows[r] = pixelRows[r] + 2 * kBytesPerPixel;
    drawVectors<0>(tables, wide, groups, rows);

    // The records: glyph in the low byte, the inverse bit in the high byte.
    const __mmask64 inverted = _mm512_test_epi8_mask(
        _mm512_maskz_loadu_epi8((1ULL << kColumns) - 1, mask), _mm512_set1_epi8(char(1 << row)));
    const __m512i head = _mm512_cvtepu8_epi16(_mm256_loadu_si256((const __m256i *)codes));
    _mm512_storeu_si512(cellRecords, _mm512_mask_add_epi16(head, __mmask32(inverted), head,
                                                           _mm512_set1_epi16(0x0100)));
    const __m128i tail = _mm_cvtepu8_epi16(_mm_loadl_epi64((const __m128i *)(codes + 32)));
    _mm_storeu_si128(
        (__m128i *)(cellRecords + 64),
        _mm_mask_add_epi16(tail, __mmask8(inverted >> 32), tail, _mm_set1_epi16(0x0100)));
}

} // namespace lcdcells

#endif
