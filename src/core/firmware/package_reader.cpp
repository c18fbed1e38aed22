// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/firmware/package_reader.h"

#include "core/firmware/package_error.h"

#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint8_t kSignature[4] = {0x2E, 0x50, 0x4B, 0x31}; // ".PK1"

} // namespace

PackageReader::PackageReader(std::string path)
    : m_path(std::move(path))
{
}

PackageReader::~PackageReader()
{
    close();
}

void PackageReader::open()
{
    // Drops a stream left from an earlier open or adopt, so opening again does not leak it.
    close();
    // Without O_NONBLOCK the open of a FIFO would wait for a writer that never comes.
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        raisePackageError(PackageOpenFailed, m_path);
    struct stat info {};
    // Examines the descriptor rather than the path, so the file tested here is the same one that
    // is read later.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        raisePackageError(PackageOpenFailed, m_path);
    }
    // O_NONBLOCK was wanted only for the open itself; it is cleared here while the other status
    // flags are kept.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        raisePackageError(PackageOpenFailed, m_path);
    }
    m_file = ::fdopen(fd, "rb");
    // Once fdopen succeeds the stream owns the descriptor and fclose closes both. When it fails
    // the descriptor is still ours to close.
    if (m_file == nullptr) {
        ::close(fd);
        raisePackageError(PackageOpenFailed, m_path);
    }
}

void PackageReader::adopt(std::FILE *stream)
{
    close();
    m_file = stream;
    m_seen.clear();
    m_next = 0;
    m_validated = false;
    if (m_file == nullptr)
        raisePackageError(PackageOpenFailed, m_path);
}

void PackageReader::close()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

bool PackageReader::readExactly(void *into, std::size_t count)
{
    // A closed reader counts as a short read, so callers raise PackageReadFailed instead of
    // touching a null stream.
    return m_file != nullptr && std::fread(into, 1, count, m_file) == count;
}

std::uint32_t PackageReader::readNumber()
{
    std::uint8_t bytes[4];
    if (!readExactly(bytes, sizeof bytes))
        raisePackageError(PackageReadFailed, m_path);
    // Each byte is widened before its shift, because a plain byte would become a signed int and
    // 0x80 << 24 would reach its sign bit. The bytes 10 27 00 00 (hex) give 0x2710, which is
    // 10000.
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16
           | std::uint32_t(bytes[3]) << 24;
}

std::uint32_t PackageReader::blockSum(std::span<const std::uint8_t> block)
{
    // A full block adds up to at most 4096 * 255 = 1044480, so the sum of one block cannot wrap.
    std::uint32_t sum = 0;
    for (std::uint8_t byte : block)
        sum += byte;
    return sum;
}

// Expects the stream at the start of the package, since the header is read from the current
// position. On success it rewinds to the first record, not to the header, so another validation
// needs a fresh open.
PackageSummary PackageReader::validate()
{
    std::uint8_t header[kHeaderSize];
    if (!readExactly(header, sizeof header))
        raisePackageError(PackageReadFailed, m_path);
    if (std::memcmp(header, kSignature, sizeof kSignature) != 0)
        raisePackageError(PackageAuthenticationFailed, m_path);

    const long firstRecord = std::ftell(m_file);
    PackageSummary summary;
    m_seen.clear();
    m_next = 0;
    // Cleared before the first record is read, so a pass that throws midway leaves the reader
    // unvalidated.
    m_validated = false;
    for (;;) {
        std::uint8_t tag;
        if (!readExactly(&tag, 1))
            raisePackageError(PackageReadFailed, m_path);
        // The tag has to be tested before a block is read: only a 4-byte total follows the end
        // tag. Two blocks with sums 100 and 50 need a total of 150 here, and a package without
        // data records needs 0.
        if (tag == kEndTag) {
            if (readNumber() != summary.total)
                raisePackageError(PackageInconsistent, m_path);
            // Trailing bytes after the end record are never read.
            if (firstRecord < 0 || std::fseek(m_file, firstRecord, SEEK_SET) != 0)
                raisePackageError(PackageReadFailed, m_path);
            m_validated = true;
            return summary;
        }
        ++summary.blockCount;
        if (!readExactly(m_block.data(), m_block.size()))
            raisePackageError(PackageReadFailed, m_path);
        const std::uint32_t stored = readNumber();
        if (blockSum(m_block) != stored)
            raisePackageError(PackageInconsistent, m_path);
        summary.total += stored;
        m_seen.push_back({tag, stored});
    }
}

void PackageReader::readNextRecord()
{
    // Tag, block and checksum are overwritten before they are compared, so after a throw the
    // accessors show the refused record.
    if (!readExactly(&m_tag, 1) || !readExactly(m_block.data(), m_block.size()))
        raisePackageError(PackageReadFailed, m_path);
    m_checksum = readNumber();
    // Only a validated file has something to compare with (the fuzzer reads records
    // without a validation pass).
    if (!m_validated)
        return;
    // The size test comes first because it guards the indexing after it. It also refuses a record
    // beyond the last one that validate noted.
    if (m_next >= m_seen.size() || m_seen[m_next].tag != m_tag
        || m_seen[m_next].checksum != m_checksum || blockSum(m_block) != m_checksum)
        raisePackageError(PackageInconsistent, m_path);
    ++m_next;
}
