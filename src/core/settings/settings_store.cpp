// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/settings/settings_store.h"

#include "core/link/diagnostics.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a save waits for another process's save. A save holds the lock for a few
// syncs; a holder that keeps it longer is stuck, and waiting for it would stop this
// program from ending.
constexpr auto kLockWait = std::chrono::seconds(10);

constexpr std::string_view kTempInfix = ".tmp-";
constexpr std::string_view kTempPattern = "XXXXXX";

class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    FileDescriptor(FileDescriptor &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // Closes now and reports what close() said: a late write error can show up only here.
    int close()
    {
        const int result = ::close(std::exchange(m_fd, -1));
        return result == 0 ? 0 : errno;
    }

private:
    int m_fd = -1;
};

std::string reason(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int openRetrying(const char *path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int fsyncRetrying(int fd)
{
    int result;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

int writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data.remove_prefix(std::size_t(written));
    }
    return 0;
}

// The settings file as it is now.
struct CurrentFile {
    enum class State { Missing, Read, TooLarge, NotRegular, Failed };
    State state = State::Missing;
    int error = 0;
    FileDescriptor fd; // open while Read or TooLarge
    std::string text;  // Read only
};

CurrentFile readCurrent(const std::string &path)
{
    CurrentFile current;
    // Non-blocking, so that a FIFO in the file's place cannot hang us on open().
    current.fd = FileDescriptor(openRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!current.fd.isOpen()) {
        current.error = errno;
        current.state = errno == ENOENT ? CurrentFile::State::Missing : CurrentFile::State::Failed;
        return current;
    }
    struct stat info {};
    if (::fstat(current.fd.get(), &info) != 0) {
        current.error = errno;
        current.state = CurrentFile::State::Failed;
        return current;
    }
    if (!S_ISREG(info.st_mode)) {
        current.state = CurrentFile::State::NotRegular;
        return current;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(current.fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            current.error = errno;
            current.state = CurrentFile::State::Failed;
            return current;
        }
        if (got == 0)
            break;
        current.text.append(buffer, std::size_t(got));
        if (current.text.size() > kMaxSettingsFileSize) {
            current.text.clear();
            current.state = CurrentFile::State::TooLarge;
            return current;
        }
    }
    current.state = CurrentFile::State::Read;
    return current;
}

// Creates the folder and any missing folder above it, each private to the user.
bool makeFolders(const std::string &folder, std::string &error)
{
    const auto isFolder = [](const std::string &path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    };
    if (isFolder(folder))
        return true;
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (!isFolder(part) && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create the folder " + part + ": " + reason(errno);
            return false;
        }
        if (slash == std::string::npos)
            break;
    }
    if (!isFolder(folder)) {
        error = folder + " is not a folder";
        return false;
    }
    return true;
}

// Holds the exclusive lock of one settings file while it lives.
class SaveLock
{
public:
    bool acquire(const std::string &lockPath, std::string &error)
    {
        m_fd = FileDescriptor(openRetrying(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!m_fd.isOpen()) {
            error = "cannot open the lock file " + lockPath + ": " + reason(errno);
            return false;
        }
        // Polled rather than blocking, so that a stuck holder cannot hang us for good.
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        auto pause = std::chrono::microseconds(500);
        while (::flock(m_fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                error = "cannot lock " + lockPath + ": " + reason(errno);
                return false;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                error = "cannot lock " + lockPath + ": another process has held it for "
                        + std::to_string(kLockWait.count()) + " seconds";
                return false;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(20000));
        }
        return true;
    }

private:
    FileDescriptor m_fd; // closing it releases the lock
};

// Only called under the lock: every temporary file is made under it, so any one found now
// belongs to a save that was killed.
void removeStaleTemporaries(const std::string &path)
{
    const std::string folder = folderOf(path);
    const std::string prefix = baseNameOf(path) + std::string(kTempInfix);
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> stale;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() == prefix.size() + kTempPattern.size() && name.starts_with(prefix))
            stale.emplace_back(name);
    }
    for (const std::string &name : stale)
        ::unlinkat(::dirfd(dir), name.c_str(), 0);
    ::closedir(dir);
}

// Writes a new file beside `target` and renames it over `target`. `write` fills the open
// temporary file and returns 0 or an errno. On failure the temporary file is gone and
// `target` is as it was.
template <typename Writer>
bool replaceFile(const std::string &target, Writer write, std::string &error, mode_t mode = 0600)
{
    std::string tempPath = target + std::string(kTempInfix) + std::string(kTempPattern);
    FileDescriptor fd(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (!fd.isOpen()) {
        error = "cannot create a temporary file in " + folderOf(target) + ": " + reason(errno);
        return false;
    }
    int failure = mode == 0600 || ::fchmod(fd.get(), mode) == 0 ? 0 : errno;
    std::string step = "cannot set the mode of " + tempPath;
    if (failure == 0) {
        failure = write(fd.get());
        step = "cannot write " + tempPath;
    }
    if (failure == 0) {
        failure = fsyncRetrying(fd.get());
        step = "cannot sync " + tempPath;
    }
    if (failure == 0) {
        failure = fd.close();
        step = "cannot close " + tempPath;
    }
    if (failure == 0 && ::rename(tempPath.c_str(), target.c_str()) != 0) {
        failure = errno;
        step = "cannot rename " + tempPath + " to " + target;
    }
    if (failure != 0) {
        ::unlink(tempPath.c_str());
        error = step + ": " + reason(failure);
        return false;
    }
    return true;
}

int copyWholeFile(int from, int to)
{
    if (::lseek(from, 0, SEEK_SET) < 0)
        return errno;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        if (const int failure = writeAll(to, std::string_view(buffer, std::size_t(got))))
            return failure;
    }
}

bool syncFolder(const std::string &folder, std::string &error)
{
    FileDescriptor fd(openRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int failure = fd.isOpen() ? fsyncRetrying(fd.get()) : errno;
    // Some file systems cannot sync a folder at all; they have nothing to lose.
    if (failure == EINVAL)
        failure = 0;
    if (failure != 0)
        error = "cannot sync the folder " + folder + ": " + reason(failure);
    return failure == 0;
}

// The file a path names, following symbolic links (a managed dotfile is often one), so a
// save replaces the linked file and leaves the link in place. A link to a file that does
// not exist yet names that file. Stops after 40 links, as the kernel does.
std::string resolveLinks(const std::string &path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(current.c_str(), buffer, sizeof buffer - 1);
        if (length < 0)
            return current;
        std::string target(buffer, std::size_t(length));
        current = target.starts_with('/') ? target : folderOf(current) + '/' + target;
    }
    return current;
}

// The mode a replacement takes: the file's own, or private for a new one.
mode_t modeToKeep(int fd)
{
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0)
        return info.st_mode & 07777;
    return 0600;
}

// A line of the file that was kept but not used, on stderr and in the log; each once per
// process, however often the file is read.
void warnIgnoredLine(const std::string &path, const SettingsLineNote &note)
{
    const std::string text = path + " line " + std::to_string(note.line) + ": ignored: " + note.why;
    static std::mutex mutex;
    static std::set<std::string> warned;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!warned.insert(text).second)
            return;
    }
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
    Diagnostics::log(DiagnosticCategory::Settings, [&] { return text; });
}

} // namespace

std::string settingsFolder()
{
    return settingsFolderFor(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

std::string settingsFolderFor(const char *xdgConfigHome, const char *home)
{
    const auto absolute = [](const char *value) { return value && value[0] == '/'; };
    const auto withoutTrailingSlash = [](std::string folder) {
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder == "/" ? std::string() : folder;
    };
    if (absolute(xdgConfigHome))
        return withoutTrailingSlash(xdgConfigHome) + "/Norvane";

    std::string homeFolder;
    if (absolute(home)) {
        homeFolder = home;
    } else {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd *found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found
            && absolute(found->pw_dir))
            homeFolder = found->pw_dir;
    }
    if (homeFolder.empty())
        return {};
    return withoutTrailingSlash(homeFolder) + "/.config/Norvane";
}

SettingsStore::SettingsStore(std::string path)
    : m_path(std::move(path))
{
}

SettingsSection SettingsStore::load(std::string_view section) const
{
    const auto note = [&](const std::string &what) {
        Diagnostics::log(DiagnosticCategory::Settings, [&] {
            return (m_path.empty() ? std::string("settings") : m_path) + ", section \""
                   + std::string(section) + "\": " + what;
        });
    };
    if (m_path.empty()) {
        note("not read: the home folder is unknown");
        return {};
    }
    const CurrentFile current = readCurrent(m_path);
    switch (current.state) {
    case CurrentFile::State::Read:
        break;
    case CurrentFile::State::Missing:
        note("no file yet");
        return {};
    case CurrentFile::State::Failed:
        note("cannot read it: " + reason(current.error) + " (errno " + std::to_string(current.error)
             + ')');
        return {};
    case CurrentFile::State::NotRegular:
        note("not read: not a regular file");
        return {};
    case CurrentFile::State::TooLarge:
        note("not read: damaged (too large)");
        return {};
    }
    std::string why;
    std::vector<SettingsLineNote> ignored;
    const std::optional<SettingsFile> file = SettingsFile::parse(current.text, &why, &ignored);
    if (!file) {
        note("not read: not a text file (" + why + ')');
        return {};
    }
    for (const SettingsLineNote &line : ignored)
        warnIgnoredLine(m_path, line);
    const SettingsSection *found = file->findSection(section);
    note(found ? "read" : "no such section");
    return found ? *found : SettingsSection{};
}

bool SettingsStore::save(std::string_view section, const SettingsSection &values,
                         std::string &error)
{
    return saveSections({{std::string(section), values}}, error);
}

bool SettingsStore::saveSections(
    const std::vector<std::pair<std::string, SettingsSection>> &sections, std::string &error)
{
    const auto fail = [&](const std::string &what) {
        error = (m_path.empty() ? std::string("settings") : m_path) + ": " + what;
        Diagnostics::log(DiagnosticCategory::Settings, [&] { return "save failed: " + error; });
        return false;
    };
    if (m_path.empty())
        return fail(std::string(kNoSettingsFolder));

    // The lock stays beside the name every saver uses; the file itself may live elsewhere.
    const std::string target = resolveLinks(m_path);
    const std::string folder = folderOf(target);
    std::string why;
    if (!makeFolders(folderOf(m_path), why) || !makeFolders(folder, why))
        return fail(why);

    SaveLock lock;
    if (!lock.acquire(m_path + ".lock", why))
        return fail(why);
    removeStaleTemporaries(target);

    CurrentFile current = readCurrent(target);
    SettingsFile file;
    bool damaged = false;
    switch (current.state) {
    case CurrentFile::State::Missing:
        break;
    case CurrentFile::State::Failed:
        // Replacing a file we could not read would lose whatever it holds.
        return fail("cannot read it: " + reason(current.error));
    case CurrentFile::State::NotRegular:
        return fail("not a regular file");
    case CurrentFile::State::TooLarge:
        damaged = true;
        break;
    case CurrentFile::State::Read:
        // Lines that cannot be read come back as they stand; only a file that is not text
        // is set aside.
        if (std::optional<SettingsFile> parsed = SettingsFile::parse(current.text))
            file = std::move(*parsed);
        else
            damaged = true;
        break;
    }

    const mode_t mode = modeToKeep(current.fd.get());
    if (damaged) {
        const auto copy = [&](int to) { return copyWholeFile(current.fd.get(), to); };
        if (!replaceFile(target + ".damaged", copy, why))
            return fail("cannot keep the damaged file: " + why);
        Diagnostics::log(DiagnosticCategory::Settings,
                         [&] { return "damaged file kept as " + target + ".damaged"; });
    }
    current.fd = FileDescriptor();

    for (const auto &[name, values] : sections)
        file.section(name).update(values);
    const std::string text = file.format();
    if (!replaceFile(
            target, [&](int to) { return writeAll(to, text); }, why, mode))
        return fail(why);
    if (!syncFolder(folder, why))
        return fail(why);
    Diagnostics::log(DiagnosticCategory::Settings, [&] {
        std::string names;
        for (const auto &entry : sections)
            names += (names.empty() ? "\"" : ", \"") + entry.first + '"';
        return m_path + ", section " + names + ": saved";
    });
    return true;
}
