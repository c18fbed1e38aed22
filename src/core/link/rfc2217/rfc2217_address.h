// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Where a network serial port is: the URL rfc2217://host:port that names it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct Rfc2217Address {
    std::string host; // a host name, dotted IPv4, or IPv6 without its brackets
    std::uint16_t port = 0;
    bool ipv6 = false;

    // "host:port", "[v6]:port": the link's serial string and what messages name.
    std::string text() const;

    friend bool operator==(const Rfc2217Address &, const Rfc2217Address &) = default;
};

// rfc2217://HOST:PORT and nothing else: HOST a host name (letters, digits, hyphens and
// dots, labels of 1..63 characters not starting or ending with a hyphen), a dotted IPv4
// address, or an IPv6 address in brackets; PORT a decimal number 1..65535. The scheme may be
// written in any case. No user, path, query or trailing slash: the value comes from the
// environment or a hand-written settings file, and a typo must show, not connect somewhere
// else. Nothing on failure, with `error` saying what is wrong.
std::optional<Rfc2217Address> parseRfc2217Url(std::string_view url, std::string &error);

inline constexpr std::string_view kRfc2217Scheme = "rfc2217://";
