// Feeds arbitrary bytes to the settings reader: whatever it accepts must be written back
// as text it accepts again, and that text must be stable.
#include "core/settings/settings_file.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::string error;
    const std::optional<SettingsFile> file = SettingsFile::parse(text, &error);
    if (!file) {
        if (error.rfind("line ", 0) != 0)
            __builtin_trap(); // a damaged file always names its line
        return 0;
    }
    const std::string written = file->format();
    const std::optional<SettingsFile> again = SettingsFile::parse(written, &error);
    if (!again || again->format() != written)
        __builtin_trap();
    if (again->sectionNames() != file->sectionNames())
        __builtin_trap();
    return 0;
}
