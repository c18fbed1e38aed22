// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The package tool through its command line: what a firmware writer sees.

#include "core/firmware/package_error.h"
#include "core/firmware/package_reader.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// Runs the package tool as a child process and checks its exit status, its text and the files it
// leaves behind. Each test passes an argument list to runTool, which builds a shell command and
// hands back the status together with the merged output. Where files are needed they live in a
// TempFolder. Expected values come partly from the core library: PackageReader must open what the
// tool made, and packageErrorMessage supplies the failure texts. The tests hold the tool to 0 for
// success, 1 for a bad input and 2 for a bad command line.
struct ToolRun {
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

// Single quotes keep the shell from interpreting anything inside. A quote in the text closes the
// string, adds an escaped quote and opens it again, so it's becomes 'it'\''s'. An empty argument
// becomes '' and still reaches the tool.
std::string quoted(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

ToolRun runTool(const std::vector<std::string> &args)
{
    std::string command = ALTORA_PK1;
    for (const std::string &arg : args)
        command += ' ' + quoted(arg);
    // Left unquoted so that the shell acts on it; popen in "r" mode captures standard output
    // alone.
    command += " 2>&1";
    ToolRun run;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[512];
    // fread returns 0 at end of file, which ends the loop. Appending by count keeps any zero
    // bytes.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        run.output.append(buffer, n);
    const int status = pclose(pipe);
    // The wait status carries an exit code only after a normal end; -1 cannot be mistaken for the
    // 0, 1 or 2 the tests expect.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(AltoraPk1, MakesAPackageThatTheTerminalsReaderAccepts)
{
    TempFolder folder;
    // 12289 bytes: three times 4096 and one byte over, so the last byte needs a fourth block.
    std::string image(3 * 4096 + 1, '\0');
    // 4096 is not a multiple of 251, so the pattern shifts between blocks: byte 4096 holds 80, not
    // 0.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = char(i % 251);
    writeWholeFile(folder.file("image.bin"), image);

    const ToolRun made =
        runTool({"make", folder.file("image.bin"), "-o", folder.file("new.pk1"), "--tag", "0x41"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    EXPECT_NE(made.output.find("4 blocks"), std::string::npos) << made.output;

    PackageReader reader(folder.file("new.pk1"));
    reader.open();
    const PackageSummary summary = reader.validate();
    EXPECT_EQ(summary.blockCount, 4u);
    reader.readNextRecord();
    EXPECT_EQ(reader.tag(), 0x41);

    const ToolRun verified = runTool({"verify", folder.file("new.pk1")});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    char expected[256];
    std::snprintf(expected, sizeof expected, "%s: 4 blocks, total %u (0x%08X)\n",
                  folder.file("new.pk1").c_str(), summary.total, summary.total);
    // The whole output is compared, so an extra line on standard error would fail here too.
    EXPECT_EQ(verified.output, expected);
}

TEST(AltoraPk1, VerifyPrintsTheReadersFailureText)
{
    TempFolder folder;
    writeWholeFile(folder.file("short.pk1"), ".PK1");
    // The explicit length of 10 is needed because the literal holds zero bytes; without it the
    // string would end after ".pk1".
    writeWholeFile(folder.file("lower.pk1"), std::string(".pk1\0\xff\0\0\0\0", 10));
    writeWholeFile(folder.file("empty.pk1"), std::string(".PK1\0\xff\0\0\0\0", 10));
    const struct {
        std::string file;
        std::string expected;
    } cases[] = {
        {folder.file("missing.pk1"),
         packageErrorMessage(PackageOpenFailed, folder.file("missing.pk1"))},
        {folder.file("short.pk1"),
         packageErrorMessage(PackageReadFailed, folder.file("short.pk1"))},
        {folder.file("lower.pk1"),
         packageErrorMessage(PackageAuthenticationFailed, folder.file("lower.pk1"))},
        // Valid, but the terminal refuses to send an update of nothing.
        {folder.file("empty.pk1"), "holds no data records"},
    };
    for (const auto &c : cases) {
        const ToolRun run = runTool({"verify", c.file});
        EXPECT_EQ(run.exitCode, 1) << c.file;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
    }
}

TEST(AltoraPk1, AWrongCommandLineExitsWithTwoAndWritesNothing)
{
    TempFolder folder;
    // The image exists, so a refusal below comes from the arguments and not from the input.
    writeWholeFile(folder.file("image.bin"), "firmware");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"unpack", "x.pk1"},
        {"verify"},
        {"verify", "a.pk1", "b.pk1"},
        {"make", folder.file("image.bin")},
        {"make", "-o", folder.file("out.pk1")},
        {"make", folder.file("image.bin"), "-o", folder.file("out.pk1"), "--tag", "255"},
        {"make", folder.file("image.bin"), "-o", folder.file("out.pk1"), "--tag", "-1"},
        {"make", folder.file("image.bin"), "-o", folder.file("out.pk1"), "--tag", "12abc"},
        {"make", folder.file("image.bin"), "-o", folder.file("out.pk1"), "--tag"},
    };
    for (const auto &args : cases) {
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find("altora-pk1 --help"), std::string::npos) << run.output;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.pk1")));

    // An empty image or an unreadable one is a bad input, not a bad command line.
    writeWholeFile(folder.file("empty.bin"), "");
    EXPECT_EQ(runTool({"make", folder.file("empty.bin"), "-o", folder.file("out.pk1")}).exitCode,
              1);
    EXPECT_EQ(runTool({"make", folder.file("none.bin"), "-o", folder.file("out.pk1")}).exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.pk1")));
}

TEST(AltoraPk1, HelpAndVersion)
{
    const ToolRun help = runTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("altora-pk1 make IMAGE -o FILE [--tag N]"), std::string::npos);
    const ToolRun version = runTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(version.output.rfind("altora-pk1 ", 0), 0u) << version.output;
}

} // namespace
