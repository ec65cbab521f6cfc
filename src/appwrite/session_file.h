#pragma once

#include <QString>

namespace corvalind::appwrite {

// The session credential is a bearer secret: the file holding it is readable by its owner only.
QString readSessionFile(const QString &path);
// Throws std::runtime_error when the file cannot be written.
void writeSessionFile(const QString &path, const QString &session);
void removeSessionFile(const QString &path);

} // namespace corvalind::appwrite
