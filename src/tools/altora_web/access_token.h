// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The secret a browser must bring when altora-web listens beyond the loopback address: made
// here, kept in a file only its owner reads, compared in constant time.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace access_token {

// 32 random bytes from the system's generator, as 64 lower-case hex digits.
QByteArray generate();

// Writes a new token to `path`, readable and writable by its owner alone; an existing
// file is replaced only when it is the owner's own regular file. False with `error`.
bool writeNew(const QString &path, QByteArray &token, QString &error);

// The token in `path`: refused unless the file is the user's own regular file that no one
// else may read or write, and holds one token of at least 32 characters.
std::optional<QByteArray> read(const QString &path, QString &error);

// Equal in content and length, in a time that depends on the length of `given` alone.
bool equals(const QByteArray &expected, const QByteArray &given);

} // namespace access_token
