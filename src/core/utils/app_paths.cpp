/*
 * Resolves each path at every call: an override if one is set, otherwise the platform's standard
 * location. The overrides sit in one process-wide struct that setConfigFolder and ScopedAppPaths
 * fill or clear through the setters, so a change applies to the next call but not to paths already
 * handed out. The session file has no override of its own and follows the application-support
 * folder.
 */
#include "core/utils/app_paths.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

namespace corvalind {

namespace {
const QString kPreferencesFileName = QStringLiteral("preferences.ini");

struct Overrides
{
    std::optional<QString> applicationSupport;
    std::optional<QString> downloads;
    std::optional<QString> temporary;
    std::optional<QString> preferencesFile;
};

Overrides &overrides()
{
    static Overrides instance;
    return instance;
}

// Turns an empty path into "no override", which is how the setters restore the platform's folder.
std::optional<QString> nonEmpty(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    return path;
}
} // namespace

QString AppPaths::applicationSupport()
{
    return overrides().applicationSupport.value_or(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString AppPaths::downloads()
{
    return overrides().downloads.value_or(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
}

QString AppPaths::temporary()
{
    return overrides().temporary.value_or(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
}

QString AppPaths::preferencesFile()
{
    return overrides().preferencesFile.value_or(QDir(defaultConfigFolder()).filePath(kPreferencesFileName));
}

QString AppPaths::sessionFile() { return QDir(applicationSupport()).filePath(QStringLiteral("session")); }

QString AppPaths::defaultConfigFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation); }

QString AppPaths::dataFolderOf(const QString &configFolder)
{
    return QDir(configFolder).filePath(QStringLiteral("data"));
}

void AppPaths::setConfigFolder(const QString &configFolder)
{
    // Makes relative paths absolute and drops "..", doubled and trailing slashes, so different
    // spellings of the platform's folder compare equal. Symbolic links are not resolved.
    const auto normalised = [](const QString &path) { return QDir::cleanPath(QDir(path).absolutePath()); };
    if (normalised(configFolder) == normalised(defaultConfigFolder())) {
        // Clears what an earlier call for another folder may have set. The downloads override is
        // left alone in both branches.
        setPreferencesFile({});
        setApplicationSupport({});
        setTemporary({});
        return;
    }
    const QString data = dataFolderOf(configFolder);
    setPreferencesFile(QDir(configFolder).filePath(kPreferencesFileName));
    setApplicationSupport(data);
    setTemporary(data);
}

void AppPaths::setApplicationSupport(const QString &path) { overrides().applicationSupport = nonEmpty(path); }
void AppPaths::setDownloads(const QString &path) { overrides().downloads = nonEmpty(path); }
void AppPaths::setTemporary(const QString &path) { overrides().temporary = nonEmpty(path); }
void AppPaths::setPreferencesFile(const QString &path) { overrides().preferencesFile = nonEmpty(path); }
void AppPaths::reset() { overrides() = {}; }

ScopedAppPaths::ScopedAppPaths()
    : m_dir(std::make_unique<QTemporaryDir>())
{
    const QDir root(m_dir->path());
    // The AppPaths setters only record paths, so the folders are created here. The preferences
    // file itself is not created.
    for (const char *sub : {"support", "downloads", "tmp"})
        root.mkpath(QString::fromLatin1(sub));
    AppPaths::setApplicationSupport(root.filePath(QStringLiteral("support")));
    AppPaths::setDownloads(root.filePath(QStringLiteral("downloads")));
    AppPaths::setTemporary(root.filePath(QStringLiteral("tmp")));
    AppPaths::setPreferencesFile(root.filePath(QStringLiteral("preferences.ini")));
}

// The body runs before m_dir is destroyed, so the overrides are gone before the directory is
// deleted. It clears every override, including those set before this object existed, so instances
// must not be nested.
ScopedAppPaths::~ScopedAppPaths() { AppPaths::reset(); }

QString ScopedAppPaths::root() const { return m_dir->path(); }

} // namespace corvalind
