// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/settings/settings_file.h"

#include <algorithm>

namespace {

// Reads and writes the settings text while keeping what people wrote in it. SettingsFile::parse
// stores each raw line in m_lines and the usable values in m_sections; lines it cannot use are
// noted and kept. SettingsFile::section gives write access and marks the section for rewriting,
// and format then copies the other lines as they were, rebuilds marked blocks through formatBlock
// and appends sections that have no header line yet. SettingsSection holds its entries in order
// with an index by name, plus a separate set of names whose dword was too large.
constexpr char kHexDigits[] = "0123456789abcdef";

// Either letter case is accepted, 'c' and 'C' both giving 12; -1 marks any other character, so
// callers test for a negative result.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Takes an unsigned char so that byte >> 4 stays within the 16 digits. 0x0D becomes \x0d.
void appendHexEscape(std::string &out, unsigned char byte)
{
    out += "\\x";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xF];
}

// `\xHH` at text[pos] (pos on the backslash); advances past it.
bool readHexEscape(std::string_view text, std::size_t &pos, std::string &out)
{
    // Four characters are needed: backslash, x and two digits. pos must not lie past the end, or
    // the unsigned subtraction wraps. On failure neither pos nor out has changed.
    if (text.size() - pos < 4 || text[pos + 1] != 'x')
        return false;
    const int high = hexValue(text[pos + 2]);
    const int low = hexValue(text[pos + 3]);
    if (high < 0 || low < 0)
        return false;
    out += char(high << 4 | low);
    pos += 4;
    return true;
}

// The counterpart of readQuoted: what is escaped here reads back as the same bytes. Tabs and bytes
// above 0x7E go out unescaped.
void appendQuoted(std::string &out, std::string_view text)
{
    out += '"';
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            // Only a CR, LF or NUL needs the hex form below; a backslash or quote is just doubled
            // up with a backslash.
            out += c;
        } else if (c == '\r' || c == '\n' || c == '\0') {
            // A raw line break would split the value over two lines, and parse refuses a whole
            // file that contains a NUL.
            appendHexEscape(out, static_cast<unsigned char>(c));
        } else {
            out += c;
        }
    }
    out += '"';
}

// Stricter than the reader: bytes above 0x7E are escaped here, though readSectionName also takes
// those from 0x80 up as they are. Since line breaks are escaped too, the only '\n' is the final
// one, which formatSection and formatBlock count on.
void appendSectionHeader(std::string &out, std::string_view name)
{
    out += '[';
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E || c == '[' || c == ']' || c == '\\' || c == '"')
            appendHexEscape(out, byte);
        else
            out += c;
    }
    out += "]\n";
}

void appendDword(std::string &out, std::int32_t value)
{
    // Unsigned, so the shifts bring in zeros for negative values. Eight digits are written each
    // time: 16 gives dword:00000010 and -1 gives dword:ffffffff.
    const auto bits = static_cast<std::uint32_t>(value);
    out += "dword:";
    for (int shift = 28; shift >= 0; shift -= 4)
        out += kHexDigits[(bits >> shift) & 0xF];
}

// A quoted string at line[pos] (pos on the opening quote); advances past the closing one.
bool readQuoted(std::string_view line, std::size_t &pos, std::string &out, std::string &why)
{
    // The opening quote is skipped without a check, so callers must have seen it. On failure out
    // may hold part of the text.
    ++pos;
    while (pos < line.size()) {
        const char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c != '\\') {
            out += c;
            ++pos;
            continue;
        }
        if (pos + 1 < line.size() && (line[pos + 1] == '\\' || line[pos + 1] == '"')) {
            out += line[pos + 1];
            // Only this branch advances pos itself; readHexEscape moves it past its own four
            // characters.
            pos += 2;
        } else if (!readHexEscape(line, pos, out)) {
            why = "a bad escape in a quoted string";
            return false;
        }
    }
    why = "a quoted string that is not closed";
    return false;
}

bool readSectionName(std::string_view inner, std::string &out, std::string &why)
{
    std::size_t pos = 0;
    while (pos < inner.size()) {
        const char c = inner[pos];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            if (!readHexEscape(inner, pos, out)) {
                why = "a bad escape in a section name";
                return false;
            }
            continue;
        }
        if (byte < 0x20 || byte == 0x7F || c == '[' || c == ']' || c == '"') {
            why = "a byte in a section name that must be escaped";
            return false;
        }
        out += c;
        ++pos;
    }
    return true;
}

// Too large and unreadable are kept apart because parse records the name of a dword that is too
// large, so that a later read can tell it from a missing one.
enum class DwordText { Read, OutOfRange, Unreadable };

// `dword:` and one or more hex digits; more than 32 bits of value is out of range.
DwordText readDword(std::string_view text, std::int32_t &value)
{
    constexpr std::string_view prefix = "dword:";
    // Also refuses a bare "dword:" without digits. The prefix must be in lower case, though the
    // digits may be in either.
    if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix)
        return DwordText::Unreadable;
    std::uint64_t bits = 0;
    bool tooLarge = false;
    for (const char c : text.substr(prefix.size())) {
        const int digit = hexValue(c);
        if (digit < 0)
            return DwordText::Unreadable;
        bits = bits << 4 | std::uint64_t(digit);
        // The value is judged, not the number of digits: 000000001 reads as 1, while 100000000 is
        // too large. Masking keeps bits below 36 bits wide, so a long run of digits cannot
        // overflow it, and the loop goes on so that a bad character later still makes the text
        // unreadable.
        if (bits > 0xFFFFFFFFu) {
            tooLarge = true;
            bits &= 0xFFFFFFFFu; // only the digits matter from here on
        }
    }
    if (tooLarge)
        return DwordText::OutOfRange;
    // The upper half of the range becomes negative: ffffffff reads as -1, the reverse of
    // appendDword.
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    return DwordText::Read;
}

// A '\r' is not a blank here, so parse can still find one inside a line.
std::string_view trimBlanks(std::string_view line)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!line.empty() && isBlank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && isBlank(line.back()))
        line.remove_suffix(1);
    return line;
}

} // namespace

// ---- SettingsSection ------------------------------------------------------------------

const SettingsEntry *SettingsSection::find(std::string_view name) const
{
    // The pointer leads into m_entries, so use it before the section is changed.
    const auto it = m_index.find(name);
    return it == m_index.end() ? nullptr : &m_entries[it->second];
}

SettingsRead<std::string> SettingsSection::string(std::string_view name) const
{
    const SettingsEntry *entry = find(name);
    // A name marked out of range stood in the file as a number, so asking for a string reports the
    // wrong type and not a missing value.
    if (!entry)
        return {isOutOfRange(name) ? SettingsReadStatus::WrongType : SettingsReadStatus::Missing,
                {}};
    if (const auto *text = std::get_if<std::string>(&entry->value))
        return {SettingsReadStatus::Found, *text};
    return {SettingsReadStatus::WrongType, {}};
}

SettingsRead<std::int32_t> SettingsSection::dword(std::string_view name) const
{
    const SettingsEntry *entry = find(name);
    if (!entry) {
        // Lets a caller treat a number that was too large differently from one that is absent, as
        // loadConsolePosition does.
        return {isOutOfRange(name) ? SettingsReadStatus::OutOfRange : SettingsReadStatus::Missing,
                0};
    }
    if (const auto *number = std::get_if<std::int32_t>(&entry->value))
        return {SettingsReadStatus::Found, *number};
    return {SettingsReadStatus::WrongType, 0};
}

// A name is either an entry or marked out of range, not both. Setting a value therefore clears the
// mark first, and markOutOfRange leaves names with a value alone.
void SettingsSection::set(std::string_view name, SettingsValue value)
{
    if (const auto out = m_outOfRange.find(name); out != m_outOfRange.end())
        m_outOfRange.erase(out);
    const auto it = m_index.find(name);
    if (it != m_index.end()) {
        // An existing name keeps its place in the order, even when the new value has another type.
        m_entries[it->second].value = std::move(value);
        return;
    }
    // The size before the push is the new entry's position, so the index has to be filled first.
    m_index.emplace(std::string(name), m_entries.size());
    m_entries.push_back({std::string(name), std::move(value)});
}

void SettingsSection::setString(std::string_view name, std::string_view value)
{
    set(name, std::string(value));
}

void SettingsSection::setDword(std::string_view name, std::int32_t value)
{
    set(name, value);
}

// False for a name that is only marked out of range.
bool SettingsSection::contains(std::string_view name) const
{
    return m_index.find(name) != m_index.end();
}

// Given values win and come first, followed by those found only here. With A=1, B=2 here and B=3,
// C=4 given, the result is B=3, C=4, A=1.
void SettingsSection::update(const SettingsSection &given)
{
    // Built aside and assigned at the end, because the loops still read this section's own entries
    // and marks.
    SettingsSection merged = given;
    for (const SettingsEntry &entry : m_entries) {
        if (!given.contains(entry.name))
            merged.set(entry.name, entry.value);
    }
    for (const std::string &name : m_outOfRange) {
        // A mark from this section survives only if the given one brings no value for the name.
        if (!given.contains(name))
            merged.m_outOfRange.insert(name);
    }
    *this = std::move(merged);
}

void SettingsSection::markOutOfRange(std::string_view name)
{
    if (!contains(name))
        m_outOfRange.emplace(name);
}

bool SettingsSection::isOutOfRange(std::string_view name) const
{
    return m_outOfRange.find(name) != m_outOfRange.end();
}

// ---- SettingsFile ---------------------------------------------------------------------

const SettingsSection *SettingsFile::findSection(std::string_view name) const
{
    const auto it = m_index.find(name);
    return it == m_index.end() ? nullptr : &m_sections[it->second].values;
}

// Creates the section if it is missing. Calling this is enough to have the block written anew,
// even if no value changes; use findSection for reading alone.
SettingsSection &SettingsFile::section(std::string_view name)
{
    const auto it = m_index.find(name);
    std::size_t at = 0;
    if (it != m_index.end()) {
        at = it->second;
    } else {
        at = m_sections.size();
        m_index.emplace(std::string(name), at);
        m_sections.push_back({std::string(name), {}, false});
    }
    m_sections[at].rewrite = true;
    return m_sections[at].values;
}

// In the order of the text, then the order of adding. Blocks with a broken or repeated header have
// no section and do not appear.
std::vector<std::string> SettingsFile::sectionNames() const
{
    std::vector<std::string> names;
    names.reserve(m_sections.size());
    for (const NamedSection &section : m_sections)
        names.push_back(section.name);
    return names;
}

std::string SettingsFile::formatSection(const std::string &name, const SettingsSection &values,
                                        std::string_view lineEnd)
{
    std::string out;
    appendSectionHeader(out, name);
    // appendSectionHeader ends with a plain '\n', which is replaced by the line end the caller
    // chose.
    out.pop_back(); // its line end
    out += lineEnd;
    for (const SettingsEntry &entry : values.entries()) {
        appendQuoted(out, entry.name);
        out += '=';
        if (const auto *text = std::get_if<std::string>(&entry.value))
            appendQuoted(out, *text);
        else
            appendDword(out, std::get<std::int32_t>(entry.value));
        out += lineEnd;
    }
    return out;
}

namespace {

// A line read without its line end gets one before anything follows it.
void appendLine(std::string &out, std::string_view raw)
{
    // An empty out is left alone, otherwise the text would begin with a blank line.
    if (!out.empty() && out.back() != '\n')
        out += '\n';
    out += raw;
}

} // namespace

// The block of the header at `at` (the header and the lines up to the next one), written
// anew; `at` moves past it.
std::string SettingsFile::formatBlock(std::size_t &at) const
{
    // `at` must stand on a line of kind Header, since only those carry a valid section index.
    const Line &header = m_lines[at];
    const SettingsSection &values = m_sections[header.section].values;
    const std::string_view lineEnd = header.raw.ends_with("\r\n") ? "\r\n" : "\n";

    // The header stays as it was written, with its own escapes, spacing and any byte-order mark.
    std::string out = header.raw;
    if (!out.ends_with('\n'))
        out += lineEnd;
    const std::string written = formatSection(m_sections[header.section].name, values, lineEnd);
    out += written.substr(written.find('\n') + 1); // the values, without a second header

    std::string kept;
    std::string trailingBlanks;
    // Ignored headers open a block as well, so the loop stops there and the lines below them are
    // not drawn into this section.
    for (++at; at < m_lines.size() && !m_lines[at].opensBlock; ++at) {
        const Line &line = m_lines[at];
        if (line.kind == Line::Kind::Blank) {
            trailingBlanks += line.raw;
            continue;
        }
        // A blank line between values goes with them; one before the next header stays.
        trailingBlanks.clear();
        if (line.kind == Line::Kind::Value)
            continue; // among the values above
        // An ignored line whose name now has a value, such as a dword too large that was set
        // since, would come back as a duplicate. Without a value for that name the line is kept.
        if (line.kind == Line::Kind::Ignored && !line.name.empty() && values.contains(line.name))
            continue; // replaced by the value written above
        // Comments and other unused lines end up below the values, in their old order.
        appendLine(kept, line.raw);
    }
    if (!kept.empty())
        appendLine(out, kept);
    if (!trailingBlanks.empty())
        appendLine(out, trailingBlanks);
    return out;
}

// Lines outside rewritten blocks come out as they were read, apart from a missing line end that is
// added when more text follows.
std::string SettingsFile::format() const
{
    std::string out;
    if (m_lines.empty()) {
        out = kSettingsFileComment;
        out += '\n';
    }
    for (std::size_t at = 0; at < m_lines.size();) {
        const Line &line = m_lines[at];
        if (line.kind == Line::Kind::Header && m_sections[line.section].rewrite) {
            // formatBlock moves `at` to the next block, so there is no step here; the plain path
            // below advances by one line.
            appendLine(out, formatBlock(at));
            continue;
        }
        appendLine(out, line.raw);
        ++at;
    }
    // Added sections follow the first line's style; a rewritten block follows its own header's.
    const std::string_view lineEnd =
        !m_lines.empty() && m_lines.front().raw.ends_with("\r\n") ? "\r\n" : "\n";
    // Sections without a header line were added through section() after parsing, and have to be
    // appended.
    std::vector<bool> inText(m_sections.size(), false);
    for (const Line &line : m_lines) {
        if (line.kind == Line::Kind::Header)
            inText[line.section] = true;
    }
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        if (inText[i])
            continue;
        if (!out.ends_with('\n'))
            out += lineEnd;
        // Puts one blank line before an added section unless the text already ends with one, in
        // either line end style.
        if (!out.ends_with("\n\n") && !out.ends_with("\n\r\n"))
            out += lineEnd;
        out += formatSection(m_sections[i].name, m_sections[i].values, lineEnd);
    }
    return out;
}

// Only a NUL byte makes this fail; other trouble costs a line or a block and is reported through
// `ignored`. Both pointers may be null.
std::optional<SettingsFile> SettingsFile::parse(std::string_view text, std::string *error,
                                                std::vector<SettingsLineNote> *ignored)
{
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        if (error) {
            const auto line = std::count(text.begin(), text.begin() + std::ptrdiff_t(nul), '\n');
            *error = "line " + std::to_string(line + 1) + ": a NUL byte (not a text file)";
        }
        return std::nullopt;
    }

    SettingsFile file;
    // Where values go: a section, nowhere yet, or nowhere (a broken or repeated header).
    std::size_t current = kNoSection;
    bool inIgnoredBlock = false;
    int lineNumber = 0;
    std::string why;

    std::size_t start = 0;
    while (start < text.size()) {
        ++lineNumber;
        const std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        Line entry;
        // The raw text includes its line end, and format relies on that to reproduce the line.
        entry.raw = std::string(text.substr(start, next - start));
        std::string_view line =
            text.substr(start, (end == std::string_view::npos ? next : end) - start);
        start = next;

        // The line still goes into m_lines, so it survives a save. An empty reason marks it
        // ignored without adding a note.
        const auto ignore = [&](std::string reason) {
            entry.kind = Line::Kind::Ignored;
            if (ignored && !reason.empty())
                ignored->push_back({lineNumber, std::move(reason)});
        };

        // Taken off the view only; entry.raw keeps the mark.
        if (lineNumber == 1 && line.starts_with("\xEF\xBB\xBF"))
            line.remove_prefix(3);
        // One '\r' belongs to the line end. Any that remains is inside the line and is caught
        // below.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = trimBlanks(line);

        if (line.empty()) {
            entry.kind = Line::Kind::Blank;
        } else if (line.front() == ';' || line.front() == '#') {
            entry.kind = Line::Kind::Comment;
        } else if (line.find('\r') != std::string_view::npos) {
            // Even a header spoilt this way ends the section before it, so the values that follow
            // are not credited to the wrong one.
            entry.opensBlock = line.front() == '[';
            if (entry.opensBlock)
                inIgnoredBlock = true;
            ignore("a carriage return inside a line");
        } else if (line.front() == '[') {
            entry.opensBlock = true;
            std::string name;
            // Assumed bad until all checks pass. `current` still names the previous section
            // meanwhile, which is why inIgnoredBlock has to be tested before it is used.
            inIgnoredBlock = true;
            if (line.size() < 2 || line.back() != ']') {
                ignore("a section header that is not closed; its values are ignored");
            } else if (!readSectionName(line.substr(1, line.size() - 2), name, why)) {
                ignore(why + "; its values are ignored");
            } else if (file.m_index.count(name) != 0) {
                ignore("a section that appears twice; its values are ignored");
            } else {
                inIgnoredBlock = false;
                current = file.m_sections.size();
                // The index copies the name before the next line moves it away.
                file.m_index.emplace(name, current);
                file.m_sections.push_back({std::move(name), {}, false});
                entry.kind = Line::Kind::Header;
                entry.section = current;
            }
        } else if (line.front() != '"') {
            ignore("a line that is neither a section header nor a value");
        } else {
            std::size_t pos = 0;
            std::string name;
            if (!readQuoted(line, pos, name, why)) {
                ignore(why);
            } else {
                // Stored even if the line is ignored further on, because formatBlock uses it to
                // drop lines that a set value replaces.
                entry.name = name;
                while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
                    ++pos;
                std::string_view rest = pos < line.size() && line[pos] == '='
                                            ? trimBlanks(line.substr(pos + 1))
                                            : std::string_view();
                const bool hasEquals = pos < line.size() && line[pos] == '=';
                // Null when there is nowhere to put a value. The branches for an ignored block and
                // for no section come before the first use of the pointer and must stay there.
                SettingsSection *section = current == kNoSection || inIgnoredBlock
                                               ? nullptr
                                               : &file.m_sections[current].values;
                std::string value;
                std::int32_t number = 0;
                std::size_t valuePos = 0;
                bool taken = false;
                if (!hasEquals) {
                    ignore("a value name without '=' after it");
                } else if (inIgnoredBlock) {
                    ignore({}); // its header said so already
                } else if (current == kNoSection) {
                    ignore("a value before the first section header");
                } else if (section->contains(name) || section->isOutOfRange(name)) {
                    ignore("a value name that appears twice in its section; the first counts");
                } else if (!rest.empty() && rest.front() == '"') {
                    if (!readQuoted(rest, valuePos, value, why))
                        ignore(why);
                    else if (valuePos != rest.size())
                        ignore("text after a string value");
                    else
                        taken = true;
                } else {
                    switch (readDword(rest, number)) {
                    case DwordText::Read:
                        taken = true;
                        break;
                    case DwordText::OutOfRange:
                        // Without the mark dword() would report the value as missing, and a later
                        // line with the same name would be accepted.
                        section->markOutOfRange(name);
                        ignore("a dword that does not fit in 32 bits; its default applies");
                        break;
                    case DwordText::Unreadable:
                        ignore("a value that is neither a quoted string nor dword: and hex "
                               "digits");
                        break;
                    }
                }
                if (taken) {
                    entry.kind = Line::Kind::Value;
                    // The same test that chose the parser above, so the variable that was filled
                    // is the one stored.
                    if (!rest.empty() && rest.front() == '"')
                        section->setString(name, value);
                    else
                        section->setDword(name, number);
                }
            }
        }
        // Runs for each line whatever its kind, after entry.raw and its kind are settled.
        file.m_lines.push_back(std::move(entry));
    }
    return file;
}
