#pragma once

#include <QString>

#include <memory>

class QTemporaryDir;

namespace corvalind {

// The folders the application writes to. Production asks QStandardPaths; tests point every folder into a
// temporary directory so nothing leaks into the developer's real home.
class AppPaths
{
public:
    static QString applicationSupport(); // log file, session credential
    static QString downloads(); // documents, CSV exports, images, backups
    static QString temporary(); // the shop logo for outgoing mail
    static QString preferencesFile(); // INI file of the per-device settings
    static QString sessionFile(); // the backend session credential, in the application-support folder

    // The platform's config folder of the application (~/.config/corvalind on Linux).
    static QString defaultConfigFolder();
    // Keeps what one installation writes apart from every other installation's. The platform's config folder
    // keeps the platform's folders, so an existing installation finds its data where it left it; any other
    // config folder holds its own: <config>/preferences.ini, and <config>/data as the application-support and
    // temporary folder (session, log, cached files). Creates no folder.
    static void setConfigFolder(const QString &configFolder);
    // The folder of an installation's own files under a config folder other than the platform's.
    static QString dataFolderOf(const QString &configFolder);

    // An empty text restores the platform's folder.
    static void setApplicationSupport(const QString &path);
    static void setDownloads(const QString &path);
    static void setTemporary(const QString &path);
    static void setPreferencesFile(const QString &path);
    static void reset();
};

// Points every folder into a fresh temporary directory for the lifetime of the object; for tests.
class ScopedAppPaths
{
public:
    ScopedAppPaths();
    ~ScopedAppPaths();
    ScopedAppPaths(const ScopedAppPaths &) = delete;
    ScopedAppPaths &operator=(const ScopedAppPaths &) = delete;

    QString root() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace corvalind
