// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// altora-pk1: checks a firmware package with the terminal's own reader, and cuts a binary
// image into a package. Exit codes: 0 done, 1 the package or image is bad or cannot be
// written, 2 the command line is wrong.

#include "core/firmware/package_error.h"
#include "core/firmware/package_reader.h"
#include "core/firmware/package_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The first word of the command line picks verify() or make(), and what that call returns becomes
// the exit status. Checking goes through PackageReader, opened first and then validated. Making
// reads the whole image into memory, has buildPackage() turn it into package bytes and
// writePackageFile() store them. A PackageError while checking, or a standard exception while
// building or writing, becomes a message on stderr and status 1; a wrong command line goes through
// usageError() and gives 2.
constexpr const char *kUsage =
    "Usage: altora-pk1 verify FILE\n"
    "       altora-pk1 make IMAGE -o FILE [--tag N]\n"
    "       altora-pk1 --help | --version\n"
    "\n"
    "verify  reads FILE as the terminal does before a firmware update and prints its\n"
    "        block count and package total, or the reason it would be refused.\n"
    "make    cuts the binary IMAGE into 4096-byte blocks (the last filled up with 0xFF),\n"
    "        each with its checksum, adds the end record and writes the package to FILE.\n"
    "        --tag N gives every block the tag N (0 to 254, decimal or 0x hex; default 0).\n"
    "\n"
    "Exit status: 0 success, 1 a bad package or image, or a file that cannot be written,\n"
    "2 a wrong command line.\n";

// Returns the exit status, so that a caller can report and leave in one return statement.
int usageError(const std::string &message)
{
    std::cerr << "altora-pk1: " << message << "\n"
              << "Try 'altora-pk1 --help'.\n";
    return 2;
}

// The reader reports a bad package by throwing PackageError, so reaching the summary means that
// validate() accepted the file.
int verify(const std::string &path)
{
    try {
        PackageReader reader(path);
        reader.open();
        const PackageSummary summary = reader.validate();
        std::printf("%s: %u block%s, total %u (0x%08X)\n", path.c_str(), summary.blockCount,
                    summary.blockCount == 1 ? "" : "s", summary.total, summary.total);
        // The summary line is already on stdout here, so a caller must go by the exit status and
        // not by whether something was printed.
        if (summary.blockCount == 0) {
            // The terminal refuses it: an update of nothing could leave the amplifier empty.
            std::fprintf(stderr, "%s: holds no data records; the terminal will not send it\n",
                         path.c_str());
            return 1;
        }
        return 0;
    } catch (const PackageError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

// Writes to tag only when the whole text is a number in range; on false the caller's value is
// unchanged.
bool parseTag(std::string_view text, std::uint8_t &tag)
{
    // strtoul would turn an empty text into 0 with end on the terminating zero, which the test
    // below would accept.
    if (text.empty())
        return false;
    // strtoul needs a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    char *end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success, so an older error would
    // look like a new one.
    errno = 0;
    const unsigned long value = std::strtoul(copy.c_str(), &end, 0);
    // The end pointer catches trailing characters: "12x" stops at the x and is refused. The minus
    // sign needs its own test because strtoul accepts it and negates the value as unsigned. "0xFE"
    // gives 254 and passes, "0xFF" gives 255 and does not.
    if (errno != 0 || *end != '\0' || copy[0] == '-' || value > 254)
        return false;
    tag = std::uint8_t(value);
    return true;
}

int make(const std::string &imagePath, const std::string &outputPath, std::uint8_t tag)
{
    std::ifstream in(imagePath, std::ios::binary);
    if (!in) {
        std::cerr << "altora-pk1: cannot read " << imagePath << ": " << std::strerror(errno)
                  << "\n";
        return 1;
    }
    // Stream buffer iterators take the bytes as they are; formatted reading with >> would skip
    // those that look like white space.
    const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    if (in.bad()) {
        std::cerr << "altora-pk1: read error on " << imagePath << "\n";
        return 1;
    }
    if (image.empty()) {
        std::cerr << "altora-pk1: " << imagePath
                  << " is empty; a package needs at least one block\n";
        return 1;
    }
    try {
        const auto package = buildPackage(image, {.tag = tag});
        writePackageFile(outputPath, package);
        // Rounds up, since a partly filled last block counts as a whole one: with 4096-byte
        // blocks, 4096 bytes give 1 and 4097 give (4097 + 4095) / 4096 = 2.
        const std::size_t blocks =
            (image.size() + PackageReader::kBlockSize - 1) / PackageReader::kBlockSize;
        std::printf("%s: %zu block%s from %zu bytes\n", outputPath.c_str(), blocks,
                    blocks == 1 ? "" : "s", image.size());
        return 0;
    } catch (const std::exception &error) {
        std::cerr << "altora-pk1: " << error.what() << "\n";
        return 1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "altora-pk1 " << QUORVEL_VERSION << "\n";
        return 0;
    }
    if (args.empty())
        return usageError("a command is needed: verify or make");

    if (args[0] == "verify") {
        if (args.size() != 2)
            return usageError("verify takes one FILE");
        return verify(args[1]);
    }
    if (args[0] == "make") {
        std::string image, output;
        std::uint8_t tag = 0;
        // IMAGE and the options may come in any order. A repeated option replaces the earlier
        // value, but a second plain word is refused because image is already set.
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "-o" || args[i] == "--output") {
                if (++i == args.size())
                    return usageError("-o needs a FILE");
                output = args[i];
            } else if (args[i] == "--tag") {
                // The size test must come first: it keeps args[i] in range when --tag is the last
                // word.
                if (++i == args.size() || !parseTag(args[i], tag))
                    return usageError("--tag needs a number from 0 to 254");
            } else if (image.empty() && !args[i].starts_with("-")) {
                image = args[i];
            } else {
                return usageError("unexpected argument '" + args[i] + "'");
            }
        }
        // Also catches an empty word given as a file name, which the loop lets through.
        if (image.empty() || output.empty())
            return usageError("make needs IMAGE and -o FILE");
        return make(image, output, tag);
    }
    return usageError("unknown command '" + args[0] + "'");
}
