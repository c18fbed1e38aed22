// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The URL that names a network serial port: what is taken, and what is refused with a reason.
#include "core/link/rfc2217/rfc2217_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Feeds a table of URLs to parseRfc2217Url, then checks the text form of an address separately. A
// row holds either the address the URL must give or a fragment of the message that must explain
// the refusal. The same loop serves both kinds, and the presence of an address decides which
// checks on the message apply.
struct UrlCase {
    const char *url;
    std::optional<Rfc2217Address> address; // nothing: refused
    // Only a fragment, so the wording around it can change without touching the table.
    const char *reason = "";               // part of the message when refused
};

} // namespace

TEST(Rfc2217Address, TakesHostNamesAndAddressesWithAPortAndNothingElse)
{
    // The accepted rows fix that the scheme may be in capitals while the host keeps its case, that
    // port 08 is decimal 8, and that brackets are dropped from the stored host. The refusals fit a
    // split at the first colon: a:b:3000 leaves b:3000 as the port, and ::1:3000 leaves no host.
    const UrlCase cases[] = {
        {"rfc2217://amp-shack.local:3000", Rfc2217Address{"amp-shack.local", 3000, false}},
        {"rfc2217://localhost:1", Rfc2217Address{"localhost", 1, false}},
        {"rfc2217://192.168.1.20:65535", Rfc2217Address{"192.168.1.20", 65535, false}},
        {"rfc2217://[::1]:4000", Rfc2217Address{"::1", 4000, true}},
        {"rfc2217://[fe80::1:2]:4000", Rfc2217Address{"fe80::1:2", 4000, true}},
        {"RFC2217://Shack:3000", Rfc2217Address{"Shack", 3000, false}},
        {"rfc2217://x1.example-a.org:08", Rfc2217Address{"x1.example-a.org", 8, false}},

        {"", std::nullopt, "rfc2217://"},
        {"tcp://host:3000", std::nullopt, "rfc2217://"},
        {"rfc2217:/host:3000", std::nullopt, "rfc2217://"},
        {"rfc2217://", std::nullopt, "port"},
        {"rfc2217://host", std::nullopt, "port is missing"},
        {"rfc2217://:3000", std::nullopt, "host is missing"},
        {"rfc2217://host:", std::nullopt, "1 to 65535"},
        {"rfc2217://host:0", std::nullopt, "1 to 65535"},
        {"rfc2217://host:65536", std::nullopt, "1 to 65535"},
        {"rfc2217://host:123456", std::nullopt, "1 to 65535"},
        {"rfc2217://host:+80", std::nullopt, "1 to 65535"},
        {"rfc2217://host:3000/", std::nullopt, "1 to 65535"},
        {"rfc2217://host:3000?x", std::nullopt, "1 to 65535"},
        {"rfc2217://host:30 00", std::nullopt, "1 to 65535"},
        {"rfc2217://user@host:3000", std::nullopt, "not a host name"},
        {"rfc2217://host name:3000", std::nullopt, "not a host name"},
        {"rfc2217://-host:3000", std::nullopt, "not a host name"},
        {"rfc2217://host-:3000", std::nullopt, "not a host name"},
        {"rfc2217://a..b:3000", std::nullopt, "not a host name"},
        {"rfc2217://host.:3000", std::nullopt, "not a host name"},
        {"rfc2217://ho_st:3000", std::nullopt, "not a host name"},
        {"rfc2217://256.1.1.1:3000", std::nullopt, "not a host name or IPv4"},
        {"rfc2217://1.2.3:3000", std::nullopt, "not a host name or IPv4"},
        {"rfc2217://::1:3000", std::nullopt, "host is missing"},
        {"rfc2217://[::1:3000", std::nullopt, "no closing bracket"},
        {"rfc2217://[]:3000", std::nullopt, "not an IPv6 address"},
        {"rfc2217://[1.2.3.4]:3000", std::nullopt, "not an IPv6 address"},
        {"rfc2217://[::1]3000", std::nullopt, "port is missing"},
        {"rfc2217://[::1]", std::nullopt, "port is missing"},
        {"rfc2217://a:b:3000", std::nullopt, "1 to 65535"},
    };
    for (const UrlCase &c : cases) {
        SCOPED_TRACE(c.url);
        // New for each row, so that a message from one URL cannot pass for that of the next.
        std::string error;
        const auto address = parseRfc2217Url(c.url, error);
        // Both sides are optionals: a refused URL must give no address at all, not a partly filled
        // one.
        EXPECT_EQ(address, c.address);
        if (c.address) {
            EXPECT_TRUE(error.empty());
        } else {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            // Whoever reads it learns what was given and what is wanted.
            EXPECT_NE(error.find('"' + std::string(c.url) + '"'), std::string::npos) << error;
            // The capitals matter: no URL in the table contains HOST:PORT, so the quoted input
            // cannot satisfy this check by itself.
            EXPECT_NE(error.find("rfc2217://HOST:PORT"), std::string::npos) << error;
        }
    }
}

TEST(Rfc2217Address, TextIsHostAndPortWithBracketsAroundIpv6)
{
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((Rfc2217Address{"shack", 3000, false}.text()), "shack:3000");
    // Without brackets the port would run into the address as ::1:4000.
    EXPECT_EQ((Rfc2217Address{"::1", 4000, true}.text()), "[::1]:4000");
}
