// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The settings file as text: how values and section names are written and read back, and
// which texts are damaged.
#include "core/settings/settings_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Takes settings text through the parser and the writer in memory and compares values, line notes
// and exact bytes. Most tests either build a SettingsFile, format it and parse the result again,
// or parse a handwritten text and check that formatting gives it back. The parser reports in two
// ways: an error when it refuses the whole text, and a list of notes for single lines it ignores.
// This helper is for texts that must parse; after a refusal it records a failure and hands back an
// empty file.
SettingsFile parseOrFail(const std::string &text)
{
    std::string error;
    std::optional<SettingsFile> file = SettingsFile::parse(text, &error);
    EXPECT_TRUE(file) << error << "\n" << text;
    return file ? *file : SettingsFile{};
}

// The one line a file holding a single value in section "S" has for it.
std::string valueLine(const SettingsFile &file)
{
    // The section must be the last one in the file, because everything after its header is taken
    // as the line.
    const std::string text = file.format();
    const std::size_t header = text.find("[S]\n");
    EXPECT_NE(header, std::string::npos) << text;
    // The 5 stands for the 4 characters of the header line and the final line end. With
    // "v"=dword:00000000 the text from the header on has 4 + 18 + 1 = 23 characters, and 18
    // remain.
    return text.substr(header + 4, text.size() - header - 5);
}

} // namespace

TEST(SettingsFormat, StringsComeBackByteForByte)
{
    // Quotes and backslashes get a backslash, while line feed, carriage return and NUL become \x
    // and two hex digits, so a value stays on one line. Tabs and bytes above ASCII are written
    // raw. A value that itself reads \x41 has its backslash doubled, or it would come back as "A".
    // The s suffix keeps the text after an embedded NUL, which a plain literal would lose.
    const struct {
        std::string value;
        std::string line; // as written
    } cases[] = {
        {"FT12AB34", R"("v"="FT12AB34")"},
        {"", R"("v"="")"},
        {R"(C:\path\)", R"("v"="C:\\path\\")"},
        {R"(say "hi")", R"("v"="say \"hi\"")"},
        {R"(\")", R"("v"="\\\"")"},
        {"two\nlines\r", R"("v"="two\x0alines\x0d")"},
        {"nul\0inside"s, R"("v"="nul\x00inside")"},
        {"\xff\xfe tab\t;#[]=", "\"v\"=\"\xff\xfe tab\t;#[]=\""},
        {R"(\x41)", R"("v"="\\x41")"},
    };
    for (const auto &c : cases) {
        SettingsFile file;
        file.section("S").setString("v", c.value);
        EXPECT_EQ(valueLine(file), c.line);
        const SettingsFile back = parseOrFail(file.format());
        // The pointer is used on the next line, so a lost section has to end the test here.
        ASSERT_NE(back.findSection("S"), nullptr);
        const SettingsRead<std::string> read = back.findSection("S")->string("v");
        EXPECT_TRUE(read.found());
        EXPECT_EQ(read.value, c.value);
    }
}

TEST(SettingsFormat, ValueNamesAreQuotedLikeStrings)
{
    SettingsFile file;
    // The name holds quotes, a backslash and a line feed, so each kind of escape is needed to find
    // the closing quote of the name again.
    const std::string name = "odd \"name\"\\\n";
    file.section("S").setDword(name, 7);
    EXPECT_EQ(valueLine(file), R"("odd \"name\"\\\x0a"=dword:00000007)");
    EXPECT_EQ(parseOrFail(file.format()).findSection("S")->dword(name).value, 7);
}

TEST(SettingsFormat, DwordsAreEightHexDigitsOfTheTwosComplement)
{
    // A negative number is written as 2^32 plus its value: -2 becomes 4294967294, which is
    // fffffffe. 0x0a0b0c0d shows that the highest digits come first and that the leading zero
    // stays.
    const struct {
        std::int32_t value;
        std::string line;
    } cases[] = {
        {0, R"("v"=dword:00000000)"},          {1, R"("v"=dword:00000001)"},
        {-1, R"("v"=dword:ffffffff)"},         {-2, R"("v"=dword:fffffffe)"},
        {INT32_MIN, R"("v"=dword:80000000)"},  {INT32_MAX, R"("v"=dword:7fffffff)"},
        {0x0a0b0c0d, R"("v"=dword:0a0b0c0d)"},
    };
    for (const auto &c : cases) {
        SettingsFile file;
        file.section("S").setDword("v", c.value);
        EXPECT_EQ(valueLine(file), c.line);
        const SettingsRead<std::int32_t> read =
            parseOrFail(file.format()).findSection("S")->dword("v");
        EXPECT_TRUE(read.found());
        EXPECT_EQ(read.value, c.value) << c.line;
    }
}

TEST(SettingsFormat, HexDigitsAreReadInEitherCase)
{
    // The digits give an unsigned 32-bit number that is then taken as signed: deadbeef is
    // 3735928559 and reads as -559038737.
    const struct {
        std::string digits;
        std::int32_t value;
    } cases[] = {
        {"FFFFFFFE", -2},
        {"fFfFfFfE", -2},
        {"7FFFFFFF", INT32_MAX},
        {"000000aB", 0xab},
        {"DeadBeef", std::int32_t(0xdeadbeefu)},
    };
    for (const auto &c : cases) {
        const SettingsFile file = parseOrFail("[S]\n\"v\"=dword:" + c.digits + "\n");
        EXPECT_EQ(file.findSection("S")->dword("v").value, c.value) << c.digits;
    }
}

TEST(SettingsFormat, UnreadableLinesAreKeptIgnoredAndNamed)
{
    // Each line the reader cannot use is noted with its number, takes no value, and comes
    // back as it stands; the good value beside it still counts.
    const struct {
        const char *what;
        std::string text;
        // Counted from 1; the one line that must be noted.
        int line;
    } cases[] = {
        {"garbage", "[S]\nthis is not a settings file\n\"good\"=dword:1\n", 2},
        {"cut-short string", "[S]\n\"good\"=dword:1\n\"v\"=\"FT12", 3},
        {"cut-short dword", "[S]\n\"good\"=dword:1\n\"v\"=dword:", 3},
        {"unclosed section", "[S]\n\"good\"=dword:1\n[LINEAR_1\n\"v\"=dword:00000000\n", 3},
        {"text after a section header", "[S]\n\"good\"=dword:1\n[T] x\n\"v\"=dword:2\n", 3},
        {"raw ] in a section name", "[S]\n\"good\"=dword:1\n[a]b]\n", 3},
        {"control byte in a section name", "[S]\n\"good\"=dword:1\n[a\x01]\n", 3},
        {"bad escape", "[S]\n\"v\"=\"\\q\"\n\"good\"=dword:1\n", 2},
        {"escape of a short hex", "[S]\n\"v\"=\"\\x4\"\n\"good\"=dword:1\n", 2},
        {"bad escape in a section name", "[S]\n\"good\"=dword:1\n[a\\b]\n", 3},
        {"unclosed value name", "[S]\n\"v=dword:00000000\n\"good\"=dword:1\n", 2},
        {"bad hex digit", "[S]\n\"v\"=dword:0000000g\n\"good\"=dword:1\n", 2},
        {"signed hex", "[S]\n\"v\"=dword:-1\n\"good\"=dword:1\n", 2},
        {"other registry type", "[S]\n\"v\"=hex:01,02\n\"good\"=dword:1\n", 2},
        {"unquoted value name", "[S]\nv=dword:00000000\n\"good\"=dword:1\n", 2},
        {"text after a string", "[S]\n\"v\"=\"a\"b\n\"good\"=dword:1\n", 2},
        {"no value", "[S]\n\"v\"=\n\"good\"=dword:1\n", 2},
        {"value before any section", "; Norvane settings\n\"v\"=dword:0\n[S]\n\"good\"=dword:1\n",
         2},
        {"value twice: the first counts", "[S]\n\"good\"=dword:1\n\"good\"=dword:2\n", 3},
        {"section twice: the first counts", "[S]\n\"good\"=dword:1\n[S]\n\"good\"=dword:2\n", 3},
        {"carriage return inside a line", "[S]\n\"good\"=dword:1\n\"v\"=\"a\"\r\"w\"=\"b\"\n", 3},
    };
    // A header that cannot be used also takes the values below it out of play. After "[LINEAR_1"
    // without its bracket, the next value neither lands in "S" nor gets a note of its own. The
    // same goes for a second "[S]": only its header is noted, and its good=2 does not replace the
    // first.
    for (const auto &c : cases) {
        std::string error;
        std::vector<SettingsLineNote> ignored;
        const std::optional<SettingsFile> file = SettingsFile::parse(c.text, &error, &ignored);
        ASSERT_TRUE(file) << c.what << ": " << error;
        // One mistake must give one note, and front() below needs at least one.
        ASSERT_EQ(ignored.size(), 1u) << c.what;
        EXPECT_EQ(ignored.front().line, c.line) << c.what << ": " << ignored.front().why;
        const SettingsSection *s = file->findSection("S");
        ASSERT_TRUE(s) << c.what;
        EXPECT_EQ(s->entries(), (std::vector<SettingsEntry>{{"good", 1}})) << c.what;
        // Ignored lines are part of the file's text, so writing it out gives the same bytes, even
        // where the last line has no line end.
        EXPECT_EQ(file->format(), c.text) << c.what;
    }

    // Only a file that is not text is refused, and the line of its first NUL is named.
    std::string error;
    // The s suffix carries the NUL into the string; without it the text would end at "a and hold
    // nothing to refuse.
    EXPECT_FALSE(SettingsFile::parse("[S]\n\"v\"=\"a\0b\"\n"s, &error));
    EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
}

TEST(SettingsFormat, LenientFormsAreRead)
{
    // These three bytes are U+FEFF in UTF-8. They have to be passed over before the first line is
    // read, or "[S]" would not stand at its start, and they have to come back when the file is
    // written.
    const std::string bom = "\xEF\xBB\xBF";
    // All of these texts mean the same: a is 2 and b is "x". They differ only in line ends,
    // blanks, comments and the number of hex digits.
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"canonical", "[S]\n\"a\"=dword:00000002\n\"b\"=\"x\"\n"},
        {"no line end after the last line", "[S]\n\"a\"=dword:00000002\n\"b\"=\"x\""},
        {"byte-order mark", bom + "[S]\n\"a\"=dword:00000002\n\"b\"=\"x\"\n"},
        {"CRLF line ends", "[S]\r\n\"a\"=dword:00000002\r\n\"b\"=\"x\"\r\n"},
        {"blanks around =", "[S]\n\"a\" = dword:00000002\n\"b\"\t=  \"x\"\n"},
        {"one hex digit", "[S]\n\"a\"=dword:2\n\"b\"=\"x\"\n"},
        {"more leading zeros", "[S]\n\"a\"=dword:0000000002\n\"b\"=\"x\"\n"},
        {"blank lines, comments, blanks at the ends",
         "# hand-edited\n\n  [S]  \n; note\n\t\"a\"=dword:2\t\n\n\"b\"=\"x\"\n"},
        {"all at once", bom + "\r\n[S]\r\n\"a\" = dword:2\r\n\"b\" =\"x\""},
    };
    for (const auto &c : cases) {
        std::string error;
        std::vector<SettingsLineNote> ignored;
        const std::optional<SettingsFile> file = SettingsFile::parse(c.text, &error, &ignored);
        ASSERT_TRUE(file) << c.what << ": " << error;
        // The streamed message is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(ignored.empty())
            << c.what << ": line " << ignored.front().line << " " << ignored.front().why;
        ASSERT_TRUE(file->findSection("S")) << c.what;
        EXPECT_EQ(file->findSection("S")->entries(),
                  (std::vector<SettingsEntry>{{"a", 2}, {"b", "x"s}}))
            << c.what;
        // Read and not changed: the same bytes.
        EXPECT_EQ(file->format(), c.text) << c.what;
    }
}

TEST(SettingsFormat, NumbersBeyond32BitsAreOutOfRangeAlone)
{
    // The value decides, not the number of digits: "fits" has 15 digits, but the first seven are
    // zeros and the rest is ffffffff, which reads as -1. "big" is one past the largest 32-bit
    // value.
    const SettingsFile file =
        parseOrFail("[S]\n\"big\"=dword:100000000\n\"huge\"=dword:ffffffffffffffffff\n"
                    "\"fits\"=dword:0000000ffffffff\n");
    const SettingsSection &s = *file.findSection("S");
    EXPECT_EQ(s.dword("big").status, SettingsReadStatus::OutOfRange);
    EXPECT_EQ(s.dword("huge").status, SettingsReadStatus::OutOfRange);
    // A number that does not fit is still a number, so asking for it as a string gives WrongType
    // and not Missing.
    EXPECT_EQ(s.string("big").status, SettingsReadStatus::WrongType);
    EXPECT_EQ(s.dword("fits").value, -1);
    SettingsSection given;
    given.setDword("big", 5);
    // The update works on a copy. The given value takes the place of the out-of-range one, while
    // "huge", which is not given, keeps its state.
    SettingsSection updated = s;
    updated.update(given);
    EXPECT_EQ(updated.dword("big").value, 5);
    EXPECT_EQ(updated.dword("huge").status, SettingsReadStatus::OutOfRange);
}

TEST(SettingsFormat, WritingASectionLeavesEveryOtherLineAsItStands)
{
    // The text mixes a byte-order mark, CRLF line ends, unreadable lines, an out-of-range number
    // and a last line without an end, so that a writer that tidied up more than the changed
    // section would show.
    const std::string text = "\xEF\xBB\xBF; by hand\r\n"
                             "[LINEAR_2]\r\n"
                             "\"ApplicationTop\" = dword:2\r\n"
                             "garbage in another section\r\n"
                             "\r\n"
                             "[LINEAR_1]\r\n"
                             "; kept comment\r\n"
                             "\"ApplicationTop\"=dword:zz\r\n"
                             "\"Unknown\"=\"kept\"\r\n"
                             "\"Left\"=dword:100000000\r\n"
                             "\r\n"
                             "[Console]\r\n"
                             "\"Anything\"=\"at all\"";
    SettingsFile file = parseOrFail(text);
    SettingsSection given;
    given.setDword("ApplicationTop", 99);
    // Only this section is laid out anew: the given value comes first, then the other readable
    // values, then the remaining lines in their old order. The unreadable ApplicationTop line
    // (dword:zz) goes, because a value of that name was given.
    file.section("LINEAR_1").update(given);
    file.section("New").setDword("v", 1);
    // New lines take the CRLF ends of the text. The last old line gets the line end it lacked
    // before the blank line and the new section follow.
    EXPECT_EQ(file.format(), "\xEF\xBB\xBF; by hand\r\n"
                             "[LINEAR_2]\r\n"
                             "\"ApplicationTop\" = dword:2\r\n"
                             "garbage in another section\r\n"
                             "\r\n"
                             "[LINEAR_1]\r\n"
                             "\"ApplicationTop\"=dword:00000063\r\n"
                             "\"Unknown\"=\"kept\"\r\n"
                             "; kept comment\r\n"
                             "\"Left\"=dword:100000000\r\n"
                             "\r\n"
                             "[Console]\r\n"
                             "\"Anything\"=\"at all\"\r\n"
                             "\r\n"
                             "[New]\r\n"
                             "\"v\"=dword:00000001\r\n");
    // An empty text has no lines to keep, so the writer starts the file with its comment line.
    EXPECT_EQ(parseOrFail("").format(), "; Norvane settings\n");
}

TEST(SettingsFormat, UnknownValuesAndOtherSectionsSurviveAReadAndWrite)
{
    const std::string text = "; Norvane settings\n"
                             "\n"
                             "[LINEAR_2]\n"
                             "\"Zeta\"=\"last first\"\n"
                             "\"ApplicationTop\"=dword:00000010\n"
                             "\"FutureValue\"=dword:12345678\n"
                             "\n"
                             "[LINEAR_1]\n"
                             "\"Unknown\"=\"kept\"\n"
                             "\"ApplicationTop\"=dword:00000001\n"
                             "\n"
                             "[Console]\n"
                             "\"Anything\"=\"at all\"\n";
    SettingsFile file = parseOrFail(text);
    EXPECT_EQ(file.sectionNames(), (std::vector<std::string>{"LINEAR_2", "LINEAR_1", "Console"}));
    // Setting a value directly leaves it in its place, unlike update(), so one number is the only
    // difference in the text.
    file.section("LINEAR_1").setDword("ApplicationTop", 99);

    std::string expected = text;
    // The 14 characters are "dword:" and eight digits. The searched number occurs once in the
    // text, in LINEAR_1; the value in LINEAR_2 ends in 10. 99 is 0x63.
    expected.replace(expected.find("dword:00000001"), 14, "dword:00000063");
    EXPECT_EQ(file.format(), expected);
}

TEST(SettingsFormat, ReadsTellMissingFromWrongType)
{
    // The string "12" is not turned into a number, nor the number 12 into a string; each read has
    // to ask for the stored type.
    const SettingsFile file = parseOrFail("[S]\n\"text\"=\"12\"\n\"number\"=dword:0000000c\n");
    const SettingsSection &s = *file.findSection("S");
    const struct {
        const char *name;
        SettingsReadStatus asString;
        SettingsReadStatus asDword;
    } cases[] = {
        {"text", SettingsReadStatus::Found, SettingsReadStatus::WrongType},
        {"number", SettingsReadStatus::WrongType, SettingsReadStatus::Found},
        {"absent", SettingsReadStatus::Missing, SettingsReadStatus::Missing},
        {"TEXT", SettingsReadStatus::Missing, SettingsReadStatus::Missing},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(s.string(c.name).status, c.asString) << c.name;
        EXPECT_EQ(s.dword(c.name).status, c.asDword) << c.name;
    }
    EXPECT_EQ(s.string("text").value, "12");
    EXPECT_EQ(s.dword("number").value, 12);
    EXPECT_EQ(file.findSection("s"), nullptr);
}

TEST(SettingsFormat, SettingKeepsPlacesAndUpdateOrdersGivenValuesFirst)
{
    SettingsSection section;
    section.setDword("a", 1);
    section.setString("b", "x");
    section.setDword("c", 3);
    section.setString("a", "now a string"); // keeps its place, changes its type
    EXPECT_EQ(section.entries(),
              (std::vector<SettingsEntry>{{"a", "now a string"}, {"b", "x"}, {"c", 3}}));

    SettingsSection given;
    // The given order c, d, a differs on purpose from the section's a, b, c. After the update the
    // given values lead in their own order, and b, which was not given, follows.
    given.setDword("c", 30);
    given.setDword("d", 4);
    given.setDword("a", 10);
    section.update(given);
    EXPECT_EQ(section.entries(),
              (std::vector<SettingsEntry>{{"c", 30}, {"d", 4}, {"a", 10}, {"b", "x"}}));
    // "a" was a string just before; the update replaced its type together with its value.
    EXPECT_EQ(section.dword("a").value, 10);
    EXPECT_EQ(section.string("b").value, "x");
}

TEST(SettingsFormat, SectionNamesAreEscapedOutsidePrintableAscii)
{
    // Brackets, quotes, backslashes and all bytes outside printable ASCII are written as \x and
    // two hex digits. This is stricter than for values, where a quote becomes \" and high bytes
    // stay raw. With "]" as \x5d, the first raw "]" ends the header. Slashes and dots need
    // nothing, since the name is only text inside the file.
    const struct {
        std::string name;
        std::string header;
    } cases[] = {
        {"LINEAR_1", "[LINEAR_1]"},
        {"", "[]"},
        {"../x y", "[../x y]"},
        {"a]b[c", "[a\\x5db\\x5bc]"},
        {"q\"b\\", "[q\\x22b\\x5c]"},
        {"line\nfeed\r\t", "[line\\x0afeed\\x0d\\x09]"},
        {"nul\0del\x7f"s, "[nul\\x00del\\x7f]"},
        {"\xff\xfe", "[\\xff\\xfe]"},
        {"\xc3\xa9t\xc3\xa9", "[\\xc3\\xa9t\\xc3\\xa9]"},
    };
    for (const auto &c : cases) {
        SettingsFile file;
        file.section(c.name).setDword("v", 1);
        const std::string text = file.format();
        // The line ends on both sides make this a match of the whole line. One comes before the
        // header even in a new file, because the writer's comment line stands first.
        EXPECT_NE(text.find("\n" + c.header + "\n"), std::string::npos) << text;
        const SettingsFile back = parseOrFail(text);
        // The escapes must also be undone on reading: exactly one section comes back, under the
        // original bytes.
        EXPECT_EQ(back.sectionNames(), std::vector<std::string>{c.name}) << c.header;
    }
    // Raw bytes above ASCII (a hand-edited UTF-8 name) are read as they are.
    EXPECT_EQ(parseOrFail("[\xc3\xa9t\xc3\xa9]\n").sectionNames(),
              std::vector<std::string>{"\xc3\xa9t\xc3\xa9"});
}
