// The link back end the environment names (QUORVEL_LINK).
#pragma once

#include "core/link/link.h"

#include <memory>
#include <string>

// Unset or "usb" gives the serial-port back end, "sim" the simulated amplifier.
// `instanceName` tells simulated amplifiers apart. An unknown value gives nullptr and an
// explanation in `error`.
std::unique_ptr<Link> createLinkFromEnvironment(const std::string &instanceName,
                                                std::string &error);
