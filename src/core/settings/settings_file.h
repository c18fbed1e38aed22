// The settings file: sections of typed values, written in the notation of registry export
// files. No Qt and no I/O here; settings_store.h puts the text on disk.
//
//   ; Norvane settings
//   [LINEAR_1]
//   "FTDI_ID_String"="FT12AB34"
//   "ApplicationTop"=dword:fffffffe
//
// How the text is written, and what the reader accepts:
// - A value is a string or a 32-bit signed integer. An integer is `dword:` and exactly eight
//   hex digits of its two's complement (-2 is fffffffe), written lower case, read in either
//   case.
// - Value names and string values are in double quotes. `\` is written `\\` and `"` is
//   written `\"`. CR, LF and NUL cannot stand raw in a line, so they are written `\x0d`,
//   `\x0a` and `\x00`; every other byte is written as it is. Any string therefore comes
//   back byte for byte, and a save never fails or drops a byte because of what a value
//   holds. The reader takes `\\`, `\"` and `\xHH` (any byte), nothing else.
// - A section header is `[` name `]`. Every byte of the name outside printable ASCII
//   (0x20..0x7E), and `[`, `]`, `\`, `"`, is written `\xHH` (lower case), so any instance
//   name round-trips and none can break the file. The reader also takes raw bytes 0x80..0xFF
//   (a hand-edited UTF-8 name) but no raw control byte.
// - The writer starts with the comment `; Norvane settings`, puts a blank line between
//   sections and ends every line with LF. The reader skips blank lines and lines starting
//   with `;` or `#`, takes CRLF line ends, and ignores blanks (space, tab) at the start and
//   end of a line. Comments and blank lines are not kept: a file read and written back
//   holds every section and every value in their order, but its comments are gone.
// - Anything else makes the file damaged, and the reader reports the line rather than
//   guess: a line of no known form, an unclosed header, a bad escape, a dword without
//   exactly eight hex digits, a value before the first section, a NUL byte, a raw CR, a
//   value name twice in one section, a section twice, or a last line without its line end
//   (the file was cut short).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// A stored value: a string or a 32-bit integer ("dword").
using SettingsValue = std::variant<std::string, std::int32_t>;

struct SettingsEntry {
    std::string name;
    SettingsValue value;
    friend bool operator==(const SettingsEntry &, const SettingsEntry &) = default;
};

// Whether a read found its value. A value of the other type is not "missing": the callers'
// rules tell the two apart (a missing string reads as empty, a string of the wrong type is
// a failure).
enum class SettingsReadStatus { Found, Missing, WrongType };

template <typename T>
struct SettingsRead {
    SettingsReadStatus status = SettingsReadStatus::Missing;
    T value{}; // meaningful only when found

    bool found() const { return status == SettingsReadStatus::Found; }
};

// The values of one section, in the order they were read or first set.
class SettingsSection
{
public:
    SettingsRead<std::string> string(std::string_view name) const;
    SettingsRead<std::int32_t> dword(std::string_view name) const;

    // A value of that name keeps its place (and takes the new type); a new one goes last.
    void setString(std::string_view name, std::string_view value);
    void setDword(std::string_view name, std::int32_t value);

    bool contains(std::string_view name) const;
    bool isEmpty() const { return m_entries.empty(); }
    const std::vector<SettingsEntry> &entries() const { return m_entries; }

    // Takes every value of `given`: they come first, in the order of `given`; the values
    // `given` does not name are kept after them, in their order. A save writes its values
    // this way, so a full save leaves them in the caller's order whatever the file held.
    void update(const SettingsSection &given);

    friend bool operator==(const SettingsSection &a, const SettingsSection &b)
    {
        return a.m_entries == b.m_entries;
    }

private:
    const SettingsEntry *find(std::string_view name) const;
    void set(std::string_view name, SettingsValue value);

    std::vector<SettingsEntry> m_entries;
    std::map<std::string, std::size_t, std::less<>> m_index; // name -> place in m_entries
};

class SettingsFile
{
public:
    // The file's sections, or nothing when the text is damaged; then `error` (when given)
    // says which line and why ("line 4: ...").
    static std::optional<SettingsFile> parse(std::string_view text, std::string *error = nullptr);
    std::string format() const;

    // nullptr when there is no section of that name.
    const SettingsSection *findSection(std::string_view name) const;
    // The section of that name, added at the end when missing.
    SettingsSection &section(std::string_view name);
    std::vector<std::string> sectionNames() const;

private:
    std::vector<std::pair<std::string, SettingsSection>> m_sections;
    std::map<std::string, std::size_t, std::less<>> m_index;
};

// The first line of every file we write.
inline constexpr std::string_view kSettingsFileComment = "; Norvane settings";
