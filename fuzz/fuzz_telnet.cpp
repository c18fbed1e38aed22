// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Feeds arbitrary bytes, as a server could send them, to the Telnet decoder: wherever the
// stream is cut it must give the same data and commands, keep every subnegotiation within
// its bound, and give back any data exactly once it is escaped as a client escapes it.
#include "core/link/rfc2217/telnet_decoder.h"

#include <cstdint>
#include <vector>

namespace {

struct Result {
    std::vector<std::uint8_t> data;
    std::vector<TelnetEvent> events;
};

Result Decode(const std::uint8_t *bytes, std::size_t size, std::size_t cut)
{
    TelnetDecoder decoder;
    Result result;
    decoder.feed(bytes, cut, result.data, result.events);
    decoder.feed(bytes + cut, size - cut, result.data, result.events);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Result whole = Decode(data, size, size);
    if (whole.data.size() > size)
        __builtin_trap();
    for (const TelnetEvent &event : whole.events) {
        if (event.payload.size() > TelnetDecoder::kMaxPayload)
            __builtin_trap();
    }
    // Two cuts chosen by the input itself, and one byte at a time.
    for (const std::size_t cut : {size / 2, size > 0 ? std::size_t(data[0]) % size : 0}) {
        const Result split = Decode(data, size, cut);
        if (split.data != whole.data || split.events != whole.events)
            __builtin_trap();
    }
    TelnetDecoder decoder;
    Result bytewise;
    for (std::size_t i = 0; i < size; ++i)
        decoder.feed(data + i, 1, bytewise.data, bytewise.events);
    if (bytewise.data != whole.data || bytewise.events != whole.events)
        __builtin_trap();

    std::vector<std::uint8_t> escaped;
    for (std::size_t i = 0; i < size; ++i) {
        escaped.push_back(data[i]);
        if (data[i] == telnet::kIac)
            escaped.push_back(telnet::kIac);
    }
    const Result plain = Decode(escaped.data(), escaped.size(), escaped.size() / 3);
    if (!plain.events.empty() || plain.data != std::vector<std::uint8_t>(data, data + size))
        __builtin_trap();
    return 0;
}
