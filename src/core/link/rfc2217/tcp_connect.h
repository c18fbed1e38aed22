// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// A TCP connection to a network serial port, made for a link: bounded in time, and tuned for
// small frames answered at once and for noticing a peer that vanished.
#pragma once

#include "core/link/link_status.h"
#include "core/link/rfc2217/rfc2217_address.h"

#include <cstdint>

// Tries each address of `address` until one connects or `timeoutMs` has passed. Returns the
// connected, non-blocking socket, or -1 with `status`: FT_DEVICE_NOT_FOUND when the name does
// not resolve or every address refused or was unreachable, FT_DEVICE_NOT_OPENED when nothing
// answered in time. The socket has TCP_NODELAY, keep-alive probes after 5 s of silence (every
// 2 s, 3 of them) and a 10 s limit for unacknowledged data.
int connectTcp(const Rfc2217Address &address, std::uint32_t timeoutMs, FT_STATUS &status);
