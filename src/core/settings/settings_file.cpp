#include "core/settings/settings_file.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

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

void appendHexEscape(std::string &out, unsigned char byte)
{
    out += "\\x";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xF];
}

// `\xHH` at text[pos] (pos on the backslash); advances past it.
bool readHexEscape(std::string_view text, std::size_t &pos, std::string &out)
{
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

void appendQuoted(std::string &out, std::string_view text)
{
    out += '"';
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\r' || c == '\n' || c == '\0') {
            appendHexEscape(out, static_cast<unsigned char>(c));
        } else {
            out += c;
        }
    }
    out += '"';
}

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
    const auto bits = static_cast<std::uint32_t>(value);
    out += "dword:";
    for (int shift = 28; shift >= 0; shift -= 4)
        out += kHexDigits[(bits >> shift) & 0xF];
}

// A quoted string at line[pos] (pos on the opening quote); advances past the closing one.
bool readQuoted(std::string_view line, std::size_t &pos, std::string &out, std::string &why)
{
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

bool readDword(std::string_view text, std::int32_t &value)
{
    constexpr std::string_view prefix = "dword:";
    if (text.size() != prefix.size() + 8 || text.substr(0, prefix.size()) != prefix)
        return false;
    std::uint32_t bits = 0;
    for (const char c : text.substr(prefix.size())) {
        const int digit = hexValue(c);
        if (digit < 0)
            return false;
        bits = bits << 4 | std::uint32_t(digit);
    }
    value = static_cast<std::int32_t>(bits);
    return true;
}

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
    const auto it = m_index.find(name);
    return it == m_index.end() ? nullptr : &m_entries[it->second];
}

SettingsRead<std::string> SettingsSection::string(std::string_view name) const
{
    const SettingsEntry *entry = find(name);
    if (!entry)
        return {SettingsReadStatus::Missing, {}};
    if (const auto *text = std::get_if<std::string>(&entry->value))
        return {SettingsReadStatus::Found, *text};
    return {SettingsReadStatus::WrongType, {}};
}

SettingsRead<std::int32_t> SettingsSection::dword(std::string_view name) const
{
    const SettingsEntry *entry = find(name);
    if (!entry)
        return {SettingsReadStatus::Missing, 0};
    if (const auto *number = std::get_if<std::int32_t>(&entry->value))
        return {SettingsReadStatus::Found, *number};
    return {SettingsReadStatus::WrongType, 0};
}

void SettingsSection::set(std::string_view name, SettingsValue value)
{
    const auto it = m_index.find(name);
    if (it != m_index.end()) {
        m_entries[it->second].value = std::move(value);
        return;
    }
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

bool SettingsSection::contains(std::string_view name) const
{
    return m_index.find(name) != m_index.end();
}

void SettingsSection::update(const SettingsSection &given)
{
    SettingsSection merged = given;
    for (const SettingsEntry &entry : m_entries) {
        if (!given.contains(entry.name))
            merged.set(entry.name, entry.value);
    }
    *this = std::move(merged);
}

// ---- SettingsFile ---------------------------------------------------------------------

const SettingsSection *SettingsFile::findSection(std::string_view name) const
{
    const auto it = m_index.find(name);
    return it == m_index.end() ? nullptr : &m_sections[it->second].second;
}

SettingsSection &SettingsFile::section(std::string_view name)
{
    const auto it = m_index.find(name);
    if (it != m_index.end())
        return m_sections[it->second].second;
    m_index.emplace(std::string(name), m_sections.size());
    m_sections.emplace_back(std::string(name), SettingsSection{});
    return m_sections.back().second;
}

std::vector<std::string> SettingsFile::sectionNames() const
{
    std::vector<std::string> names;
    names.reserve(m_sections.size());
    for (const auto &section : m_sections)
        names.push_back(section.first);
    return names;
}

std::string SettingsFile::format() const
{
    std::string out(kSettingsFileComment);
    out += '\n';
    for (const auto &[name, section] : m_sections) {
        out += '\n';
        appendSectionHeader(out, name);
        for (const SettingsEntry &entry : section.entries()) {
            appendQuoted(out, entry.name);
            out += '=';
            if (const auto *text = std::get_if<std::string>(&entry.value))
                appendQuoted(out, *text);
            else
                appendDword(out, std::get<std::int32_t>(entry.value));
            out += '\n';
        }
    }
    return out;
}

std::optional<SettingsFile> SettingsFile::parse(std::string_view text, std::string *error)
{
    SettingsFile file;
    SettingsSection *current = nullptr;
    int lineNumber = 0;
    std::string why;

    const auto fail = [&](std::string reason) -> std::optional<SettingsFile> {
        if (error)
            *error = "line " + std::to_string(lineNumber) + ": " + std::move(reason);
        return std::nullopt;
    };

    std::size_t start = 0;
    while (start < text.size()) {
        ++lineNumber;
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            return fail("the last line has no line end (the file was cut short)");
        std::string_view line = text.substr(start, end - start);
        start = end + 1;

        if (line.find('\0') != std::string_view::npos)
            return fail("a NUL byte");
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.find('\r') != std::string_view::npos)
            return fail("a carriage return inside a line");
        line = trimBlanks(line);

        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;

        if (line.front() == '[') {
            if (line.size() < 2 || line.back() != ']')
                return fail("a section header that is not closed");
            std::string name;
            if (!readSectionName(line.substr(1, line.size() - 2), name, why))
                return fail(why);
            if (file.findSection(name))
                return fail("a section that appears twice");
            current = &file.section(name);
            continue;
        }

        if (line.front() != '"')
            return fail("a line that is neither a section header nor a value");
        if (!current)
            return fail("a value before the first section header");
        std::size_t pos = 0;
        std::string name;
        if (!readQuoted(line, pos, name, why))
            return fail(why);
        if (pos >= line.size() || line[pos] != '=')
            return fail("a value name without '=' after it");
        ++pos;
        if (current->contains(name))
            return fail("a value name that appears twice in its section");

        if (pos < line.size() && line[pos] == '"') {
            std::string value;
            if (!readQuoted(line, pos, value, why))
                return fail(why);
            if (pos != line.size())
                return fail("text after a string value");
            current->setString(name, value);
        } else {
            std::int32_t value = 0;
            if (!readDword(line.substr(pos), value))
                return fail("a value that is neither a quoted string nor dword: and eight hex "
                            "digits");
            current->setDword(name, value);
        }
    }
    return file;
}
