#include "appwrite/session_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <stdexcept>

namespace corvalind::appwrite {

namespace {
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

QString readSessionFile(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

void writeSessionFile(const QString &path, const QString &session)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written beside the target and renamed over it, created owner-only from the first byte on,
    // so neither a torn file nor a moment of wider permissions is ever seen.
    const QString temporary = path + QStringLiteral(".new");
    QFile::remove(temporary);
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, kOwnerOnly))
        throw std::runtime_error("session file cannot be written: " + file.errorString().toStdString());
    file.setPermissions(kOwnerOnly);
    const QByteArray bytes = session.toUtf8();
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written) {
        QFile::remove(temporary);
        throw std::runtime_error("session file cannot be written");
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        throw std::runtime_error("session file cannot be replaced");
    }
}

void removeSessionFile(const QString &path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

} // namespace corvalind::appwrite
