// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/lcd/bmp_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks the BMP encoder and the file writer for the LCD image. Le reads little-endian header
// fields back out of the encoded bytes, and the encoding tests compare them and the pixel rows
// with the bitmap in memory. The file tests run in a fresh directory made by TempDir, read the
// result back with ReadFile and use Entries to see whether anything extra was left there.
std::uint32_t Le(const std::vector<std::uint8_t> &b, std::size_t at, int size)
{
    std::uint32_t v = 0;
    // Starts at the highest byte, which is stored last. The bytes A6 C2 00 00 give 0xC2A6, which
    // is 49830.
    for (int i = size - 1; i >= 0; --i)
        v = v << 8 | b[at + i];
    return v;
}

std::vector<std::uint8_t> ReadFile(const fs::path &path)
{
    // Binary mode keeps the bytes unconverted. A file that cannot be opened gives an empty vector,
    // which then fails the comparison.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TempDir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters, so it needs a mutable string,
        // which afterwards holds the real path.
        std::string pattern = (fs::temp_directory_path() / "lcd_bmp_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted to be comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

} // namespace

TEST(EncodeBmp, HeaderFields)
{
    LcdBitmap bm;
    const auto b = encodeBmp(bm);
    // 54 header bytes plus 68 rows of 732 bytes. A row is 244 pixels of 3 bytes, already a
    // multiple of 4, so it needs no padding.
    ASSERT_EQ(b.size(), 49830u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    struct Field {
        std::size_t offset;
        int size;
        std::uint32_t value;
        const char *what;
    };
    const Field fields[] = {
        {2, 4, 49830, "file size"},  {6, 4, 0, "reserved"},
        {10, 4, 54, "pixel offset"}, {14, 4, 40, "info header size"},
        {18, 4, 244, "width"},       {22, 4, 68, "height, positive: bottom-up"},
        {26, 2, 1, "planes"},        {28, 2, 24, "bits per pixel"},
        {30, 4, 0, "BI_RGB"},        {34, 4, 49776, "image size"},
        {46, 4, 0, "colours used"},  {50, 4, 0, "important colours"},
    };
    for (const auto &f : fields)
        EXPECT_EQ(Le(b, f.offset, f.size), f.value) << f.what;
}

TEST(EncodeBmp, RowsAreStoredBottomUp)
{
    LcdBitmap bm;
    bm.putLcdPixel(0, 67, 0x00010203);
    bm.putLcdPixel(243, 0, 0x00040506);
    // Text gives the rows differing content, so a wrong row order shows in the comparison below.
    bm.drawLcdText(0, 3, "BOTTOM UP", 129);
    const auto b = encodeBmp(bm);
    ASSERT_EQ(b.size(), 49830u);
    // First stored row is image row 67, in B, G, R order.
    EXPECT_EQ(b[54], 0x01);
    EXPECT_EQ(b[55], 0x02);
    EXPECT_EQ(b[56], 0x03);
    // Image row 0 is stored last, so its rightmost pixel takes the final three bytes of the file,
    // from 49827 on.
    const std::size_t last = 54 + 67 * 732 + 243 * 3;
    EXPECT_EQ(b[last], 0x04);
    EXPECT_EQ(b[last + 1], 0x05);
    EXPECT_EQ(b[last + 2], 0x06);
    for (int i = 0; i < 68; ++i) {
        // The bitmap keeps its rows top-down with the same 732-byte stride, so stored row i must
        // equal memory row 67 - i.
        const std::uint8_t *row = bm.data() + (67 - i) * 732;
        ASSERT_TRUE(std::equal(row, row + 732, b.begin() + 54 + i * 732)) << "stored row " << i;
    }
}

TEST_F(TempDir, WritesTheWholeFileAndReplacesAnOldOne)
{
    LcdBitmap bm;
    bm.drawLcdText(1, 1, "STILL", 128);
    const fs::path target = dir / "still.bmp";
    {
        // The inner scope closes the stream, so the old content is on disk before the writer
        // replaces it.
        std::ofstream old(target, std::ios::binary);
        old << "an older, shorter file";
    }
    std::string error;
    ASSERT_TRUE(writeBmpFile(bm, target.string(), error)) << error;
    EXPECT_EQ(ReadFile(target), encodeBmp(bm));
    EXPECT_EQ(Entries(), std::vector<std::string>{"still.bmp"}) << "no temporary file left";
}

TEST_F(TempDir, FailuresReportAndLeaveNothingBehind)
{
    LcdBitmap bm;
    // This directory serves as a target that cannot be replaced by a file, and it must be the sole
    // entry after each failure.
    fs::create_directory(dir / "a_directory");
    struct Case {
        fs::path path;
        const char *what;
    };
    const Case cases[] = {
        {dir / "missing" / "still.bmp", "directory does not exist"},
        {dir / "a_directory", "target is a directory"},
        {fs::path(), "no file name"},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_FALSE(writeBmpFile(bm, c.path.string(), error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // Searching for an empty path would succeed in any message, so that case checks only that
        // there is a message.
        if (!c.path.empty()) {
            EXPECT_NE(error.find(c.path.string()), std::string::npos) << error;
        }
        EXPECT_EQ(Entries(), std::vector<std::string>{"a_directory"}) << c.what;
        EXPECT_TRUE(fs::is_empty(dir / "a_directory")) << c.what;
    }
}
