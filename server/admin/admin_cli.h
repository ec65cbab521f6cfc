#pragma once

#include <QStringList>
#include <QTextStream>

namespace corvalind::server {

class CorvalindServer;

// The administration commands of the executable: create-shop, reset-password, list-shops, create-api-key,
// export-shop and import-shop (moving a shop between servers, see shop_move.h).
// Passwords are read from the first line of `input`, never from the command line (where any user of the
// machine could read them). Returns the process exit code.
int runAdminCommand(CorvalindServer &server, const QStringList &arguments, QTextStream &input, QTextStream &output,
                    QTextStream &errors);

bool isAdminCommand(const QString &word);

} // namespace corvalind::server
