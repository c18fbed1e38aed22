#include "tools/altora_ctl/settings_import.h"

#include "core/settings/console_settings.h"
#include "core/settings/registry_import.h"
#include "core/settings/settings_store.h"
#include "core/settings/terminal_settings.h"
#include "tools/altora_ctl/altora_ctl.h"
#include "tools/altora_ctl/terminal_directory.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

const QString kConsoleBusName = QStringLiteral("com.norvane.Maldrin_USB");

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

// The user's own processes by their command line: a terminal without a bus, or one still
// starting, is running all the same.
void scanProcesses(RunningPrograms &running)
{
    const QDir proc(QStringLiteral("/proc"));
    const uint me = ::getuid();
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        entry.toLongLong(&isPid);
        if (!isPid || QFileInfo(proc.filePath(entry)).ownerId() != me)
            continue;
        QFile file(proc.filePath(entry) + QStringLiteral("/cmdline"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> arguments = file.readAll().split('\0');
        if (arguments.isEmpty())
            continue;
        const QString program = QFileInfo(QFile::decodeName(arguments[0])).fileName();
        if (program == QLatin1String("Quorvel_2_USB") && arguments.size() >= 2
            && !arguments[1].isEmpty())
            running.terminalInstances.append(QString::fromLocal8Bit(arguments[1]));
        else if (program == QLatin1String("Maldrin_USB"))
            running.console = true;
    }
}

} // namespace

RunningPrograms findRunningPrograms(TerminalDirectory &directory)
{
    RunningPrograms running;
    if (directory.isConnected()) {
        for (const TerminalInfo &info : directory.terminals())
            running.terminalInstances.append(info.instanceName);
        QDBusConnectionInterface *bus = directory.connection().interface();
        running.console = bus && bus->isServiceRegistered(kConsoleBusName).value();
    }
    scanProcesses(running);
    running.terminalInstances.removeDuplicates();
    return running;
}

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
    if (file.size() > qint64(kMaxSettingsFileSize))
        return fail(ExitFailure, QStringLiteral("%1 is too large for a registry export").arg(path));
    const QByteArray bytes = file.readAll();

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
        const bool isRunning = isTerminal
                                   ? running.terminalInstances.contains(fromUtf8(key.instance))
                                   : running.console;
        if (isRunning) {
            refused = true;
            print(out, QStringLiteral("%1: not imported: its %2 is running; end it and import "
                                      "again\n")
                           .arg(name, isTerminal ? QStringLiteral("terminal")
                                                 : QStringLiteral("console")));
            continue;
        }
        QStringList taken;
        for (const SettingsEntry &entry : key.taken.entries())
            taken.append(fromUtf8(entry.name));
        print(out,
              taken.isEmpty()
                  ? QStringLiteral("%1: took nothing\n").arg(name)
                  : QStringLiteral("%1: took %2\n").arg(name, taken.join(QStringLiteral(", "))));
        for (const std::string &skipped : key.skipped)
            print(out, QStringLiteral("%1: skipped %2\n").arg(name, fromUtf8(skipped)));
        if (taken.isEmpty())
            continue;
        (isTerminal ? terminals : console).emplace_back(key.instance, key.taken);
    }
    for (const std::string &other : read->otherKeys)
        print(out,
              QStringLiteral("%1: not a key of these programs; left alone\n").arg(fromUtf8(other)));

    int code = refused ? ExitRefused : ExitOk;
    const auto save = [&](const std::string &settingsFile,
                          const std::vector<std::pair<std::string, SettingsSection>> &sections) {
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
    save(terminalSettingsFile(), terminals);
    save(consoleSettingsFile(), console);
    return code;
}
