/*
 * Finds and reads back the text file that holds the demo shop's login. Lines are told apart by
 * their label, and a file that cannot be opened yields empty fields.
 */
#include "server/demo/demo_login.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace corvalind::server {

QString demoLoginPath(const QString &dataFolder) { return QDir(dataFolder).filePath(QStringLiteral("demo-login.txt")); }

DemoLogin readDemoLogin(const QString &dataFolder)
{
    DemoLogin login;
    QFile file(demoLoginPath(dataFolder));
    if (!file.open(QIODevice::ReadOnly))
        return login;
    QTextStream in(&file);
    for (QString line = in.readLine(); !line.isNull(); line = in.readLine()) {
        // The count passed to mid() is the label's length: "E-Mail: a@b" loses eight characters
        // and leaves "a@b".
        if (line.startsWith(QStringLiteral("E-Mail: ")))
            login.email = line.mid(8).trimmed();
        else if (line.startsWith(QStringLiteral("Passwort: ")))
            login.password = line.mid(10).trimmed();
    }
    return login;
}

} // namespace corvalind::server
