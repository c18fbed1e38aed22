// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/link/rfc2217/rfc2217_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace {

// Parses a network serial port URL into host and port, and formats the pair back without the
// scheme. Parsing goes left to right: scheme, then a bracketed IPv6 address or a name or IPv4
// address, then the port; the first mismatch ends it with a message. Only the syntax is checked,
// no name is looked up. The error text is written on failure alone, so callers must judge by the
// returned optional.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLetterOrDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// All digits and dots: meant as an IPv4 address, so it must be one (999.1.1.1 is a typo,
// not a host name).
bool looksNumeric(std::string_view host)
{
    return std::all_of(host.begin(), host.end(), [](char c) { return isDigit(c) || c == '.'; });
}

bool validIpv4(std::string_view host)
{
    // inet_pton needs a terminated string, which a view does not promise.
    const std::string text(host);
    in_addr address{};
    // inet_pton takes exactly four decimal parts 0..255 and no octal or short forms.
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool validHostName(std::string_view host)
{
    if (host.empty() || host.size() > 253)
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = host.find('.', start);
        const std::string_view label =
            host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
        // Emptiness is tested first because front() and back() need a character. Empty labels also
        // rule out "a..b" and a trailing dot.
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (const char c : label) {
            if (!isLetterOrDigit(c) && c != '-')
                return false;
        }
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

bool parsePort(std::string_view text, std::uint16_t &port)
{
    // Five digits keep the sum at 99999 or less, so it cannot overflow. Leading zeros count:
    // "00080" is port 80, "000080" is refused.
    if (text.empty() || text.size() > 5)
        return false;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (!isDigit(c))
            return false;
        value = value * 10 + std::uint32_t(c - '0');
    }
    if (value < 1 || value > 65535)
        return false;
    port = std::uint16_t(value);
    return true;
}

} // namespace

std::string Rfc2217Address::text() const
{
    const std::string portText = std::to_string(port);
    // The brackets keep the address's own colons apart from the port's: [::1]:3000.
    return ipv6 ? '[' + host + "]:" + portText : host + ':' + portText;
}

std::optional<Rfc2217Address> parseRfc2217Url(std::string_view url, std::string &error)
{
    const std::string quoted = '"' + std::string(url) + '"';
    const auto fail = [&](const std::string &why) -> std::optional<Rfc2217Address> {
        error = quoted + " is not a network serial port: " + why
                + " (write rfc2217://HOST:PORT, for example rfc2217://192.168.1.20:3000).";
        return std::nullopt;
    };
    // The length is checked first because std::equal reads as many characters from the URL as the
    // scheme has. Only the URL's side is lowered, so the constant must be lower case.
    const bool schemeMatches =
        url.size() >= kRfc2217Scheme.size()
        && std::equal(
            kRfc2217Scheme.begin(), kRfc2217Scheme.end(), url.begin(),
            [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    if (!schemeMatches)
        return fail("it does not start with rfc2217://");
    std::string_view rest = url.substr(kRfc2217Scheme.size());

    Rfc2217Address address;
    std::string_view portText;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos)
            return fail("the IPv6 address has no closing bracket");
        // In "[::1]:3000" the bracket closes at index 4, so three characters from index 1 give
        // "::1".
        const std::string host(rest.substr(1, close - 1));
        in6_addr v6{};
        if (host.empty() || ::inet_pton(AF_INET6, host.c_str(), &v6) != 1)
            return fail("\"" + host + "\" is not an IPv6 address");
        address.host = host;
        address.ipv6 = true;
        rest.remove_prefix(close + 1);
        if (rest.empty() || rest.front() != ':')
            return fail("the port is missing after the address");
        portText = rest.substr(1);
    } else {
        // An IPv6 address without brackets is split at its first colon and then fails:
        // "fe80::1:3000" leaves ":1:3000" as the port.
        const std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos)
            return fail("the port is missing");
        const std::string_view host = rest.substr(0, colon);
        if (host.empty())
            return fail("the host is missing");
        if (looksNumeric(host) ? !validIpv4(host) : !validHostName(host))
            return fail("\"" + std::string(host) + "\" is not a host name or IPv4 address");
        address.host = std::string(host);
        portText = rest.substr(colon + 1);
    }
    // Whatever follows the colon must be the port alone, so "3000/" is refused too.
    if (!parsePort(portText, address.port))
        return fail("the port must be a number from 1 to 65535");
    return address;
}
