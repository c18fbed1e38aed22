// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "tools/altora_web/access_token.h"

#include <QFile>
#include <QRandomGenerator>

#include <array>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace access_token {

namespace {

// Makes, stores, reads back and compares the token a browser must bring. writeNew() builds a fresh
// token with generate() and puts it in place by way of a temporary file and a rename. read() opens
// such a file, judges the open file rather than its name, and hands out the token only after
// owner, mode, size and content pass. equals() is the comparison the web server uses for a token
// from the address or from a cookie.
constexpr qsizetype kMinLength = 32;
// This is also the size of the read buffer, so a file that passes the size check fits in it whole.
constexpr qsizetype kMaxFileSize = 4096;

// Takes errno as it stands at the moment of the call.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QByteArray generate()
{
    // Eight words of 4 bytes give 32 random bytes, which toHex() doubles to 64 digits. That is
    // above kMinLength, so read() accepts what is made here.
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.data()), sizeof(words)).toHex();
}

bool writeNew(const QString &path, QByteArray &token, QString &error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat existing {};
    // lstat() looks at a symbolic link itself, so a link at this path is refused, not followed.
    // When nothing is there the call fails and writing goes on.
    if (::lstat(name.constData(), &existing) == 0
        && (!S_ISREG(existing.st_mode) || existing.st_uid != ::getuid())) {
        error = QStringLiteral("%1 exists and is not your own regular file").arg(path);
        return false;
    }
    // Made with the owner's rights alone from the start: no moment where others may read.
    const QByteArray temporary = name + ".new";
    ::unlink(temporary.constData());
    // O_EXCL fails if the name exists, which is why a leftover from an interrupted run is unlinked
    // first.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = QStringLiteral("cannot write %1: %2").arg(path, systemError());
        return false;
    }
    token = generate();
    const QByteArray line = token + '\n';
    const bool written = ::write(fd, line.constData(), size_t(line.size())) == line.size();
    // Synced before the rename, so that the name does not come to point at data the disk has not
    // taken yet. A short write counts as a failure.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!written || !synced || ::rename(temporary.constData(), name.constData()) != 0) {
        error = QStringLiteral("cannot write %1: %2").arg(path, systemError());
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

std::optional<QByteArray> read(const QString &path, QString &error)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) {
        error = QStringLiteral("cannot read the token file %1: %2").arg(path, systemError());
        return std::nullopt;
    }
    struct stat info {};
    QByteArray bytes;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = QStringLiteral("the token file %1 is not a regular file").arg(path);
    } else if (info.st_uid != ::getuid()) {
        error = QStringLiteral("the token file %1 is not yours").arg(path);
    } else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        // Reached when any group or other bit is set: mode 0640 masked with 0077 leaves 0040,
        // while 0600 leaves 0.
        error = QStringLiteral("the token file %1 may be read or written by others; "
                               "chmod 600 it")
                    .arg(path);
    } else if (info.st_size > kMaxFileSize) {
        error = QStringLiteral("the token file %1 is too large").arg(path);
    } else {
        bytes.resize(kMaxFileSize);
        const ssize_t got = ::read(fd, bytes.data(), size_t(bytes.size()));
        bytes.resize(got > 0 ? qsizetype(got) : 0);
    }
    ::close(fd);
    // `error` doubles as the failure flag of the checks above, so the caller must pass it in
    // empty.
    if (!error.isEmpty())
        return std::nullopt;
    const QByteArray token = bytes.trimmed();
    bool printable = !token.isEmpty();
    // The token travels in a cookie, where ';' separates entries, so separators, blanks and
    // control characters are ruled out.
    for (const char c : token)
        printable = printable && c > 0x20 && c < 0x7F && c != ';' && c != ',';
    if (token.size() < kMinLength || !printable) {
        error = QStringLiteral("the token file %1 holds no token of at least %2 plain "
                               "characters; altora-web --new-token writes one")
                    .arg(path)
                    .arg(kMinLength);
        return std::nullopt;
    }
    return token;
}

bool equals(const QByteArray &expected, const QByteArray &given)
{
    // Every byte of `given` is looked at whatever it holds; a shorter or longer one only
    // changes the outcome.
    unsigned difference = unsigned(expected.size() ^ given.size());
    for (qsizetype i = 0; i < given.size(); ++i) {
        // The index wraps round `expected`: for lengths 3 and 5 it runs 0, 1, 2, 0, 1, and the
        // lengths already left 3 ^ 5 = 6 in `difference`.
        const char e = expected.isEmpty() ? 0 : expected[i % expected.size()];
        difference |= unsigned(static_cast<unsigned char>(e ^ given[i]));
    }
    return difference == 0 && !expected.isEmpty();
}

} // namespace access_token
