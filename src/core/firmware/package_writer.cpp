#include "core/firmware/package_writer.h"

#include "core/firmware/package_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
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
    const std::string temporary = path + ".part";
    std::FILE *file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        failWrite(temporary, errno);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int error = errno;
    const bool flushed = written && std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
    if (written && !flushed)
        error = errno;
    if (std::fclose(file) != 0 && written && flushed) {
        error = errno;
        ::unlink(temporary.c_str());
        failWrite(path, error);
    }
    if (!written || !flushed) {
        ::unlink(temporary.c_str());
        failWrite(path, error);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        ::unlink(temporary.c_str());
        failWrite(path, error);
    }
}
