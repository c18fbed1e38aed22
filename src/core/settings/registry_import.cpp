// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/settings/registry_import.h"

#include "core/settings/console_settings.h"
#include "core/settings/terminal_settings.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace {

// Turns the text of a registry export into per-program sets of settings, with a reason for each
// line or value left out. decodeRegistryExport runs first and yields UTF-8; readRegistryExport
// then rewrites key lines as section headers, hands the result to SettingsFile::parse and sorts
// the sections by key. keyOf decides which program a path belongs to, and takeValues filters that
// section by name and type. The rewritten text keeps one line per input line, and both the line
// numbers in the notes and the second pass that assigns notes to keys depend on that.
constexpr std::string_view kTerminalKey = "HKEY_CURRENT_USER\\Software\\Norvane\\Brevik_USB\\";
// No trailing backslash here: the console has one key, compared whole, while the terminal's prefix
// is followed by an instance name.
constexpr std::string_view kConsoleKey = "HKEY_CURRENT_USER\\Software\\Norvane\\Maldrin_USB";

// Callers pass a code point with surrogates already replaced. The lead byte carries the top bits
// and each later byte six more: U+00E9 becomes C3 A9, U+20AC becomes E2 82 AC.
void appendUtf8(std::string &out, std::uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | code >> 18);
        out += char(0x80 | (code >> 12 & 0x3F));
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Returns a view into the caller's text, so that text must outlive it. Taking '\r' off as well
// lets CRLF and LF exports compare alike.
std::string_view trimmed(std::string_view line)
{
    while (!line.empty()
           && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '
               || line.back() == '\t'))
        line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    return line;
}

// A key path as one of our section names: every byte the header must escape is escaped.
std::string sectionHeader(std::string_view key)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        // The reader turns \xHH back into the byte, so the parsed section name equals the original
        // path and findSection(path) matches. The path A\B is written as [A\x5cB]. Bytes from 0x80
        // up pass unescaped, which readSectionName accepts.
        if (byte < 0x20 || byte == 0x7F || c == '[' || c == ']' || c == '\\' || c == '"') {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out + ']';
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // Only ASCII letters are folded.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

// Which program a key belongs to, and its instance; nothing for any other key.
std::optional<ImportedKey> keyOf(std::string_view path)
{
    ImportedKey key;
    // Strictly longer than the prefix, so the instance name is not empty; a further backslash
    // means a subkey, which is not an instance.
    if (path.size() > kTerminalKey.size()
        && equalsIgnoringCase(path.substr(0, kTerminalKey.size()), kTerminalKey)
        && path.find('\\', kTerminalKey.size()) == std::string_view::npos) {
        key.program = ImportedKey::Program::Terminal;
        key.instance = std::string(path.substr(kTerminalKey.size()));
        return key;
    }
    if (equalsIgnoringCase(path, kConsoleKey)) {
        key.program = ImportedKey::Program::Console;
        // The section name is fixed, however the export spelled the key's letter case.
        key.instance = std::string(kConsoleSettingsSection);
        return key;
    }
    return std::nullopt;
}

// Each entry ends up either in key.taken or, with a reason, in key.skipped. Dwords out of range
// are not among the entries; they reach skipped through the reader's notes instead.
void takeValues(const SettingsSection &values, ImportedKey &key)
{
    const bool terminal = key.program == ImportedKey::Program::Terminal;
    for (const SettingsEntry &entry : values.entries()) {
        const std::string &name = entry.name;
        bool known = false;
        bool wantsString = false;
        if (terminal) {
            known = std::find(kTerminalSettingNames.begin(), kTerminalSettingNames.end(), name)
                    != kTerminalSettingNames.end();
            // The first name in kTerminalSettingNames is the one that takes a string, so
            // reordering that list changes which types are accepted here.
            wantsString = name == kTerminalSettingNames.front();
        } else {
            known = name == "ApplicationTop" || name == "ApplicationLeft";
        }
        const bool isString = std::holds_alternative<std::string>(entry.value);
        if (!known) {
            key.skipped.push_back('"' + name + "\": not a setting of "
                                  + (terminal ? "the terminal" : "the console"));
        } else if (isString != wantsString) {
            key.skipped.push_back('"' + name + "\": "
                                  + (isString ? "a string where a number belongs"
                                              : "a number where a string belongs"));
        } else if (isString) {
            key.taken.setString(name, std::get<std::string>(entry.value));
        } else {
            key.taken.setDword(name, std::get<std::int32_t>(entry.value));
        }
    }
}

} // namespace

std::optional<std::string> decodeRegistryExport(std::string_view bytes, std::string &error)
{
    // Without the UTF-16 mark the bytes are copied unchecked, less a UTF-8 mark, which would
    // otherwise stop the header line from matching.
    if (!bytes.starts_with("\xFF\xFE"))
        return std::string(bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes);
    bytes.remove_prefix(2);
    if (bytes.size() % 2 != 0) {
        error = "UTF-16 text cut short (an odd number of bytes)";
        return std::nullopt;
    }
    std::string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        // The casts to std::uint8_t keep a byte of 0x80 or more from being sign-extended into the
        // high bits.
        std::uint32_t unit =
            std::uint8_t(bytes[i]) | std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        // A high surrogate needs a whole second unit after it, hence i + 3. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const std::uint32_t low =
                std::uint8_t(bytes[i + 2]) | std::uint32_t(std::uint8_t(bytes[i + 3])) << 8;
            if (low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                // Skips the low half; the loop's own step skips the high one. When no low half
                // follows, the next unit is left to be read by itself.
                i += 2;
            }
        }
        if (unit >= 0xD800 && unit < 0xE000)
            unit = 0xFFFD; // half a pair
        appendUtf8(out, unit);
    }
    return out;
}

std::optional<RegistryImport> readRegistryExport(std::string_view text, std::string &error)
{
    // The header, then our own reader over the rest: key paths become section names it
    // can read, every other line stays as it is, so line numbers match the export's.
    const std::size_t firstEnd = text.find('\n');
    const std::string_view header = trimmed(text.substr(0, firstEnd));
    if (header != "Windows Registry Editor Version 5.00" && header != "REGEDIT4") {
        error = "not a registry export (its first line is not \"Windows Registry Editor "
                "Version 5.00\" or \"REGEDIT4\")";
        return std::nullopt;
    }
    std::string ours = "; " + std::string(header) + '\n';
    std::vector<std::string> keyOrder;
    for (std::size_t start = firstEnd == std::string_view::npos ? text.size() : firstEnd + 1;
         start < text.size();) {
        const std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(start, next - start);
        const std::string_view content = trimmed(line);
        start = next;
        if (content.size() >= 2 && content.front() == '[' && content.back() == ']') {
            const std::string_view path = content.substr(1, content.size() - 2);
            keyOrder.emplace_back(path);
            // The path is stored raw in keyOrder but written escaped; the pass over the notes
            // rebuilds the same header to recognise it.
            ours += sectionHeader(path) + '\n';
        } else {
            ours += line;
            // Each line of `ours` must end in '\n': the later loop steps with find('\n') + 1,
            // which would wrap to 0 and start over if none were found.
            if (!ours.ends_with('\n'))
                ours += '\n';
        }
    }

    std::vector<SettingsLineNote> ignored;
    const std::optional<SettingsFile> file = SettingsFile::parse(ours, &error, &ignored);
    if (!file)
        return std::nullopt;

    // The lines the reader could not use, by the key they stand under.
    std::map<std::string, std::vector<std::string>> ignoredByKey;
    {
        // Counts from 1, as the parser does, so that the numbers can be compared with note.line.
        std::size_t lineNumber = 0;
        std::string key;
        std::size_t next = 0;
        for (std::size_t start = 0; start < ours.size(); start = ours.find('\n', start) + 1) {
            ++lineNumber;
            const std::string_view line =
                trimmed(std::string_view(ours).substr(start, ours.find('\n', start) - start));
            // Keys are met in the order they were collected, so only the next one needs comparing.
            // Notes before the first key fall under the empty name.
            if (line.starts_with('[') && next < keyOrder.size()
                && line == sectionHeader(keyOrder[next]))
                key = keyOrder[next++];
            for (const SettingsLineNote &note : ignored) {
                if (note.line == int(lineNumber))
                    ignoredByKey[key].push_back("line " + std::to_string(lineNumber) + " ("
                                                + std::string(line) + "): " + note.why);
            }
        }
    }

    RegistryImport result;
    std::vector<std::string> seen;
    for (const std::string &path : keyOrder) {
        if (std::find(seen.begin(), seen.end(), path) != seen.end())
            continue; // the same key twice: its second part is among the lines ignored
        seen.push_back(path);
        // For a repeated key this is the first block's section, since the parser ignores the
        // values of the second.
        const SettingsSection *values = file->findSection(path);
        std::optional<ImportedKey> key = keyOf(path);
        if (!key) {
            result.otherKeys.push_back(path);
            continue;
        }
        if (!values)
            continue;
        takeValues(*values, *key);
        // Notes from all blocks with this path are gathered here, and follow the type and name
        // mismatches that takeValues added.
        const auto notes = ignoredByKey.find(path);
        if (notes != ignoredByKey.end())
            key->skipped.insert(key->skipped.end(), notes->second.begin(), notes->second.end());
        result.keys.push_back(std::move(*key));
    }
    return result;
}
