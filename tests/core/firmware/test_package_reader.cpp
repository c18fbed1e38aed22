// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Packages are generated as files in a private folder: a valid one from the writer, then
// damaged the ways a download or a careless build damages them.

#include "core/firmware/package_error.h"
#include "core/firmware/package_reader.h"
#include "core/firmware/package_writer.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kBlock = PackageReader::kBlockSize;

// Writes the least significant byte first, as the package format stores its sums: 1044480 becomes
// 00 F0 0F 00. The loop ends after a shift of 24, because shifting a 32-bit value by 32 is
// undefined.
void appendNumber(Bytes &out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(value >> shift));
}

// Only the first four bytes identify a package. The fifth is a parameter so that a case can show
// the reader accepting another value there.
Bytes signature(std::uint8_t fifth = 0)
{
    return {'.', 'P', 'K', '1', fifth};
}

// One data record whose block holds the byte `fill`, with its true checksum plus `skew`.
Bytes record(std::uint8_t tag, std::uint8_t fill, std::int64_t skew = 0)
{
    // The braces make a vector of one byte holding the tag; parentheses would make one of `tag`
    // zero bytes.
    Bytes out{tag};
    out.insert(out.end(), kBlock, fill);
    // Fill 9 with a skew of -1 stores 9 x 4096 - 1 = 36863, one below the true sum.
    appendNumber(out, std::uint32_t(std::int64_t(fill) * kBlock + skew));
    return out;
}

// An end record is five bytes, the tag and the total, with no block. The total is taken as given,
// so a case can state a wrong one.
Bytes endRecord(std::uint32_t total)
{
    Bytes out{PackageReader::kEndTag};
    appendNumber(out, total);
    return out;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Works on its own copy, so one package can be cut at several places. The size must not exceed the
// original, since resize would then pad with zeros instead of cutting.
Bytes cut(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

// One damaged or valid file and the verdict expected of it. The count and total are compared only
// when no failure is expected.
struct ReaderCase {
    const char *name;
    Bytes file;
    std::optional<int> failure;   // the kind, or nothing for a valid package
    std::uint32_t blockCount = 0; // when valid
    std::uint32_t total = 0;      // when valid
};

std::vector<ReaderCase> readerCases()
{
    // The base for the truncated files and the one with trailing bytes. Its total is 4096 + 2 x
    // 4096 = 12288, so it is valid until something is cut off.
    const Bytes two = join({signature(), record(7, 1), record(7, 2), endRecord(3 * kBlock)});
    // Each damaged file shows which check speaks first. Four correct signature bytes are a read
    // failure, not an authentication failure, because the fifth is missing. The block checksum one
    // too high comes with a total that agrees with the stored checksums, 4 x 4096 + 1, so only the
    // check of the block itself can find it. An empty package is valid to the reader, although the
    // update refuses one.
    return {
        {"empty file", {}, PackageReadFailed},
        {"four bytes", {'.', 'P', 'K', '1'}, PackageReadFailed},
        {"lower-case signature", join({{'.', 'p', 'k', '1', 0}, endRecord(0)}),
         PackageAuthenticationFailed},
        {"other signature", join({{'P', 'K', '1', '.', 0}, endRecord(0)}),
         PackageAuthenticationFailed},
        {"signature alone", signature(), PackageReadFailed},
        {"data record without end record", join({signature(), record(1, 1)}), PackageReadFailed},
        {"ends inside a block", cut(two, 5 + 100), PackageReadFailed},
        {"ends inside a block checksum", cut(two, 5 + 1 + kBlock + 2), PackageReadFailed},
        {"ends inside the package total", cut(two, two.size() - 1), PackageReadFailed},
        {"block checksum one too high",
         join({signature(), record(1, 1), record(1, 3, +1), endRecord(4 * kBlock + 1)}),
         PackageInconsistent},
        {"block checksum one too low", join({signature(), record(1, 9, -1), endRecord(0)}),
         PackageInconsistent},
        {"package total one too high", join({signature(), record(1, 1), endRecord(kBlock + 1)}),
         PackageInconsistent},
        {"empty package", join({signature(), endRecord(0)}), std::nullopt, 0, 0},
        {"empty package with a wrong total", join({signature(), endRecord(1)}),
         PackageInconsistent},
        {"any fifth byte", join({signature(0xEE), record(3, 5), endRecord(5 * kBlock)}),
         std::nullopt, 1, 5 * kBlock},
        {"equal and unordered tags",
         join({signature(), record(9, 1), record(2, 2), record(9, 3), record(0, 4),
               endRecord(10 * kBlock)}),
         std::nullopt, 4, 10 * kBlock},
        {"trailing bytes after the end record", join({two, Bytes(9000, 0xA5)}), std::nullopt, 2,
         3 * kBlock},
        {"erased blocks",
         join({signature(), record(1, 0xFF), record(1, 0xFF), endRecord(2 * 1044480)}),
         std::nullopt, 2, 2 * 1044480},
    };
}

// GoogleTest builds a new fixture object for each test, so tests do not share a folder and may
// reuse file names.
class PackageFiles : public ::testing::Test
{
protected:
    std::string write(const std::string &name, const Bytes &bytes)
    {
        const std::string path = m_folder.file(name);
        // The string is built from an iterator pair, which keeps zero bytes; building it from a C
        // string would stop at the first one.
        writeWholeFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    TempFolder m_folder;
};

TEST_F(PackageFiles, ValidationFindsTheFirstFaultOrTheBlockCountAndTotal)
{
    for (const ReaderCase &c : readerCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = write("package.pk1", c.file);
        PackageReader reader(path);
        // Stands outside the try block because opening has to succeed even for an empty or damaged
        // file. The faults are for validate() to find.
        reader.open();
        if (c.failure) {
            try {
                reader.validate();
                // ADD_FAILURE records the failure and lets the loop go on to the remaining cases,
                // where FAIL would leave the test.
                ADD_FAILURE() << "validation passed";
            } catch (const PackageError &error) {
                EXPECT_EQ(error.what(), packageErrorMessage(*c.failure, path));
            }
        } else {
            const PackageSummary summary = reader.validate();
            EXPECT_EQ(summary.blockCount, c.blockCount);
            EXPECT_EQ(summary.total, c.total);
        }
    }
}

TEST_F(PackageFiles, MessagesAreTheKindsTextFollowedByTheFullPath)
{
    const std::string path = "/srv/firmware/v2.pk1";
    // Kinds other than 0 to 3 fall back to the general text, as 17 and -1 show, so an unknown kind
    // still gives a message with its path.
    const struct {
        int kind;
        const char *text;
    } kinds[] = {
        {0, "I/O error while opening file:\n  "},
        {1, "Read error while processing file:\n  "},
        {2, "Authentication failed while processing file:\n  "},
        {3, "Data consistency check failed while processing file:\n  "},
        {4, "General I/O error on file:\n  "},
        {17, "General I/O error on file:\n  "},
        {-1, "General I/O error on file:\n  "},
    };
    for (const auto &k : kinds) {
        EXPECT_EQ(packageErrorMessage(k.kind, path), k.text + path) << k.kind;
        // Caught by the base type and then cast, which shows both that a handler for
        // TerminalException receives it and that the object thrown is still a PackageError.
        try {
            raisePackageError(k.kind, path);
        } catch (const TerminalException &error) {
            EXPECT_NE(dynamic_cast<const PackageError *>(&error), nullptr);
            EXPECT_EQ(error.what(), k.text + path);
        }
    }
}

TEST_F(PackageFiles, AFileThatCannotBeOpenedFailsWithKindZero)
{
    const std::string missing = m_folder.file("missing.pk1");
    PackageReader reader(missing);
    try {
        reader.open();
        FAIL() << "opened a missing file";
    } catch (const PackageError &error) {
        EXPECT_EQ(error.what(), packageErrorMessage(PackageOpenFailed, missing));
    }
    EXPECT_FALSE(reader.isOpen());
}

TEST_F(PackageFiles, TheTransferPassReadsTheRecordsInFileOrderAfterValidation)
{
    // The total is 4096 + 3 x 4096 + 1044480 = 1060864. The tags repeat and are out of order, so
    // sorting or merging by tag would show, and the three bytes after the end record must be
    // ignored.
    const Bytes file = join({signature(), record(0x41, 1), record(0x07, 0xFF), record(0x41, 3),
                             endRecord(4 * kBlock + 1044480), Bytes{1, 2, 3}});
    PackageReader reader(write("three.pk1", file));
    reader.open();
    // An assertion, because the loop below reads exactly three records and would mean nothing with
    // another count.
    ASSERT_EQ(reader.validate().blockCount, 3u);

    const struct {
        std::uint8_t tag;
        std::uint8_t fill;
        std::uint32_t checksum;
    } expected[] = {{0x41, 1, kBlock}, {0x07, 0xFF, 1044480}, {0x41, 3, 3 * kBlock}};
    for (const auto &e : expected) {
        // Validation has already gone through the whole file, yet the first call must deliver the
        // first record again. Each call then replaces the tag, checksum and block with those of
        // the next record.
        reader.readNextRecord();
        EXPECT_EQ(reader.tag(), e.tag);
        EXPECT_EQ(reader.checksum(), e.checksum);
        // Checking both ends of the block catches an offset error that would let in the tag before
        // it or the checksum after it.
        EXPECT_EQ(reader.block().front(), e.fill);
        EXPECT_EQ(reader.block().back(), e.fill);
    }
    reader.close();
    reader.close(); // closing twice is harmless
    EXPECT_FALSE(reader.isOpen());
}

TEST_F(PackageFiles, AShortRecordInTheTransferPassFailsWithKindOne)
{
    // The file may change between the two passes; the second pass still reads safely.
    const std::string path =
        write("shrinks.pk1", join({signature(), record(1, 1), endRecord(kBlock)}));
    PackageReader reader(path);
    reader.open();
    reader.validate();
    // Shrinks the file only after validation has passed. The signature stays whole, but just 1000
    // of the first record's 4101 bytes remain.
    std::filesystem::resize_file(path, 5 + 1000);
    try {
        reader.readNextRecord();
        FAIL() << "read a short record";
    } catch (const PackageError &error) {
        EXPECT_EQ(error.what(), packageErrorMessage(PackageReadFailed, path));
    }
}

TEST(PackageWriter, CutsAnImageIntoBlocksAndFillsTheLastWithErasedBytes)
{
    // Ten bytes more than a block, so a second, nearly empty block is needed.
    Bytes image(kBlock + 10);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = std::uint8_t(i * 7);
    const Bytes package = buildPackage(image, {.tag = 0x41});
    // Signature, two records of 1 + 4096 + 4 bytes and the end record: 5 + 2 x 4101 + 5 = 8212.
    ASSERT_EQ(package.size(), 5 + 2 * PackageReader::kRecordSize + 5);
    EXPECT_EQ(Bytes(package.begin(), package.begin() + 4), (Bytes{'.', 'P', 'K', '1'}));
    EXPECT_EQ(package[5], 0x41);
    EXPECT_EQ(package[5 + PackageReader::kRecordSize], 0x41);
    // The last block: 10 image bytes, then 0xFF up to its end.
    const std::size_t second = 5 + PackageReader::kRecordSize + 1;
    // Offset 9 holds the last image byte and offset 10 the first filler, so a boundary wrong by
    // one fails here.
    EXPECT_EQ(package[second + 9], image[kBlock + 9]);
    EXPECT_EQ(package[second + 10], 0xFF);
    EXPECT_EQ(package[second + kBlock - 1], 0xFF);

    // The stream reads straight from the vector's storage, so `package` must outlive its use.
    // Casting away const is acceptable because mode "rb" never writes.
    FILE *stream = fmemopen(const_cast<std::uint8_t *>(package.data()), package.size(), "rb");
    PackageReader reader("memory");
    reader.adopt(stream);
    EXPECT_EQ(reader.validate().blockCount, 2u);
}

TEST(PackageWriter, AnErasedBlockHasTheChecksumBytes00F00F00)
{
    const Bytes package = buildPackage(Bytes(kBlock, 0xFF));
    // The checksum follows the signature, the tag and the block, at 5 + 1 + 4096 = 4102.
    const std::size_t checksumAt = 5 + 1 + kBlock;
    EXPECT_EQ(Bytes(package.begin() + checksumAt, package.begin() + checksumAt + 4),
              (Bytes{0x00, 0xF0, 0x0F, 0x00}));
}

TEST(PackageWriter, RefusesTheEndTagAndAnEmptyImageGivesAnEmptyPackage)
{
    // 0xFF marks the end record, so a data record with that tag would be taken for the end of the
    // package.
    EXPECT_THROW(buildPackage(Bytes(10), {.tag = 0xFF}), std::invalid_argument);
    EXPECT_EQ(buildPackage({}), (Bytes{'.', 'P', 'K', '1', 0, 0xFF, 0, 0, 0, 0}));
}

TEST(PackageWriter, AFailedWriteLeavesNothingUnderEitherName)
{
    TempFolder folder;
    // The parent folder does not exist, so the file cannot be created and the write has to throw.
    const std::string path = folder.file("no-such-folder/out.pk1");
    EXPECT_THROW(writePackageFile(path, buildPackage(Bytes(10))), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(path));

    const std::string good = folder.file("out.pk1");
    writePackageFile(good, buildPackage(Bytes(10, 1)));
    // Ten image bytes still take a whole record: 5 + 4101 + 5 = 4111 bytes.
    EXPECT_EQ(std::filesystem::file_size(good), 5 + PackageReader::kRecordSize + 5);
    EXPECT_FALSE(std::filesystem::exists(good + ".part"));
}

} // namespace
