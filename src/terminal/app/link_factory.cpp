// Picks the link back end from QUORVEL_LINK.
#include "terminal/app/link_factory.h"
#include "core/link/serial_port_link.h"
#include "sim/sim_link.h"

#include <cstdlib>

std::unique_ptr<Link> createLinkFromEnvironment(const std::string &instanceName, std::string &error)
{
    const char *value = std::getenv("QUORVEL_LINK");
    const std::string kind = value ? value : "";
    if (kind.empty() || kind == "usb")
        return std::make_unique<SerialPortLink>();
    if (kind == "sim")
        return createSimLink(instanceName);
    error = "Unknown link back end QUORVEL_LINK=\"" + kind + "\"; use \"usb\" or \"sim\".";
    return nullptr;
}
