// Picks the link back end from QUORVEL_LINK.
#include "link.h"
#include "sim_link.h"
#include "usb_link.h"

#include <cstdlib>

// Looks the variable up anew on each call and writes `error` only when its value matches no back
// end.
std::unique_ptr<Link> CreateLinkFromEnvironment(const std::string &instanceName, std::string &error)
{
    const char *value = std::getenv("QUORVEL_LINK");
    // getenv returns null for an unset variable, and std::string must not be built from null.
    const std::string kind = value ? value : "";
    if (kind.empty() || kind == "usb")
        return std::make_unique<UsbLink>();
    if (kind == "sim")
        return CreateSimLink(instanceName);
    // Matching is case-sensitive, so "USB" ends up here too.
    error = "Unknown link back end QUORVEL_LINK=\"" + kind + "\"; use \"usb\" or \"sim\".";
    return nullptr;
}
