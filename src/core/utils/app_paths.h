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
    static QString applicationSupport(); // log file
    static QString downloads(); // documents, CSV exports, images, backups
    static QString temporary(); // the shop logo for outgoing mail
    static QString preferencesFile(); // INI file of the per-device settings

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
