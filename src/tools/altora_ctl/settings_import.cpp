// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "tools/altora_ctl/settings_import.h"

#include "core/settings/console_settings.h"
#include "core/settings/registry_import.h"
#include "core/settings/settings_store.h"
#include "core/settings/terminal_settings.h"
#include "tools/altora_ctl/altora_ctl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// Flushes after each call, so that lines on the two streams keep their order when both go to the
// same terminal.
void print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The variable's value in a process's environment block; null when it has none.
const char *variable(const QList<QByteArray> &environment, const QByteArray &name)
{
    // The equals sign is part of the match, so HOME does not find an entry such as HOMEPAGE=x. For
    // "HOME=/home/a" the result points at "/home/a", inside the list's own data, so it is valid
    // only as long as the list is kept unchanged.
    for (const QByteArray &entry : environment) {
        if (entry.startsWith(name + '='))
            return entry.constData() + name.size() + 1;
    }
    return nullptr;
}

} // namespace

RunningPrograms findRunningPrograms()
{
    // The user's own processes by their command line, and only those that use the same
    // settings folder: a terminal with another home writes another file. A terminal that
    // has no bus, or is still starting, is running all the same.
    RunningPrograms running;
    const std::string ours = settingsFolder();
    const QDir proc(QStringLiteral("/proc"));
    const uint me = ::getuid();
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // /proc also holds directories that are not processes; only names that are numbers are
        // taken.
        bool isPid = false;
        entry.toLongLong(&isPid);
        if (!isPid || QFileInfo(proc.filePath(entry)).ownerId() != me)
            continue;
        QFile cmdline(proc.filePath(entry) + QStringLiteral("/cmdline"));
        QFile environ(proc.filePath(entry) + QStringLiteral("/environ"));
        // A process can end between the listing and this point, and its files then no longer open.
        // Such a process is skipped.
        if (!cmdline.open(QIODevice::ReadOnly) || !environ.open(QIODevice::ReadOnly))
            continue;
        // The kernel separates the arguments with null bytes. "/usr/bin/Quorvel_2_USB\0A\0" splits
        // into the path, "A" and an empty last part, which gives the program Quorvel_2_USB and the
        // instance A. value() yields an empty array for a missing argument, so a short command
        // line does no harm, and a terminal without an instance argument is not counted.
        const QList<QByteArray> arguments = cmdline.readAll().split('\0');
        const QString program = QFileInfo(QFile::decodeName(arguments.value(0))).fileName();
        const bool terminal =
            program == QLatin1String("Quorvel_2_USB") && !arguments.value(1).isEmpty();
        if (!terminal && program != QLatin1String("Maldrin_USB"))
            continue;
        // The folder is worked out from the other process's own variables, in the same way as for
        // this one, and then compared.
        const QList<QByteArray> environment = environ.readAll().split('\0');
        if (settingsFolderFor(variable(environment, "XDG_CONFIG_HOME"),
                              variable(environment, "HOME"))
            != ours)
            continue;
        if (terminal)
            running.terminalInstances.append(QString::fromLocal8Bit(arguments[1]));
        else
            running.console = true;
    }
    // Two processes with the same instance argument count as one instance.
    running.terminalInstances.removeDuplicates();
    return running;
}

// Works in two passes: the first sorts the keys of the export into sections for the two settings
// files and reports on each, the second writes each file once. Nothing is written if the export
// cannot be read or understood.
int importSettings(const QString &path, const RunningPrograms &running, std::FILE *out,
                   std::FILE *err)
{
    const auto fail = [err](int code, const QString &message) {
        print(err, QStringLiteral("altora-ctl: ") + message + QLatin1Char('\n'));
        return code;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(ExitFailure,
                    QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // Checked before reading, so an oversized file is never loaded into memory.
    if (file.size() > qint64(kMaxSettingsFileSize))
        return fail(ExitFailure, QStringLiteral("%1 is too large for a registry export").arg(path));
    const QByteArray bytes = file.readAll();

    // Both stages report through this one string. If decoding fails, the second stage is not run
    // and the decoder's message is the one printed.
    std::string error;
    const std::optional<std::string> text =
        decodeRegistryExport(std::string_view(bytes.constData(), std::size_t(bytes.size())), error);
    std::optional<RegistryImport> read;
    if (text)
        read = readRegistryExport(*text, error);
    if (!read)
        return fail(ExitFailure, QStringLiteral("%1: %2").arg(path, fromUtf8(error)));

    std::vector<std::pair<std::string, SettingsSection>> terminals;
    std::vector<std::pair<std::string, SettingsSection>> console;
    bool refused = false;
    for (const ImportedKey &key : read->keys) {
        const bool isTerminal = key.program == ImportedKey::Program::Terminal;
        const QString name = isTerminal ? fromUtf8(key.instance)
                                        : fromUtf8(key.instance) + QStringLiteral(" (console)");
        // A terminal blocks only the key of its own instance, while a running console blocks each
        // console key.
        const bool isRunning = isTerminal
                                   ? running.terminalInstances.contains(fromUtf8(key.instance))
                                   : running.console;
        if (isRunning) {
            refused = true;
            print(out, QStringLiteral("%1: not imported: its %2 is running; end it and import "
                                      "again\n")
                           .arg(name, isTerminal ? QStringLiteral("terminal")
                                                 : QStringLiteral("console")));
            // A blocked key does not stop the import: the others are still taken, and the refusal
            // shows in the exit code.
            continue;
        }
        QStringList taken;
        for (const SettingsEntry &entry : key.taken.entries())
            taken.append(fromUtf8(entry.name));
        print(out,
              taken.isEmpty()
                  ? QStringLiteral("%1: took nothing\n").arg(name)
                  : QStringLiteral("%1: took %2\n").arg(name, taken.join(QStringLiteral(", "))));
        // Printed before the check for an empty result, so a key from which nothing could be used
        // still says why.
        for (const std::string &skipped : key.skipped)
            print(out, QStringLiteral("%1: skipped %2\n").arg(name, fromUtf8(skipped)));
        if (taken.isEmpty())
            continue;
        (isTerminal ? terminals : console).emplace_back(key.instance, key.taken);
    }
    for (const std::string &other : read->otherKeys)
        print(out,
              QStringLiteral("%1: not a key of these programs; left alone\n").arg(fromUtf8(other)));

    // Starts from the refusal, and a failed write replaces it: with one instance refused and a
    // file that cannot be written, the exit code is 1, not 5. A successful write leaves the code
    // alone, so it cannot hide an earlier failure.
    int code = refused ? ExitRefused : ExitOk;
    const auto save = [&](const std::string &settingsFile,
                          const std::vector<std::pair<std::string, SettingsSection>> &sections) {
        // Without sections for it, a settings file is not touched at all.
        if (sections.empty())
            return;
        std::string why;
        if (settingsFile.empty()) {
            code = fail(ExitFailure, QStringLiteral("nothing written: %1")
                                         .arg(fromUtf8(std::string(kNoSettingsFolder))));
        } else if (SettingsStore(settingsFile).saveSections(sections, why)) {
            print(out, QStringLiteral("written to %1\n").arg(fromUtf8(settingsFile)));
        } else {
            code = fail(ExitFailure, QStringLiteral("nothing written: %1").arg(fromUtf8(why)));
        }
    };
    // The two files are independent: if the first cannot be written, the second is still tried.
    save(terminalSettingsFile(), terminals);
    save(consoleSettingsFile(), console);
    return code;
}
