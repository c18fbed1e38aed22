// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Builds a valid package from a firmware image: the image cut into 4096-byte blocks,
// the last one filled up with 0xFF (erased flash), each with its checksum, and the
// end record with the total. For the package tool, the tests and firmware writers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct PackageBuildOptions {
    std::uint8_t tag = 0; // the tag of every data record; 0xFF is not allowed
};

// Throws std::invalid_argument for the tag 0xFF.
std::vector<std::uint8_t> buildPackage(std::span<const std::uint8_t> image,
                                       const PackageBuildOptions &options = {});

// Writes the bytes to a temporary file beside path and renames it into place, so a
// failed write never leaves half a package under the final name. Throws
// std::runtime_error with the path and the system's reason.
void writePackageFile(const std::string &path, std::span<const std::uint8_t> bytes);
