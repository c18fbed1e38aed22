// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Reads a firmware package twice: a validation pass over the whole file, then the
// data records one by one for the transfer. The file is opened once and read
// sequentially through one block buffer, never loaded whole. The transfer pass checks
// each record again against what the validation pass saw, so a file changed between the
// passes is refused before its block is sent.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

struct PackageSummary {
    std::uint32_t blockCount = 0; // N
    std::uint32_t total = 0;      // T, the sum of the block checksums, wrapping
};

class PackageReader
{
public:
    static constexpr std::size_t kBlockSize = 4096;
    static constexpr std::size_t kHeaderSize = 5;                  // ".PK1" and one unexamined byte
    static constexpr std::size_t kRecordSize = 1 + kBlockSize + 4; // tag, block, checksum
    static constexpr std::uint8_t kEndTag = 0xFF;

    explicit PackageReader(std::string path);
    ~PackageReader();
    PackageReader(const PackageReader &) = delete;
    PackageReader &operator=(const PackageReader &) = delete;

    const std::string &path() const { return m_path; }

    // Throws PackageError kind 0 when the file cannot be opened for reading or is not a
    // regular file (a FIFO or a device is refused at once, without blocking).
    void open();
    // Reads from a stream the caller opened (a memory stream in the fuzzer); the reader
    // closes it. The path only names it in messages.
    void adopt(std::FILE *stream);
    bool isOpen() const { return m_file != nullptr; }
    // Closes the file if it is open and forgets it; harmless when closed.
    void close();

    // The validation pass. On success the file stands at the first data record.
    // Throws PackageError kind 1, 2 or 3 at the first fault.
    PackageSummary validate();

    // Reads the next data record (tag, block, stored checksum) at the current position.
    // Throws kind 1 on a short read, and kind 3 when the record is not the one the
    // validation pass saw (tag or stored checksum) or its data no longer sums to it.
    void readNextRecord();
    std::uint8_t tag() const { return m_tag; }
    std::span<const std::uint8_t, kBlockSize> block() const { return m_block; }
    std::uint32_t checksum() const { return m_checksum; }

    // Sum of the block's bytes as unsigned values (what the checksum must hold).
    static std::uint32_t blockSum(std::span<const std::uint8_t> block);

private:
    bool readExactly(void *into, std::size_t count);
    std::uint32_t readNumber(); // 4 bytes little-endian, kind 1 when short

    std::string m_path;
    std::FILE *m_file = nullptr;
    std::array<std::uint8_t, kBlockSize> m_block{};
    std::uint8_t m_tag = 0;
    std::uint32_t m_checksum = 0;
    // What the validation pass saw of each record, for the transfer pass (5 bytes a
    // block, against 4105 in the file).
    struct SeenRecord {
        std::uint8_t tag;
        std::uint32_t checksum;
    };
    std::vector<SeenRecord> m_seen;
    std::size_t m_next = 0;
    bool m_validated = false;
};
