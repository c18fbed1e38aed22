// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The settings file on disk: where it lives, what a save keeps, and that failures, damaged
// files, concurrent savers and killed savers never cost a value or a whole file.
#include "core/settings/settings_store.h"
#include "core/settings/terminal_settings.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::string_literals;
namespace fs = std::filesystem;

// Failed comparisons show a section as the file would hold it.
static void PrintTo(const SettingsSection &section, std::ostream *out)
{
    // Only a whole file can be formatted, so the section is put into one under an empty name and
    // prints below the header "[]".
    SettingsFile file;
    file.section("") = section;
    *out << "\n" << file.format();
}

namespace {

// The file name the tests use for the settings in their temporary folders; lock, temporary and
// damaged files get their names by adding to it.
constexpr const char *kFileName = "Brevik_USB.conf";

// Runs `body` in a child process that ends with body's result. A child that hangs is
// ended by its alarm, which the parent sees as a failure rather than a hung test.
pid_t startChild(const std::function<int()> &body)
{
    // Both processes go on from here, each with its own copy of the memory. Whatever the body
    // changes stays in the child, so results have to come back through the exit code, a pipe or
    // the disk.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(60);
        // Stays 99 when the body throws. The bodies in this file return 0, 1 or 3, so an exception
        // can be told from their own results.
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    // Only the parent gets here, because the child ends in _exit. That also keeps the child from
    // running the rest of the tests or the parent's clean-up.
    return pid;
}

// The child's exit code, or minus the signal that ended it.
int waitForChild(pid_t pid)
{
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so it is tried again for EINTR
    // only.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Exit codes are 0 or more and signals come out negative, so the two cannot be confused: a
    // child ended by SIGKILL gives -9, one that hung until its alarm gives -14.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

bool isRoot()
{
    // The effective user is the one that counts for file permissions.
    return ::geteuid() == 0;
}

// Root passes every permission check, so permission failures are tried as "nobody".
constexpr uid_t kNobody = 65534;

void giveTreeToNobody(const std::string &root)
{
    // The iterator below visits only what is inside the folder, so the folder itself is handed
    // over first. lchown changes a symbolic link itself and not what it points to.
    ASSERT_EQ(::lchown(root.c_str(), kNobody, kNobody), 0);
    for (const auto &entry : fs::recursive_directory_iterator(root))
        ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
}

bool becomeNobody()
{
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. The && stops at the first step that fails.
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

// Every entry below `root` with its kind and, for files, its bytes; lock files left out.
std::map<std::string, std::string> snapshot(const std::string &root)
{
    // A map sorts by name, so two snapshots compare equal whatever order the folder is listed in.
    std::map<std::string, std::string> entries;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        // A save may make its lock file even when it fails later, so lock files do not count as a
        // change.
        if (name.ends_with(".lock"))
            continue;
        // The kind is found without following links, and only regular files are opened. Opening a
        // FIFO for reading could wait forever for a writer.
        const fs::file_status status = entry.symlink_status();
        if (fs::is_directory(status))
            entries[name] = "folder";
        else if (fs::is_fifo(status))
            entries[name] = "fifo";
        else if (fs::is_regular_file(status))
            entries[name] = "file: " + readWholeFile(entry.path()).value_or("<unreadable>");
        else
            entries[name] = "other";
    }
    return entries;
}

std::vector<std::string> folderListing(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Folders are listed in no fixed order; sorting allows a comparison with a written-out list.
    std::sort(names.begin(), names.end());
    return names;
}

SettingsFile parseFile(const std::string &path)
{
    const std::optional<std::string> text = readWholeFile(path);
    EXPECT_TRUE(text) << path;
    std::string error;
    std::optional<SettingsFile> file = SettingsFile::parse(text.value_or(""), &error);
    EXPECT_TRUE(file) << error << "\n" << text.value_or("");
    // After a recorded failure the caller gets an empty file, in which findSection finds nothing.
    return file ? *file : SettingsFile{};
}

SettingsSection sectionOf(std::initializer_list<std::pair<std::string, SettingsValue>> values)
{
    SettingsSection section;
    for (const auto &[name, value] : values) {
        // A value holds either a string or a 32-bit number. What is not a string must be a number,
        // and std::get would throw otherwise.
        if (const auto *text = std::get_if<std::string>(&value))
            section.setString(name, *text);
        else
            section.setDword(name, std::get<std::int32_t>(value));
    }
    return section;
}

// A section whose values all carry `round`, so a mix of two saves shows.
SettingsSection roundSection(int round)
{
    // Gives 21 entries: the round as a string, and Value0 to Value19 as numbers. For round 7 each
    // of them says 7, so a single value left over from round 6 is noticed.
    SettingsSection section;
    section.setString("Round", std::to_string(round));
    for (int i = 0; i < 20; ++i)
        section.setDword("Value" + std::to_string(i), round);
    return section;
}

// Whether the section is one roundSection() whole; its round in `round`.
bool isWholeRound(const SettingsSection &section, int &round)
{
    const SettingsRead<std::string> text = section.string("Round");
    // The count is 1 + 20, as roundSection() makes it. On this early return `round` keeps the
    // caller's value.
    if (!text.found() || section.entries().size() != 21)
        return false;
    round = std::stoi(text.value);
    // Builds the section again from the round it claims and compares all of it, including the
    // order of the entries.
    return section == roundSection(round);
}

// Remembers an environment variable when made and puts it back when it goes out of scope, also
// when an ASSERT leaves the test early. The environment belongs to the whole process, so a changed
// HOME would otherwise reach the tests that run later.
class EnvironmentVariable
{
public:
    explicit EnvironmentVariable(const char *name)
        : m_name(name)
    {
        // The text is copied, because the pointer from getenv may no longer hold once the variable
        // is changed.
        if (const char *value = std::getenv(name))
            m_saved = value;
    }
    ~EnvironmentVariable()
    {
        // A variable that was not set is removed again, which is not the same as setting it to an
        // empty text.
        if (m_saved)
            ::setenv(m_name, m_saved->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    // No value removes the variable; an empty string leaves it set but empty. The folder test
    // needs both cases.
    void set(const std::optional<std::string> &value)
    {
        if (value)
            ::setenv(m_name, value->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the test passes literals.
    const char *m_name;
    // The value found at construction, or nothing if the variable was not set.
    std::optional<std::string> m_saved;
};

} // namespace

TEST(SettingsStore, FolderFollowsXdgConfigHomeThenHome)
{
    EnvironmentVariable config("XDG_CONFIG_HOME");
    EnvironmentVariable home("HOME");
    // An absolute XDG_CONFIG_HOME wins. A relative, empty or unset one is passed over for .config
    // below HOME. A slash at the end of either must not be doubled in the result.
    const struct {
        std::optional<std::string> config;
        std::optional<std::string> home;
        std::string folder;
    } cases[] = {
        {"/cfg", "/home/op", "/cfg/Norvane"},
        {"/cfg/", "/home/op", "/cfg/Norvane"},
        {"relative/cfg", "/home/op", "/home/op/.config/Norvane"},
        {"", "/home/op", "/home/op/.config/Norvane"},
        {std::nullopt, "/home/op/", "/home/op/.config/Norvane"},
    };
    for (const auto &c : cases) {
        config.set(c.config);
        home.set(c.home);
        EXPECT_EQ(settingsFolder(), c.folder) << c.config.value_or("(unset)");
        EXPECT_EQ(terminalSettingsFile(), c.folder + "/Brevik_USB.conf");
        EXPECT_EQ(consoleSettingsFile(), c.folder + "/Maldrin_USB.conf");
    }
    // Without a usable HOME the user database tells the home folder.
    const passwd *user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    // Unset and relative both count as unusable. The last case above left XDG_CONFIG_HOME unset,
    // which this loop relies on: with an absolute value there, HOME would not be asked at all.
    for (const std::optional<std::string> &unusable :
         {std::optional<std::string>(), std::optional<std::string>("home/op")}) {
        home.set(unusable);
        EXPECT_EQ(settingsFolder(), std::string(user->pw_dir) + "/.config/Norvane");
    }
}

TEST(SettingsStore, SaveCreatesAPrivateFolderAndFile)
{
    TempFolder temp;
    // Neither "config" nor "Norvane" exists yet, so the save has to make both levels.
    const std::string folder = temp.file("config/Norvane");
    SettingsStore store(folder + "/" + kFileName);
    std::string error;
    ASSERT_TRUE(store.save("LINEAR_1", sectionOf({{"ApplicationTop", 5}}), error)) << error;

    const auto mode = [](const std::string &path) {
        // The word struct is needed because a function is called stat too. The mask 0777 keeps the
        // permission bits and drops the file type.
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 0777;
    };
    EXPECT_EQ(mode(temp.file("config")), 0700u);
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(store.path()), 0600u);
    // The lock file stays after a save, but no temporary file does.
    EXPECT_EQ(folderListing(folder), (std::vector<std::string>{kFileName, kFileName + ".lock"s}));
    EXPECT_EQ(store.load("LINEAR_1"), sectionOf({{"ApplicationTop", 5}}));
}

TEST(SettingsStore, SaveReplacesOnlyTheGivenValuesOfItsSection)
{
    TempFolder temp;
    SettingsStore store(temp.file(kFileName));
    // Two other sections hold values, and LINEAR_1 has one value that is given anew and two that
    // are not. ApplicationHeight is not there yet.
    writeWholeFile(store.path(), "; Norvane settings\n"
                                 "[LINEAR_2]\n"
                                 "\"ApplicationTop\"=dword:00000002\n"
                                 "[LINEAR_1]\n"
                                 "\"Unknown\"=\"kept\"\n"
                                 "\"ApplicationTop\"=dword:00000001\n"
                                 "\"ApplicationLeft\"=dword:00000001\n"
                                 "[Console]\n"
                                 "\"Anything\"=dword:00000003\n");
    std::string error;
    ASSERT_TRUE(store.save("LINEAR_1",
                           sectionOf({{"ApplicationLeft", 10}, {"ApplicationHeight", 20}}), error))
        << error;

    const SettingsFile file = parseFile(store.path());
    EXPECT_EQ(file.sectionNames(), (std::vector<std::string>{"LINEAR_2", "LINEAR_1", "Console"}));
    EXPECT_EQ(*file.findSection("LINEAR_2"), sectionOf({{"ApplicationTop", 2}}));
    EXPECT_EQ(*file.findSection("Console"), sectionOf({{"Anything", 3}}));
    // The given values come first in the order given, then the ones that were kept. The comparison
    // covers the order as well as the values.
    EXPECT_EQ(*file.findSection("LINEAR_1"), sectionOf({{"ApplicationLeft", 10},
                                                        {"ApplicationHeight", 20},
                                                        {"Unknown", "kept"s},
                                                        {"ApplicationTop", 1}}));
}

TEST(SettingsStore, UnusableFilesLoadEmptyAndLoadCreatesNothing)
{
    // Each case puts something at the path that gives no usable section. The two missing cases
    // prepare nothing and differ only in whether the folder exists. Loading the FIFO must not wait
    // for a writer, or the test would hang.
    const struct {
        const char *what;
        std::function<void(const std::string &path)> prepare;
    } cases[] = {
        {"missing file", [](const std::string &) {}},
        {"missing folder", [](const std::string &) {}},
        {"damaged file", [](const std::string &p) { writeWholeFile(p, "[LINEAR_1\n"); }},
        {"cut short", [](const std::string &p) { writeWholeFile(p, "[LINEAR_1]\n\"A\"=dw"); }},
        {"folder in its place", [](const std::string &p) { fs::create_directory(p); }},
        {"FIFO in its place", [](const std::string &p) { ::mkfifo(p.c_str(), 0600); }},
        {"larger than any settings file",
         [](const std::string &p) {
             // The text starts with a good value and is over the limit by the length of its first
             // two lines. An empty result therefore shows that nothing is taken from the start of
             // a file that is too large.
             writeWholeFile(p, "[LINEAR_1]\n\"A\"=dword:00000001\n"
                                   + std::string(kMaxSettingsFileSize, '\n'));
         }},
    };
    for (const auto &c : cases) {
        TempFolder temp;
        // The s suffix makes this a comparison of the text; two plain literals would compare their
        // addresses.
        const bool folderMissing = c.what == "missing folder"s;
        const std::string folder = folderMissing ? temp.file("absent") : temp.path();
        SettingsStore store(folder + "/" + kFileName);
        c.prepare(store.path());
        // Taken after the case is prepared, so only what load() does can make a difference. Lock
        // files are left out of snapshots and so are checked by themselves below.
        const auto before = snapshot(temp.path());
        EXPECT_TRUE(store.load("LINEAR_1").isEmpty()) << c.what;
        EXPECT_EQ(snapshot(temp.path()), before) << c.what;
        EXPECT_FALSE(fs::exists(store.path() + ".lock")) << c.what;
    }
}

TEST(SettingsStore, DamagedFileIsKeptAsideAndReplaced)
{
    // Apart from its size this is readable text, a header and one long comment, 12 bytes over the
    // limit. Only the size can be why it is set aside.
    const std::string tooLarge = "[LINEAR_1]\n" + std::string(kMaxSettingsFileSize, ';') + "\n";
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        // Text, however garbled, is read line by line and kept; only these are set aside.
        {"binary", "\177ELF\0\0\x01\x02\xff"s},
        {"too large", tooLarge},
    };
    for (const auto &c : cases) {
        TempFolder temp;
        SettingsStore store(temp.file(kFileName));
        writeWholeFile(store.path(), c.text);
        // An earlier damaged file is already there, so keeping the new one aside has to replace
        // it.
        writeWholeFile(store.path() + ".damaged", "an older damaged file");

        // Loading comes before the save and must leave the file in place, since the save still has
        // to find it and move it aside.
        EXPECT_TRUE(store.load("LINEAR_1").isEmpty()) << c.what;
        std::string error;
        ASSERT_TRUE(store.save("LINEAR_1", sectionOf({{"ApplicationTop", 7}}), error))
            << c.what << ": " << error;

        // The copy holds the bytes of this file and not the older text.
        EXPECT_EQ(readWholeFile(store.path() + ".damaged"), c.text) << c.what;
        const SettingsFile file = parseFile(store.path());
        EXPECT_EQ(file.sectionNames(), std::vector<std::string>{"LINEAR_1"}) << c.what;
        EXPECT_EQ(store.load("LINEAR_1"), sectionOf({{"ApplicationTop", 7}})) << c.what;
        EXPECT_EQ(
            folderListing(temp.path()),
            (std::vector<std::string>{kFileName, kFileName + ".damaged"s, kFileName + ".lock"s}))
            << c.what;
    }
}

TEST(SettingsStore, FailedSaveLeavesEverythingAsItWas)
{
    const std::string oldText =
        "; Norvane settings\n\n[LINEAR_1]\n\"ApplicationTop\"=dword:00000001\n";
    // One way for a save to fail. `prepare` sets up the files in the parent, `inChild` changes the
    // child process alone, and the last two texts must both appear in the error.
    struct Case {
        const char *what;
        std::string subFolder; // of the settings file, below the test's folder
        std::function<void(const std::string &folder, const std::string &path)> prepare;
        std::function<void()> inChild; // besides becoming nobody when root
        std::string step;              // what the error says failed
        std::string reason;            // and the system's reason, if any
    };
    // Takes the same arguments as `prepare`, so it can serve as one directly or as the first step
    // of another.
    const auto writeOld = [&](const std::string &, const std::string &p) {
        writeWholeFile(p, oldText);
    };
    const Case cases[] = {
        {"read-only folder",
         "ro",
         [&](const std::string &f, const std::string &p) {
             // The file is written first: once the folder has mode 0500, nothing new can be made
             // in it.
             writeOld(f, p);
             ::chmod(f.c_str(), 0500);
         },
         {},
         "cannot open the lock file",
         "Permission denied"},
        {"read-only folder that has a lock file",
         "ro",
         [&](const std::string &f, const std::string &p) {
             writeOld(f, p);
             // With a lock file that can be opened, the save gets one step further than in the
             // case before and fails at the temporary file instead.
             writeWholeFile(p + ".lock", "");
             ::chmod((p + ".lock").c_str(), 0600);
             ::chmod(f.c_str(), 0500);
         },
         {},
         "cannot create a temporary file",
         "Permission denied"},
        {"unreadable file",
         "",
         [&](const std::string &f, const std::string &p) {
             // A file that is there but cannot be read must stop the save. Taking it for an empty
             // one would replace it and lose its values.
             writeOld(f, p);
             ::chmod(p.c_str(), 0);
         },
         {},
         "cannot read it",
         "Permission denied"},
        {"file size limit reached while writing", "", writeOld,
         [] {
             ::signal(SIGXFSZ, SIG_IGN);
             // The limit of 4096 bytes is below the 10000 characters that the child saves. With
             // SIGXFSZ ignored the write fails with an error instead of ending the process. Both
             // settings are made in the child, so the test's own process keeps its limits.
             const rlimit limit{4096, 4096};
             ::setrlimit(RLIMIT_FSIZE, &limit);
         },
         "cannot write", "File too large"},
        {"FIFO in the file's place",
         "",
         [](const std::string &, const std::string &p) { ::mkfifo(p.c_str(), 0600); },
         {},
         "not a regular file",
         ""},
        {"folder in the file's place",
         "",
         [](const std::string &, const std::string &p) { fs::create_directory(p); },
         {},
         "not a regular file",
         ""},
        {"a file in the folder's place",
         "blocker/Norvane",
         [](const std::string &, const std::string &p) {
             // Two steps up from the file is "blocker", which becomes an empty file. A folder
             // cannot be made below it, so the system answers "Not a directory".
             writeWholeFile(fs::path(p).parent_path().parent_path().string(), "");
         },
         {},
         "cannot create the folder",
         "Not a directory"},
    };
    for (const Case &c : cases) {
        TempFolder temp;
        const std::string folder = c.subFolder.empty() ? temp.path() : temp.file(c.subFolder);
        // Only the "ro" folder is made here. The folder below "blocker" must stay missing, because
        // its case puts a file in the way.
        if (c.subFolder == "ro")
            fs::create_directory(folder);
        const std::string path = folder + "/" + kFileName;
        c.prepare(folder, path);
        // Comes after `prepare`, so that the new files change owner too. Otherwise the child would
        // be refused because it is not the owner, and not because of the mode under test.
        if (isRoot())
            giveTreeToNobody(temp.path());
        const auto before = snapshot(temp.path());

        // The child fills in its own copy of the error text, so the text travels to the parent
        // through a pipe.
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = startChild([&] {
            ::close(pipeEnds[0]);
            // Code 3 stands for a failed change of user. Going on as root would pass the
            // permission checks and let the save succeed.
            if (isRoot() && !becomeNobody())
                return 3;
            if (c.inChild)
                c.inChild();
            SettingsSection values = sectionOf({{"ApplicationTop", 2}});
            // Makes the file larger than the 4096 bytes allowed in the size limit case; the other
            // cases fail before the length matters.
            values.setString("Long", std::string(10000, 'x'));
            std::string error;
            const bool saved = SettingsStore(path).save("LINEAR_1", values, error);
            // The child reports 0 only if the error text was sent and the save failed, so a save
            // that succeeds shows as 1.
            return ::write(pipeEnds[1], error.data(), error.size()) >= 0 && !saved ? 0 : 1;
        });
        ::close(pipeEnds[1]);
        std::string error;
        char buffer[4096];
        // The loop ends when no write end of the pipe is open any more. That is why the parent
        // closes its own end first; with it open, this read would wait forever. Reading before
        // waiting for the child also keeps a long text from blocking the child's write.
        for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            error.append(buffer, std::size_t(got));
        ::close(pipeEnds[0]);

        EXPECT_EQ(waitForChild(child), 0) << c.what << ": the save did not fail";
        // The error must start with the path of the file, followed by the step and the system's
        // reason.
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.step), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(snapshot(temp.path()), before) << c.what;
    }
}

TEST(SettingsStore, ASymlinkedFileIsWrittenThroughKeepingItsMode)
{
    const struct {
        const char *what;
        bool targetExists;
        // For an existing target this is the mode it is given and must keep; for a missing one it
        // is the mode that the save must choose.
        mode_t mode;
        bool relativeLink;
    } cases[] = {
        {"managed dotfile, relative link", true, 0644, true},
        {"absolute link, private file", true, 0600, false},
        {"link to a file not made yet", false, 0600, true},
    };
    for (const auto &c : cases) {
        TempFolder temp;
        fs::create_directories(temp.file("dotfiles"));
        fs::create_directories(temp.file("config"));
        const std::string target = temp.file("dotfiles/" + std::string(kFileName));
        const std::string link = temp.file("config/" + std::string(kFileName));
        // Without a target the link points to nothing, and the save has to make the file at the
        // far end.
        if (c.targetExists) {
            writeWholeFile(target, "[LINEAR_2]\n\"ApplicationTop\"=dword:2\n");
            ::chmod(target.c_str(), c.mode);
        }
        // A relative link is resolved from the folder it lies in, here "config", so it has to go
        // up one level to reach "dotfiles".
        fs::create_symlink(c.relativeLink ? "../dotfiles/" + std::string(kFileName) : target, link);

        std::string error;
        ASSERT_TRUE(SettingsStore(link).save("LINEAR_1", sectionOf({{"ApplicationTop", 1}}), error))
            << c.what << ": " << error;
        // Putting a new file over the link's own name would replace the link and leave the target
        // as it was. The target is therefore checked under its own path below.
        EXPECT_TRUE(fs::is_symlink(link)) << c.what;
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0) << c.what;
        EXPECT_EQ(info.st_mode & 0777, unsigned(c.mode)) << c.what;
        const SettingsFile file = parseFile(target);
        EXPECT_EQ(*file.findSection("LINEAR_1"), sectionOf({{"ApplicationTop", 1}})) << c.what;
        // An existing target also had a section of its own, which must come through the save.
        if (c.targetExists) {
            EXPECT_EQ(*file.findSection("LINEAR_2"), sectionOf({{"ApplicationTop", 2}}));
        }
        // No lock or temporary file may stay behind in the folder of the target.
        EXPECT_EQ(folderListing(temp.file("dotfiles")), std::vector<std::string>{kFileName})
            << c.what;
    }

    // No settings folder at all: the save says so instead of succeeding.
    std::string error;
    EXPECT_FALSE(SettingsStore("").save("LINEAR_1", sectionOf({{"ApplicationTop", 1}}), error));
    EXPECT_NE(error.find("no settings folder"), std::string::npos) << error;
}

TEST(SettingsStore, AnIgnoredLineIsNamedOnStderrOnce)
{
    TempFolder temp;
    SettingsStore store(temp.file(kFileName));
    writeWholeFile(store.path(), "[LINEAR_1]\n\"ApplicationTop\"=dword:5\nnot a value\n");
    // Captures from here until the captured text is fetched, so both loads are covered.
    testing::internal::CaptureStderr();
    EXPECT_EQ(store.load("LINEAR_1"), sectionOf({{"ApplicationTop", 5}}));
    // The second load meets the same bad line and still returns the good value. The exact
    // comparison below allows one message for both loads.
    EXPECT_EQ(store.load("LINEAR_1"), sectionOf({{"ApplicationTop", 5}}));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, std::string(program_invocation_short_name) + ": " + store.path()
                        + " line 3: ignored: a line that is neither a section header nor a "
                          "value\n");
}

TEST(SettingsStore, LeftoverTemporaryFilesAreRemovedBySave)
{
    TempFolder temp;
    SettingsStore store(temp.file(kFileName));
    // Only this name has the settings file's own name, ".tmp-" and exactly six letters or digits.
    // The next has more after the dash, and the third belongs to another settings file, so both
    // must stay.
    writeWholeFile(store.path() + ".tmp-AbC123", "from a killed save");
    writeWholeFile(store.path() + ".tmp-keepme-not-ours", "someone else's");
    writeWholeFile(temp.file("Maldrin_USB.conf.tmp-XyZ789"), "the console's");
    std::string error;
    ASSERT_TRUE(store.save("LINEAR_1", sectionOf({{"ApplicationTop", 1}}), error)) << error;
    EXPECT_EQ(folderListing(temp.path()),
              (std::vector<std::string>{kFileName, kFileName + ".lock"s,
                                        kFileName + ".tmp-keepme-not-ours"s,
                                        "Maldrin_USB.conf.tmp-XyZ789"}));
}

TEST(SettingsStore, HostileInstanceNamesStayInTheirOwnSection)
{
    std::string everyByte;
    // 10240 is 40 times 256, so each byte value occurs 40 times, NUL, line feed and "]" among
    // them.
    for (int i = 0; i < 10240; ++i)
        everyByte += char(i % 256);
    // Written raw, "a]\n[LINEAR_2]" would close its own header and open the neighbour's. "LINEAR_2
    // " differs from the neighbour only by a blank at the end, which must not be trimmed away.
    const std::string names[] = {
        "../x",     "a]b", "a]\n[LINEAR_2]", "line\nfeed", "quote\"", "back\\slash", everyByte,
        "\xff\xfe", "",    "/etc/passwd",    "LINEAR_2 ",
    };
    const SettingsSection neighbour = sectionOf({{"ApplicationTop", 2}, {"Id", "two"s}});
    for (const std::string &name : names) {
        TempFolder temp;
        SettingsStore store(temp.file(kFileName));
        std::string error;
        ASSERT_TRUE(store.save("LINEAR_2", neighbour, error)) << error;
        // The name is also stored as a value, so the same bytes go through both ways of escaping,
        // the one for headers and the one for strings.
        const SettingsSection own = sectionOf({{"ApplicationTop", 1}, {"Id", name}});
        ASSERT_TRUE(store.save(name, own, error)) << error;

        const SettingsFile file = parseFile(store.path());
        // Two sections and no third: the name came back byte for byte and opened no section of its
        // own making.
        EXPECT_EQ(file.sectionNames(), (std::vector<std::string>{"LINEAR_2", name}));
        EXPECT_EQ(store.load("LINEAR_2"), neighbour);
        EXPECT_EQ(store.load(name), own);
        EXPECT_EQ(folderListing(temp.path()),
                  (std::vector<std::string>{kFileName, kFileName + ".lock"s}));
    }
}

TEST(SettingsStore, ConcurrentSaversOfTwoSectionsLoseNothing)
{
    TempFolder temp;
    const std::string path = temp.file(kFileName);
    constexpr int kSaves = 200;
    const auto saver = [&](const char *section) {
        // The savers are processes with a store each, so they share nothing but the files. Each
        // save writes the other's section back along with its own. Without a lock held from
        // reading to replacing, one saver could put back an older round of the other.
        return startChild([&path, section] {
            SettingsStore store(path);
            std::string error;
            for (int round = 1; round <= kSaves; ++round) {
                if (!store.save(section, roundSection(round), error))
                    return 1;
            }
            return 0;
        });
    };
    const pid_t first = saver("LINEAR_1");
    const pid_t second = saver("LINEAR_2");

    // The reader: every version of the file it sees parses and holds whole sections whose
    // rounds never go back.
    std::map<std::string, int> lastRound;
    // Counts the versions really looked at. The check after the loop fails if there were none,
    // since the loop would then have shown nothing.
    int reads = 0;
    std::string problem;
    const auto done = [](pid_t pid) {
        siginfo_t info{};
        // WNOHANG returns at once, and si_pid stays 0 while the child is running, which is why
        // `info` starts out zeroed. WNOWAIT leaves the ended child to be collected by
        // waitForChild() later. A failing call counts as done, so the loop cannot run forever.
        return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0
               || info.si_pid != 0;
    };
    while (problem.empty() && !(done(first) && done(second))) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const std::optional<std::string> text = readWholeFile(path);
        if (!text)
            continue; // not written yet
        ++reads;
        std::string error;
        const std::optional<SettingsFile> file = SettingsFile::parse(*text, &error);
        if (!file) {
            problem = error + "\n" + *text;
            break;
        }
        for (const std::string &name : file->sectionNames()) {
            int round = 0;
            // A name seen for the first time starts at 0 in the map, and the savers start at 1.
            // Reading round 5 after round 6 would mean that a save was undone.
            if (!isWholeRound(*file->findSection(name), round) || round < lastRound[name])
                problem = "section " + name + " not whole or older:\n" + *text;
            lastRound[name] = round;
        }
    }
    EXPECT_EQ(problem, "");
    // Both children are collected even when the loop stopped at a problem. A saver whose save
    // failed ends with 1.
    EXPECT_EQ(waitForChild(first), 0);
    EXPECT_EQ(waitForChild(second), 0);
    EXPECT_GT(reads, 0);

    const SettingsStore store(path);
    // Both sections must stand at round 200, the last of each saver, whichever finished first.
    EXPECT_EQ(store.load("LINEAR_1"), roundSection(kSaves));
    EXPECT_EQ(store.load("LINEAR_2"), roundSection(kSaves));
}

TEST(SettingsStore, KilledSaverLeavesAWholeFile)
{
    TempFolder temp;
    const std::string path = temp.file(kFileName);
    SettingsStore store(path);
    std::string error;
    const SettingsSection other = sectionOf({{"ApplicationTop", 2}, {"Id", "other"s}});
    // Saved before any killing starts, so from here on the file must exist and hold this section
    // at each check.
    ASSERT_TRUE(store.save("LINEAR_2", other, error)) << error;

    std::mt19937 random(std::random_device{}());
    // Up to 20 milliseconds, drawn anew for each child, so that the kills fall at different points
    // of a save. The seed differs from run to run.
    std::uniform_int_distribution<int> delayMicroseconds(0, 20000);
    int lastRound = 0;
    int leftovers = 0;
    for (int kill = 0; kill < 40; ++kill) {
        // Carries on after the last round found on disk, so the rounds only grow and an older file
        // can be recognised.
        const int firstRound = lastRound + 1;
        const pid_t child = startChild([&] {
            // Has no end of its own: the child leaves the loop only when a save fails, and then
            // returns 1.
            for (int round = firstRound;; ++round) {
                if (!store.save("LINEAR_1", roundSection(round), error))
                    return 1;
            }
        });
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        // Any result but the signal means that the child stopped before it was killed, because a
        // save failed, an exception escaped or the alarm went off.
        ASSERT_EQ(waitForChild(child), -SIGKILL) << "the saver ended by itself";

        const SettingsFile file = parseFile(path);
        ASSERT_NE(file.findSection("LINEAR_2"), nullptr);
        EXPECT_EQ(*file.findSection("LINEAR_2"), other);
        // The section may be missing at first, when a child was killed before its first save was
        // complete.
        if (const SettingsSection *saved = file.findSection("LINEAR_1")) {
            int round = 0;
            ASSERT_TRUE(isWholeRound(*saved, round)) << readWholeFile(path).value_or("");
            // An equal round is fine: the child may have been killed before it finished any save.
            EXPECT_GE(round, lastRound);
            lastRound = round;
        }
        // Whether a kill leaves a temporary file depends on timing, so the number is only recorded
        // and not checked. A file that stays through several kills is counted each time.
        for (const std::string &name : folderListing(temp.path()))
            leftovers += name.starts_with(kFileName + ".tmp-"s) ? 1 : 0;
    }
    RecordProperty("leftover temporary files seen", leftovers);

    // A normal save must still work after 40 killed ones: no lock left by them may hold it up, and
    // it has to clear away their temporary files.
    ASSERT_TRUE(store.save("LINEAR_1", roundSection(0), error)) << error;
    EXPECT_EQ(folderListing(temp.path()),
              (std::vector<std::string>{kFileName, kFileName + ".lock"s}));
}
