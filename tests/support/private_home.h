#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace corvalind::testing {

// Every test process lives in a home of its own: HOME, the XDG folders (Downloads among them) and the
// temporary folder all point into one fresh folder, which is removed when the process ends. So no test writes
// into the developer's real home (exports land in Downloads, preferences in the config folder), and two test
// processes running side by side never see each other's files. Child processes (the server, a mail server, the
// application under test) inherit the same folders.
class PrivateHome
{
public:
    PrivateHome()
        : m_root(QDir::tempPath() + QStringLiteral("/corvalind-test-XXXXXX"))
    {
        if (!m_root.isValid()) {
            std::fprintf(stderr, "no private home for the tests: %s\n", qPrintable(m_root.errorString()));
            std::exit(EXIT_FAILURE);
        }
        const QString home = folder("home");
        const QString config = folder("config");
        const QString downloads = folder("home/Downloads");
        point("HOME", home);
        point("XDG_CONFIG_HOME", config);
        point("XDG_DATA_HOME", folder("data"));
        point("XDG_CACHE_HOME", folder("cache"));
        point("XDG_STATE_HOME", folder("state"));
        const QString runtime = folder("runtime");
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        point("XDG_RUNTIME_DIR", runtime);
        point("XDG_DOWNLOAD_DIR", downloads);
        // The desktop's folder names are read from this file; without it Downloads is taken from the real
        // user's settings on some systems.
        QFile userDirs(QDir(config).filePath(QStringLiteral("user-dirs.dirs")));
        if (userDirs.open(QIODevice::WriteOnly))
            userDirs.write("XDG_DOWNLOAD_DIR=\"" + downloads.toUtf8() + "\"\n");
        // Last: the folder above was made in the system's temporary folder.
        point("TMPDIR", folder("tmp"));
    }

private:
    QString folder(const char *name) const
    {
        const QString path = QDir(m_root.path()).filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        return path;
    }

    static void point(const char *variable, const QString &path) { qputenv(variable, path.toUtf8()); }

    QTemporaryDir m_root;
};

} // namespace corvalind::testing
