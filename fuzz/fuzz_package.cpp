// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The package reader on arbitrary bytes: both passes, as an update would run them.
#include "core/firmware/package_error.h"
#include "core/firmware/package_reader.h"

#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // fmemopen refuses a zero-sized buffer; an empty file is one byte short of a header
    // anyway, so it is tried as the one-byte case.
    std::vector<std::uint8_t> copy(data, data + size);
    if (copy.empty())
        copy.push_back(0);
    PackageReader reader("fuzz.pk1");
    try {
        reader.adopt(fmemopen(copy.data(), copy.size(), "rb"));
        const PackageSummary summary = reader.validate();
        std::uint32_t total = 0;
        for (std::uint32_t i = 0; i < summary.blockCount; ++i) {
            reader.readNextRecord();
            if (reader.tag() == PackageReader::kEndTag
                || PackageReader::blockSum(reader.block()) != reader.checksum())
                __builtin_trap(); // validation let a bad record through
            total += reader.checksum();
        }
        if (total != summary.total)
            __builtin_trap();
    } catch (const PackageError &) {
    }
    return 0;
}
