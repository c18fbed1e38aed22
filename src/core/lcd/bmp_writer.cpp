// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/lcd/bmp_writer.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

void put16(std::vector<std::uint8_t> &out, std::uint16_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void put32(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(v >> shift));
}

constexpr std::uint32_t kPixelsPerMetre = 2835; // 72 dpi, what most readers expect

std::string describe(const char *what, const std::string &path, int err)
{
    return std::string("Cannot ") + what + " \"" + path + "\": " + std::strerror(err);
}

bool writeAll(int fd, const std::uint8_t *data, std::size_t size, int &err)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace

std::vector<std::uint8_t> encodeBmp(const LcdBitmap &bitmap)
{
    const std::uint32_t imageSize = std::uint32_t(bitmap.stride()) * bitmap.height();
    std::vector<std::uint8_t> out;
    out.reserve(kBmpFileSize);

    // BITMAPFILEHEADER
    out.push_back('B');
    out.push_back('M');
    put32(out, std::uint32_t(kBmpHeaderSize) + imageSize);
    put16(out, 0);
    put16(out, 0);
    put32(out, std::uint32_t(kBmpHeaderSize)); // offset of the pixels

    // BITMAPINFOHEADER; a positive height means the rows are stored bottom-up.
    put32(out, 40);
    put32(out, std::uint32_t(bitmap.width()));
    put32(out, std::uint32_t(bitmap.height()));
    put16(out, 1);  // planes
    put16(out, 24); // bits per pixel
    put32(out, 0);  // BI_RGB
    put32(out, imageSize);
    put32(out, kPixelsPerMetre);
    put32(out, kPixelsPerMetre);
    put32(out, 0); // colours used
    put32(out, 0); // important colours

    // Our rows are already B, G, R and 4-byte aligned, exactly the file's row format.
    for (int y = bitmap.height() - 1; y >= 0; --y) {
        const std::uint8_t *row = bitmap.data() + std::size_t(y) * bitmap.stride();
        out.insert(out.end(), row, row + bitmap.stride());
    }
    return out;
}

bool writeBmpFile(const LcdBitmap &bitmap, const std::string &path, std::string &error)
{
    static std::atomic<unsigned> counter{0};

    const std::vector<std::uint8_t> bytes = encodeBmp(bitmap);
    if (path.empty()) {
        error = "Cannot write the image: no file name";
        return false;
    }

    // The temporary file sits beside the target so that the rename stays in one file system.
    std::string tempPath;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempPath = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            error = describe("write", path, errno);
            return false;
        }
    }
    if (fd < 0) {
        error = describe("write", path, EEXIST);
        return false;
    }

    int err = 0;
    bool ok = writeAll(fd, bytes.data(), bytes.size(), err);
    if (ok && ::fsync(fd) != 0) {
        err = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        err = errno;
        ok = false;
    }
    if (ok && ::rename(tempPath.c_str(), path.c_str()) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(tempPath.c_str());
        error = describe("write", path, err);
        return false;
    }
    return true;
}
