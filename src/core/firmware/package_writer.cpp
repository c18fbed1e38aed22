// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/firmware/package_writer.h"

#include "core/firmware/package_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void appendNumber(std::vector<std::uint8_t> &out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(value >> shift));
}

[[noreturn]] void failWrite(const std::string &path, int error)
{
    throw std::runtime_error("Cannot write " + path + ": " + std::strerror(error));
}

} // namespace

std::vector<std::uint8_t> buildPackage(std::span<const std::uint8_t> image,
                                       const PackageBuildOptions &options)
{
    if (options.tag == PackageReader::kEndTag)
        throw std::invalid_argument(
            "The tag 0xFF marks the end record; a data record cannot use it");

    constexpr std::size_t block = PackageReader::kBlockSize;
    const std::size_t blocks = (image.size() + block - 1) / block;
    std::vector<std::uint8_t> out{0x2E, 0x50, 0x4B, 0x31, 0x00};
    out.reserve(PackageReader::kHeaderSize + blocks * PackageReader::kRecordSize + 5);

    std::uint32_t total = 0;
    for (std::size_t i = 0; i < blocks; ++i) {
        out.push_back(options.tag);
        const std::size_t start = out.size();
        const auto part = image.subspan(i * block, std::min(block, image.size() - i * block));
        out.insert(out.end(), part.begin(), part.end());
        out.resize(start + block, 0xFF);
        const std::uint32_t sum =
            PackageReader::blockSum(std::span<const std::uint8_t>(out).subspan(start, block));
        appendNumber(out, sum);
        total += sum;
    }
    out.push_back(PackageReader::kEndTag);
    appendNumber(out, total);
    return out;
}

void writePackageFile(const std::string &path, std::span<const std::uint8_t> bytes)
{
    // A temporary file of its own beside the target: created new (never an existing
    // file, never through a symlink someone placed there), renamed into place only once
    // it is whole, so two writers or a crash never leave half a package under the name.
    const std::size_t slash = path.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temporary = folder + '.' + base + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        failWrite(path, errno);
    // mkstemp makes it private; a package is an ordinary file for its readers.
    ::fchmod(fd, 0644);
    int error = 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += std::size_t(n);
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        failWrite(path, error);
    }
}
