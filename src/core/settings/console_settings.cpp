#include "core/settings/console_settings.h"

#include <cstdint>

namespace {

constexpr std::string_view kTop = "ApplicationTop";
constexpr std::string_view kLeft = "ApplicationLeft";

} // namespace

ConsolePosition loadConsolePosition(const SettingsSection &section)
{
    const SettingsRead<std::int32_t> top = section.dword(kTop);
    const SettingsRead<std::int32_t> left = section.dword(kLeft);
    // The two edges are one place: half of it is no place.
    if (!top.found() || !left.found())
        return {};
    return {top.value, left.value};
}

SettingsSection consolePositionSection(ConsolePosition position)
{
    SettingsSection section;
    section.setDword(kTop, position.top);
    section.setDword(kLeft, position.left);
    return section;
}
