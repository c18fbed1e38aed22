// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The settings file: sections of typed values, written in the notation of registry export
// files. No Qt and no I/O here; settings_store.h puts the text on disk.
//
//   ; Norvane settings
//   [LINEAR_1]
//   "FTDI_ID_String"="FT12AB34"
//   "ApplicationTop"=dword:fffffffe
//
// How the text is written, and what the reader accepts:
// - A value is a string or a 32-bit signed integer. An integer is `dword:` and eight hex
//   digits of its two's complement (-2 is fffffffe), written lower case; the reader takes
//   1 to 8 digits in either case (leading zeros beyond eight too). A number that does not
//   fit in 32 bits reads as out of range, for that value alone.
// - Value names and string values are in double quotes. `\` is written `\\` and `"` is
//   written `\"`. CR, LF and NUL cannot stand raw in a line, so they are written `\x0d`,
//   `\x0a` and `\x00`; every other byte is written as it is. Any string therefore comes
//   back byte for byte, and a save never fails or drops a byte because of what a value
//   holds. The reader takes `\\`, `\"` and `\xHH` (any byte), nothing else.
// - A section header is `[` name `]`. Every byte of the name outside printable ASCII
//   (0x20..0x7E), and `[`, `]`, `\`, `"`, is written `\xHH` (lower case), so any instance
//   name round-trips and none can break the file. The reader also takes raw bytes 0x80..0xFF
//   (a hand-edited UTF-8 name) but no raw control byte.
// - The writer starts a new file with the comment `; Norvane settings`, puts a blank line
//   between sections and ends every line with LF.
// - The reader goes line by line and is lenient: a byte-order mark, CRLF line ends, a last
//   line without its line end, blank lines, comments (`;`, `#`), blanks at either end of a
//   line and around `=` are all fine. A line it still cannot read (no known form, a bad
//   escape, a value before the first section, a value name twice in its section) is kept
//   as it stands and ignored, and noted with its number; so are the lines of a section
//   whose header is broken or repeated. Only a file that is not text at all (a NUL byte)
//   is refused.
// - Writing back rewrites only the sections that were changed through section(): their
//   header line stays, their values follow in their order, then their comments and the
//   ignored lines that do not name a value written. Every other line of the file comes back
//   byte for byte in its place; new sections go at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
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
// A dword too large for 32 bits is OutOfRange: its own fallback applies, not its section's.
enum class SettingsReadStatus { Found, Missing, WrongType, OutOfRange };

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

    // A value the file names with a number too large for 32 bits; setting it clears this.
    void markOutOfRange(std::string_view name);
    bool isOutOfRange(std::string_view name) const;

    friend bool operator==(const SettingsSection &a, const SettingsSection &b)
    {
        return a.m_entries == b.m_entries && a.m_outOfRange == b.m_outOfRange;
    }

private:
    const SettingsEntry *find(std::string_view name) const;
    void set(std::string_view name, SettingsValue value);

    std::vector<SettingsEntry> m_entries;
    std::map<std::string, std::size_t, std::less<>> m_index; // name -> place in m_entries
    std::set<std::string, std::less<>> m_outOfRange;
};

// A line the reader kept but could not use.
struct SettingsLineNote {
    int line = 0; // from 1
    std::string why;
    friend bool operator==(const SettingsLineNote &, const SettingsLineNote &) = default;
};

class SettingsFile
{
public:
    // The file's sections, or nothing when the text is not text at all; then `error` (when
    // given) says which line and why ("line 4: ..."). Lines that were kept but not used are
    // added to `ignored` (when given), in their order.
    static std::optional<SettingsFile> parse(std::string_view text, std::string *error = nullptr,
                                             std::vector<SettingsLineNote> *ignored = nullptr);
    // The text of a file read and not changed is the text it was read from.
    std::string format() const;

    // nullptr when there is no section of that name.
    const SettingsSection *findSection(std::string_view name) const;
    // The section of that name, added at the end when missing. It is written anew by
    // format(): call it only for a section that is to change.
    SettingsSection &section(std::string_view name);
    std::vector<std::string> sectionNames() const;

private:
    struct Line {
        enum class Kind { Blank, Comment, Header, Value, Ignored };
        std::string raw; // as read, with its line end (none on a last line without one)
        Kind kind = Kind::Ignored;
        bool opensBlock = false;          // starts with '[': a header, readable or not
        std::size_t section = kNoSection; // Header only
        std::string name;                 // value name, when one could be read
    };
    struct NamedSection {
        std::string name;
        SettingsSection values;
        bool rewrite = false;
    };
    static constexpr std::size_t kNoSection = std::size_t(-1);

    std::string formatBlock(std::size_t &at) const;
    static std::string formatSection(const std::string &name, const SettingsSection &values,
                                     std::string_view lineEnd);

    std::vector<Line> m_lines;
    std::vector<NamedSection> m_sections;
    std::map<std::string, std::size_t, std::less<>> m_index;
};

// The first line of every file we write.
inline constexpr std::string_view kSettingsFileComment = "; Norvane settings";
